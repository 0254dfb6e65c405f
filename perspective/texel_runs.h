// The pixels of a perspective walk. The walk cuts a span into runs, each `count` pixels from a
// texel register `reg`, each next pixel's register one packed `step` further. The runs are written
// into a register line, one register per pixel of the span (RegisterLine), and the span is then
// drawn from it eight pixels at a time on the lane backend L: the eight registers in two vectors
// of 32-bit lanes, their texel indexes in 16-bit lanes, the texels gathered, then the transparency
// and depth tests and the writes as lane masks. A span of eight or more ends with its last eight
// pixels; a shorter one goes pixel by pixel through the same rules.
//
// Direct runs write the frame (and depth) themselves: a texel of 0 leaves pixel and depth as they
// were; with depth a pixel passes where z >> 16 passes the member's depth rule. Staging runs
// store every texel, transparent ones included, into the staging line.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "perspective/walk.h"
#include "rasterizers/fixed_point.h"
#include "rasterizers/member_features.h"
#include "rasterizers/packed_lanes.h"
#include "rasterizers/pixel_kernels.h"

namespace kx {

// The SSE2 lanes, also as the AVX2 entries use them (lanes::Sse2Vex: the same operations in the
// three-operand encoding).
template <class L>
inline constexpr bool kSse2Lanes = std::is_base_of_v<lanes::Sse2, L>;

// The texel indexes of eight registers (lanes 0-3 in lo, 4-7 in hi), computed on 16-bit lanes:
// 128 × 128: (bits 25-31) + 128 × (bits 7-13); 16 × 16: (bits 25-28) + 16 × (bits 7-10).
template <TextureSize T, class L>
inline typename L::Vec perspTexelIndexes(typename L::Wide lo, typename L::Wide hi) {
    if constexpr (kSse2Lanes<L>) {
        // On SSE2 the index of each 32-bit lane in place, then packed (every index is below 2^14).
        auto index = [](__m128i r) {
            if constexpr (T == TextureSize::Texels16)
                return _mm_or_si128(_mm_and_si128(_mm_srli_epi32(r, 25), _mm_set1_epi32(0x000F)),
                                    _mm_and_si128(_mm_srli_epi32(r, 3), _mm_set1_epi32(0x00F0)));
            else
                return _mm_or_si128(_mm_srli_epi32(r, 25), _mm_and_si128(r, _mm_set1_epi32(0x3F80)));
        };
        return _mm_packs_epi32(index(lo), index(hi));
    }
    const auto high = L::highHalves(lo, hi), low = L::lowHalves(lo, hi);
    if constexpr (T == TextureSize::Texels16)
        return L::or_(L::and_(L::template srl<9>(high), L::splat(0x000F)), L::and_(L::template srl<3>(low), L::splat(0x00F0)));
    else
        return L::or_(L::template srl<9>(high), L::and_(low, L::splat(0x3F80)));
}

template <TextureSize T>
constexpr uint32_t perspTexelIndexOf(uint32_t reg) {
    return T == TextureSize::Texels16 ? perspTexelIndex16(reg) : perspTexelIndex128(reg);
}

// ---- the register line -------------------------------------------------------------------------

// One texel register per pixel of a span, as wide as the staging line, with the slack of a run
// written whole past the span's end. Two: the row loop walks the next row while it draws one.
inline constexpr int32_t kLongestRun = 20;  // runs: short spans (≤ 20), lead-ins, segments, remainders
inline constexpr int32_t kRegisterLinePixels = kStagingPixels;
alignas(16) inline uint32_t PerspRegisterLines[2][kRegisterLinePixels + kLongestRun];

template <class L>
inline void storeWide(uint32_t* p, typename L::Wide w) {
    if constexpr (kSse2Lanes<L>) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), w);
    else std::memcpy(p, w.lane, 16);
}
template <class L>
inline typename L::Wide loadWide(const uint32_t* p) {
    if constexpr (kSse2Lanes<L>) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else {
        typename L::Wide w;
        std::memcpy(w.lane, p, 16);
        return w;
    }
}

