// The one-pass row of the staging-line perspective members: the texels of a row's pixels read
// from its register line straight into the lanes, depth-tested there and shaded against the frame
// as the compositing stage does, eight pixels (two aligned groups) a step. It draws what the
// staging line, its depth pass and the compositing stage draw (they remain the path of rows whose
// groups reach past either end of the frame row, and of the reference twins).
//
// Lane j of a step holds frame pixel group + j, that is span pixel j − position of the first
// step and 8k + j − position of step k: the register of span pixel i lies at line[i]. The first
// step reads line[0 … 7] and moves its texel indexes up by `position` lanes; every later step
// reads eight registers from line[8k − position] on, never before the line's start. Registers
// past the span's end are read (the register line holds a run's slack past every span) but
// their lanes are cleared, as those of the pixels before `first` are.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "perspective/texel_runs.h"
#include "rasterizers/packed_compositing.h"
#include "rasterizers/packed_spans.h"
#include "rasterizers/pixel_kernels.h"

namespace kx {

// What every row of a triangle shares: the stage constants, the Gouraud lane steps and in depth
// members lane j × the depth step (lanes 0-3 and 4-7).
template <class L>
struct StagingRowLanes {
    StageVectors<L> stage;
    GouraudSteps<L> light;
    MultiplierLanes<L> twoGroups;
    typename L::Wide zLaneLow, zLaneHigh;
};

// Made in place, only what the stage reads: the rows of a small triangle are few.
template <Composite C, bool Depth, class L>
inline void prepareStagingRowLanes(StagingRowLanes<L>& r, const SpanState& s, const CompositeConstants& k) {
    r.stage = stageVectors<C, L>(k);
    if constexpr (isGouraud(C)) {
        r.light = gouraudSteps<C, L>(k, s.lightRGPixelStep, s.lightFBPixelStep);
        r.twoGroups = twoGroupSteps<L>(r.light.groupStep);
    }
    if constexpr (Depth) depthLaneSteps<L>(s.zPixelStep.raw, r.zLaneLow, r.zLaneHigh);
}

// The sixteen-bit lanes of v moved up by n lanes (0 ≤ n ≤ 3), zeros shifted in: the two 64-bit
// halves shifted by 16n bits, the bits leaving the low half carried into the high one.
[[gnu::always_inline]] inline __m128i laneShiftUp(__m128i v, int32_t n) {
    const __m128i bits = _mm_cvtsi32_si128(16 * n), rest = _mm_cvtsi32_si128(64 - 16 * n);
    return _mm_or_si128(_mm_sll_epi64(v, bits), _mm_srl_epi64(_mm_slli_si128(v, 8), rest));
}

// The 128 × 128 texel indexes of eight registers from regs[0 … 7].
template <TextureSize T>
[[gnu::always_inline]] inline __m128i stagingTexelIndexes(const uint32_t* regs) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(regs));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(regs + 4));
    return perspTexelIndexes<T, lanes::Sse2>(lo, hi);
}

// Pixels first … end − 1 of a row from its register line, whose groups lie inside the frame row.
// F the member, C its stage, L the eight SSE2 lanes (or their VEX-encoded twin).
template <MemberFeatures F, Composite C, class L>
[[gnu::always_inline]] inline void drawStagingRowInLanes(const SpanState& s, const CompositeConstants& k,
                                                         const StagingRowLanes<L>& r, const uint32_t* line,
                                                         uint16_t* frame, int32_t position, int32_t groups,
                                                         int32_t first, int32_t end) {
    using V = typename L::Vec;
    constexpr bool kDepth = F.usesDepth();
    MultiplierLanes<L> m{};
    if constexpr (isGouraud(C))
        m = gouraudMultipliers<C, L>(k, r.light, s.lightRG, s.lightFB, s.lightRGPixelStep, s.lightFBPixelStep,
                                     position);
    // Per lane pixel − first plus 0x8000, against the count plus 0x8000: drawn where it is below
    // (as in the affine one-pass rows).
    V column = L::sub(L::joinGroups(L::set(0x8000, 0x8001, 0x8002, 0x8003), L::set(0x8004, 0x8005, 0x8006, 0x8007)),
                      L::splat(static_cast<uint16_t>(position)));
    const V count = L::splat(static_cast<uint16_t>(end - first + 0x8000));
    const uint16_t* texels = s.texels;
    auto depth = [&] {
        if constexpr (kDepth) return RowDepthLanes<L, F.depth>(s, first, position);
        else return nullptr;
    }();

    // The texels of the lanes from their indexes, those outside the span 0, depth-tested in depth
    // members (`two`: both groups, else lanes 0-3).
    auto shownOf = [&](V index, bool two) __attribute__((always_inline)) {
        const V t = L::and_(L::gather(texels, index), L::cmpgt(count, column));
        if constexpr (kDepth) return depth.test(t, r.zLaneLow, r.zLaneHigh, two);
        else return t;
    };
    auto next = [&]() __attribute__((always_inline)) {
        column = L::add(column, L::splat(8));
        if constexpr (isGouraud(C)) stepMultipliers<L>(m, r.twoGroups);
    };
    auto draw = [&](V index, bool two) __attribute__((always_inline)) {
        const V shown = shownOf(index, two);
        if (two) L::storeTwo(frame, shade<C, L>(r.stage, shown, L::loadTwo(frame), m));
        else L::store(frame, shade<C, L>(r.stage, shown, L::load(frame), m));
    };
    draw(laneShiftUp(stagingTexelIndexes<F.texture>(line), position), groups >= 2);
    const uint32_t* regs = line + 8 - position;
    for (groups -= 2, frame += 8; groups >= 2; groups -= 2, frame += 8, regs += 8) {
        next();
        draw(stagingTexelIndexes<F.texture>(regs), true);
    }
    if (groups == 1) {
        next();
        draw(stagingTexelIndexes<F.texture>(regs), false);
    }
}

}  // namespace kx
