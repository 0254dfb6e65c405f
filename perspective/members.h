// The entry of every float perspective member: the perspective setup over the affine family of
// its counterpart (light, opacity, depth and fog fields) with the member's span routine. Only the
// three family files include this, each building the entries of its own rows.
#pragma once

#include "perspective/spans.h"
#include "rasterizers/member_entries.h"

namespace kx {

// L selects the lane backend of the texel runs and of the staging-line members' depth pass and
// compositing stage, U the float unit of the setup and the walk: SSE2 lanes and SSE2 doubles for
// the entries in the tables; the portable lanes and the x87 unit for their reference twins (tests
// and benchmarks).
template <MemberFeatures F, class L, class U>
struct PerspEntry {
    static void KX_CDECL draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        drawPerspective<PerspFamily<F, AffineFamily<affineCounterpart(F), L>, U, PerspSpans<F, L, U>>>(polygon, a, b, c);
    }
};
template <MemberFeatures F>
using PerspMember = PerspEntry<F, lanes::Sse2, Sse2Unit>;
template <MemberFeatures F>
using PerspReferenceMember = PerspEntry<F, lanes::Portable, X87Unit>;

// Both processor forms of the direct members, whichever the table chose (direct_members.cpp):
// for tests and benchmarks.
extern const FamilyEntries PerspDirectSse2Entries;  // direct_members.cpp
extern const FamilyEntries PerspDirectAvx2Entries;  // direct_members_avx2.cpp

}  // namespace kx
