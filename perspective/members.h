// The entry of every float perspective member: the perspective setup over the affine family of
// its counterpart (light, opacity, depth and fog fields) with the member's span routine. Only the
// three family files include this, each building the entries of its own rows.
#pragma once

#include "perspective/spans.h"
#include "rasterizers/affine_triangle.h"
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

// The staging-line members compiled for AVX2 (the three-operand VEX forms of the same SSE2 lanes
// and SSE doubles) with the whole draw inlined, as the packed members' AVX2 forms are
// (affine_triangle.h): instantiated only in staging_members_avx2.cpp and called only where the
// processor has AVX2. The entry realigns the stack.
template <MemberFeatures F>
struct PerspStagingAvx2Entry {
    [[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten]] KX_REALIGN_STACK static void KX_CDECL
    draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        PerspEntry<F, lanes::Sse2, Sse2Unit>::draw(polygon, a, b, c);
    }
};
extern const FamilyEntries PerspStagingSse2Entries;  // staging_members.cpp
extern const FamilyEntries PerspStagingAvx2Entries;  // staging_members_avx2.cpp

// The table entry of a staging member: its AVX2 form where the processor has it (the choice the
// scalar and packed members follow), else its SSE2 form.
template <MemberFeatures F>
using PerspStagingChosenEntry = ChosenFormEntry<F, PerspStagingAvx2Entries, PerspMember>;

// Both processor forms of the direct members, whichever the table chose (direct_members.cpp):
// for tests and benchmarks.
extern const FamilyEntries PerspDirectSse2Entries;  // direct_members.cpp
extern const FamilyEntries PerspDirectAvx2Entries;  // direct_members_avx2.cpp

}  // namespace kx
