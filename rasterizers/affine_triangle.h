// The entry of every affine member: the shared setup skeleton over the member's family. Only the
// family files include this, each building the entries of its own rows, so that no other file
// instantiates a member whose span routine it cannot see.
#pragma once

#include "rasterizers/affine_setup.h"
#include "rasterizers/member_entries.h"

namespace kx {

// L selects the lane backend of the packed members: SSE2 (the entries in the tables) or the
// portable reference (the reference entries, for tests and benchmarks).
template <MemberFeatures F, class L>
struct AffineEntry {
    static void KX_CDECL draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        TriangleSetup<AffineFamily<F, L>>::draw(polygon, a, b, c);
    }
};
template <MemberFeatures F>
using AffineMember = AffineEntry<F, lanes::Sse2>;
template <MemberFeatures F>
using AffineReferenceMember = AffineEntry<F, lanes::Portable>;

}  // namespace kx
