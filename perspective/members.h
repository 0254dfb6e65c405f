// The entry of every float perspective member: the perspective setup over the affine family of
// its counterpart (light, opacity, depth and fog fields) with the member's span routine. Only the
// three family files include this, each building the entries of its own rows.
#pragma once

#include "perspective/spans.h"
#include "rasterizers/member_entries.h"

namespace kx {

// L selects the lane backend of the texel runs and of the staging-line members' depth pass and
// compositing stage: SSE2 (the entries in the tables) or the portable reference (for tests and
// benchmarks).
template <MemberFeatures F, class L>
struct PerspEntry {
    static void KX_CDECL draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        PerspSetup<F, AffineFamily<affineCounterpart(F), L>, PerspSpans<F, L>>::draw(polygon, a, b, c);
    }
};
template <MemberFeatures F>
using PerspMember = PerspEntry<F, lanes::Sse2>;
template <MemberFeatures F>
using PerspReferenceMember = PerspEntry<F, lanes::Portable>;

}  // namespace kx