// The runs of one span appended to the register line: run after run, pixel after pixel. Every run
// of at most kLongestRun pixels writes the registers of kLongestRun pixels, whatever its count,
// without a loop on the count; the next run starts over the registers past its end.
template <class L>
struct RegisterLine {
    uint32_t* next;
    [[gnu::always_inline]] void append(uint32_t reg, uint32_t step, int32_t count) {
        typename L::Wide four, advance;
        if constexpr (kSse2Lanes<L>) {
            // reg + (0, 1, 2, 3) × step by shifts and additions
            const __m128i s = _mm_set1_epi32(int32_t(step));
            const __m128i ramp = _mm_add_epi32(_mm_add_epi32(_mm_slli_si128(s, 4), _mm_slli_si128(s, 8)), _mm_slli_si128(s, 12));
            four = _mm_add_epi32(_mm_set1_epi32(int32_t(reg)), ramp);
            advance = _mm_set1_epi32(int32_t(step << 2));
        } else {
            four = L::wideSet(int32_t(reg), int32_t(reg + step), int32_t(reg + 2 * step), int32_t(reg + 3 * step));
            advance = L::wideSplat(int32_t(4 * step));
        }
        static_assert(kLongestRun == 20);
        const typename L::Wide eight = L::wideAdd(advance, advance);
        const typename L::Wide second = L::wideAdd(four, advance), third = L::wideAdd(four, eight);
        storeWide<L>(next, four);
        storeWide<L>(next + 4, second);
        storeWide<L>(next + 8, third);
        storeWide<L>(next + 12, L::wideAdd(second, eight));
        storeWide<L>(next + 16, L::wideAdd(third, eight));
        next += count;
    }
    [[gnu::always_inline]] void operator()(uint32_t reg, uint32_t step, int32_t count) { append(reg, step, count); }

    // The same from the register and step in every lane (SSE2 lanes only), for a run of at most
    // Longest pixels: the registers of Longest rounded up to a multiple of four.
    template <int32_t Longest>
    [[gnu::always_inline]] void run(__m128i reg, __m128i step, int32_t count)
        requires kSse2Lanes<L>
    {
        static_assert(Longest <= kLongestRun);
        // reg + (0, 1, 2, 3) × step: the step in the odd lanes, twice it in the upper two.
        const __m128i ramp = _mm_add_epi32(_mm_and_si128(step, _mm_setr_epi32(0, -1, 0, -1)),
                                           _mm_and_si128(_mm_add_epi32(step, step), _mm_setr_epi32(0, 0, -1, -1)));
        const __m128i four = _mm_slli_epi32(step, 2), eight = _mm_add_epi32(four, four);
        const __m128i r0 = _mm_add_epi32(reg, ramp), r1 = _mm_add_epi32(r0, four), r2 = _mm_add_epi32(r0, eight);
        storeWide<L>(next, r0);
        storeWide<L>(next + 4, r1);
        storeWide<L>(next + 8, r2);
        storeWide<L>(next + 12, _mm_add_epi32(r1, eight));
        if constexpr (Longest > 16) storeWide<L>(next + 16, _mm_add_epi32(r2, eight));
        next += count;
    }
};

