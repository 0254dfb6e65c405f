// The two processor forms of the ten 16 × 16 perspective members with span loops of their own:
// the SSE2 form (eight lanes, small_members.cpp) and the AVX2 form (sixteen lanes,
// small_members_avx2.cpp). The tables take the AVX2 form where the processor has AVX2, as they do
// for the scalar and packed members (ChosenRowLanes, affine_triangle.h); both forms are kept for
// tests and benchmarks.
#pragma once

#include "perspective/members.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

extern const FamilyEntries PerspSmallSse2Entries;  // small_members.cpp
extern const FamilyEntries PerspSmallAvx2Entries;  // small_members_avx2.cpp

// The sixteen-lane pixels of one row of each member (PerspSmallPixelsAvx2::draw), null for the
// other rows of the member table: for tests, on processors with AVX2 only.
using SmallPixelsDraw = void (*)(const SpanState&, const uint32_t* regs, int32_t first, int32_t end);
struct SmallPixelForms {
    SmallPixelsDraw draw[kMemberCount];
};
extern const SmallPixelForms PerspSmallAvx2Pixels;  // small_members_avx2.cpp

// The AVX2 form: the whole draw compiled for AVX2 with every call in it inlined (as
// AffineAvx2Entry), the setup's interpolants on the VEX-encoded SSE2 lanes, the pixels on sixteen
// lanes. Instantiated only in small_members_avx2.cpp; the entry realigns the stack itself.
template <MemberFeatures F>
struct PerspSmallAvx2Entry {
    [[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten]] KX_REALIGN_STACK static void KX_CDECL
    draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        drawPerspective<PerspFamily<F, AffineFamily<affineCounterpart(F), lanes::Sse2Vex>, Sse2Unit,
                                    PerspSpans<F, lanes::Avx2, Sse2Unit>>>(polygon, a, b, c);
    }
};

// The table entry: the AVX2 form where the processor has it, else the SSE2 form.
template <MemberFeatures F>
using PerspSmallChosenEntry = ChosenFormEntry<F, PerspSmallAvx2Entries, PerspMember>;

}  // namespace kx