// The pixels of a span from its registers: texel 0 leaves pixel and depth as they were; with a depth
// rule R a pixel passes where z >> 16 passes against the stored depth under R. A pixel drawn a
// second time from the same register and z, as the last eight of a span are, ends as drawn once
// (its depth now equals z: it fails again under PassGreater, and writes the same pixel and depth
// again under PassGreaterOrEqual).
template <TextureSize T, Depth R, class L>
inline void drawPerspRegisters(const uint16_t* texels, const uint32_t* regs, uint16_t* pixel, uint16_t* depth, Fixed z,
                               Fixed zStep, int32_t count) {
    constexpr bool kDepth = R != Depth::None;
    if (count >= 8) {
        const auto zero = L::zero();
        auto group = [&](int32_t i, const RunningDepth<L>& zs) {
            const auto texel = L::gather(texels, perspTexelIndexes<T, L>(loadWide<L>(regs + i), loadWide<L>(regs + i + 4)));
            if constexpr (R == Depth::PassGreater) {
                // The saturating difference incoming − stored is nonzero exactly where the depth
                // passes, and stored plus it is incoming: kept where the texel is not 0, it is the
                // depth to add and (where nonzero) the lanes drawn.
                const auto incoming = zs.incoming(), stored = L::loadTwo(depth + i);
                const auto shownStep = L::andnot(L::cmpeq(texel, zero), L::subsu(incoming, stored));
                L::storeTwo(depth + i, L::add(stored, shownStep));
                L::storeTwo(pixel + i, L::select(L::cmpeq(shownStep, zero), L::loadTwo(pixel + i), texel));
            } else if constexpr (kDepth) {
                const auto incoming = zs.incoming(), stored = L::loadTwo(depth + i);
                const auto shown = L::andnot(L::cmpeq(texel, zero), L::splat(0xFFFF));
                const auto drawn = depthShownLanes<L, R>(incoming, stored, shown);
                L::storeTwo(depth + i, L::select(drawn, incoming, stored));
                L::storeTwo(pixel + i, L::select(drawn, texel, L::loadTwo(pixel + i)));
            } else {
                // The old pixel only where the texel is 0: the texel or'ed with it there.
                L::storeTwo(pixel + i, L::or_(texel, L::and_(L::cmpeq(texel, zero), L::loadTwo(pixel + i))));
            }
        };
        // Whole groups, then always the last eight (once more where the count is a multiple of
        // eight): no branch on the count's remainder.
        RunningDepth<L> zs(z, zStep);
        for (int32_t i = 0; i + 8 <= count; i += 8) {
            group(i, zs);
            if constexpr (kDepth) zs.advance();
        }
        const int32_t last = count - 8;
        if constexpr (kDepth) zs = RunningDepth<L>(fromRaw(wrapAdd(z.raw, wrapMul(zStep.raw, last))), zStep);
        group(last, zs);
        return;
    }
    if constexpr (kSse2Lanes<L> && !kDepth) {
        // Four to seven pixels: the first four and the last four (overlapping where fewer than
        // eight), four lanes at a time.
        if (count >= 4) {
            auto quad = [&](int32_t i) {
                const __m128i reg = loadWide<L>(regs + i);
                const __m128i index = perspTexelIndexes<T, L>(reg, reg);
                __m128i texel = _mm_cvtsi32_si128(texels[_mm_extract_epi16(index, 0)]);
                texel = _mm_insert_epi16(texel, texels[_mm_extract_epi16(index, 1)], 1);
                texel = _mm_insert_epi16(texel, texels[_mm_extract_epi16(index, 2)], 2);
                texel = _mm_insert_epi16(texel, texels[_mm_extract_epi16(index, 3)], 3);
                __m128i* at = reinterpret_cast<__m128i*>(pixel + i);
                const __m128i old = _mm_loadl_epi64(at);
                _mm_storel_epi64(at, _mm_or_si128(texel, _mm_and_si128(_mm_cmpeq_epi16(texel, _mm_setzero_si128()), old)));
            };
            quad(0);
            quad(count - 4);
            return;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t texel = texels[perspTexelIndexOf<T>(regs[i])];
        if constexpr (kDepth) {
            const uint16_t incoming = highBits(z);
            z += zStep;
            const bool drawn = depthPasses<R>(incoming, depth[i]) & (texel != 0);
            pixel[i] = drawn ? texel : pixel[i];
            depth[i] = drawn ? incoming : depth[i];
        } else {
            pixel[i] = texel != 0 ? texel : pixel[i];
        }
    }
}

// Every texel of a span from its registers into the staging line from `staged` on; nothing is
// written past the span's last entry.
template <TextureSize T, class L>
inline void fetchPerspRegisters(const uint16_t* texels, const uint32_t* regs, uint16_t* staged, int32_t count) {
    if (count >= 8) {
        auto group = [&](int32_t i) {
            L::storeTwo(staged + i, L::gather(texels, perspTexelIndexes<T, L>(loadWide<L>(regs + i), loadWide<L>(regs + i + 4))));
        };
        for (int32_t i = 0; i + 8 <= count; i += 8) group(i);
        group(count - 8);
        return;
    }
    for (int32_t i = 0; i < count; ++i) staged[i] = texels[perspTexelIndexOf<T>(regs[i])];
}

}  // namespace kx
