// The pixels of one run of a perspective walk: `count` pixels from a texel register `reg`, each
// next pixel's register one packed `step` further. Between two divisions the walk is linear
// stepping, so eight pixels are done at once on the lane backend L: the eight registers in two
// vectors of 32-bit lanes, their texel indexes in 16-bit lanes, the texels gathered, then the
// transparency and depth tests and the writes as lane masks. A run of eight or more ends with
// its last eight pixels; a shorter one goes pixel by pixel through the same rules.
//
// Direct runs write the frame (and depth) themselves: a texel of 0 leaves pixel and depth as they
// were; with depth a pixel passes only when z >> 16 is greater than the stored depth. Staging runs
// store every texel, transparent ones included, into the staging line.
#pragma once

#include <cstdint>

#include "perspective/walk.h"
#include "rasterizers/fixed_point.h"
#include "rasterizers/member_features.h"
#include "rasterizers/packed_lanes.h"

namespace kx {

// The texel indexes of eight registers (lanes 0-3 in lo, 4-7 in hi), computed on 16-bit lanes:
// 128 × 128: (bits 25-31) + 128 × (bits 7-13); 16 × 16: (bits 25-28) + 16 × (bits 7-10).
template <TextureSize T, class L>
inline typename L::Vec perspTexelIndexes(typename L::Wide lo, typename L::Wide hi) {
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

// Eight successive registers from reg: lanes 0-3 and 4-7.
template <class L>
struct RegisterLanes {
    typename L::Wide lo, hi, eight;
    RegisterLanes(uint32_t reg, uint32_t step)
        : lo(L::wideSet(int32_t(reg), int32_t(reg + step), int32_t(reg + 2 * step), int32_t(reg + 3 * step))),
          hi(L::wideAdd(lo, L::wideSplat(int32_t(4 * step)))),
          eight(L::wideSplat(int32_t(8 * step))) {}
    void advance() { lo = L::wideAdd(lo, eight), hi = L::wideAdd(hi, eight); }
};

// The running z of eight pixels.
template <class L>
struct DepthLanes {
    typename L::Wide lo, hi, eight;
    DepthLanes(Fixed z, Fixed step)
        : lo(L::wideSet(z.raw, wrap_add(z.raw, step.raw), wrap_add(z.raw, wrap_mul(step.raw, 2)),
                        wrap_add(z.raw, wrap_mul(step.raw, 3)))),
          hi(L::wideAdd(lo, L::wideSplat(wrap_mul(step.raw, 4)))),
          eight(L::wideSplat(wrap_mul(step.raw, 8))) {}
    typename L::Vec incoming() const { return L::highHalves(lo, hi); }
    void advance() { lo = L::wideAdd(lo, eight), hi = L::wideAdd(hi, eight); }
};

// A direct run. pixel (and depth, z) are left past the run.
template <TextureSize T, bool kDepth, class L>
inline void drawPerspRun(const uint16_t* texels, uint16_t*& pixelAt, uint16_t*& depthAt, Fixed& zAt, Fixed zStep,
                         uint32_t reg, uint32_t step, int32_t count) {
    uint16_t* pixel = pixelAt;
    uint16_t* depth = depthAt;
    Fixed z = zAt;
    if (count >= 8) {
        RegisterLanes<L> regs(reg, step);
        DepthLanes<L> zs(z, zStep);
        const auto zero = L::zero(), bias = L::splat(0x8000);
        auto group = [&] {
            const auto texel = L::gather(texels, perspTexelIndexes<T, L>(regs.lo, regs.hi));
            auto drawn = L::andnot(L::cmpeq(texel, zero), L::splat(0xFFFF));
            if constexpr (kDepth) {
                const auto incoming = zs.incoming(), stored = L::loadTwo(depth);
                drawn = L::and_(drawn, L::cmpgt(L::xor_(incoming, bias), L::xor_(stored, bias)));  // unsigned >
                L::storeTwo(depth, L::select(drawn, incoming, stored));
            }
            L::storeTwo(pixel, L::select(drawn, texel, L::loadTwo(pixel)));
        };
        for (; count >= 8; count -= 8) {
            group();
            regs.advance(), pixel += 8;
            if constexpr (kDepth) zs.advance(), depth += 8;
        }
        if (count > 0) {
            // The last eight pixels of the run once more, from its end: a pixel drawn twice
            // from the same register and z ends as drawn once (its depth now equals z, which
            // does not pass again).
            const int32_t back = 8 - count;
            regs = RegisterLanes<L>(static_cast<uint32_t>(L::wideFirst(regs.lo)) - uint32_t(back) * step, step);
            pixel -= back;
            if constexpr (kDepth) zs = DepthLanes<L>(from_raw(wrap_add(L::wideFirst(zs.lo), wrap_mul(zStep.raw, -back))), zStep), depth -= back;
            group();
            pixel += 8;
            if constexpr (kDepth) depth += 8;
            count = 0;
        }
        if constexpr (kDepth) z = from_raw(wrap_add(z.raw, wrap_mul(zStep.raw, int32_t(pixel - pixelAt))));
    }
    // Fewer than eight: one by one, without branches on the texel.
    for (; count > 0; --count, ++pixel) {
        const uint16_t texel = texels[perspTexelIndexOf<T>(reg)];
        reg += step;
        if constexpr (kDepth) {
            const uint16_t incoming = high_bits(z);
            z += zStep;
            const bool drawn = (incoming > *depth) & (texel != 0);
            *pixel = drawn ? texel : *pixel;
            *depth = drawn ? incoming : *depth;
            ++depth;
        } else {
            *pixel = texel != 0 ? texel : *pixel;
        }
    }
    pixelAt = pixel;
    if constexpr (kDepth) depthAt = depth, zAt = z;
}

// A staging run: every texel into the staging line from `staged` on, which is left past the run.
template <TextureSize T, class L>
inline void fetchPerspRun(const uint16_t* texels, uint16_t*& stagedAt, uint32_t reg, uint32_t step, int32_t count) {
    uint16_t* staged = stagedAt;
    if (count >= 8) {
        RegisterLanes<L> regs(reg, step);
        for (; count >= 8; count -= 8, staged += 8) {
            L::storeTwo(staged, L::gather(texels, perspTexelIndexes<T, L>(regs.lo, regs.hi)));
            regs.advance();
        }
        if (count > 0) {  // the last eight entries once more, from the run's end
            const int32_t back = 8 - count;
            regs = RegisterLanes<L>(static_cast<uint32_t>(L::wideFirst(regs.lo)) - uint32_t(back) * step, step);
            L::storeTwo(staged - back, L::gather(texels, perspTexelIndexes<T, L>(regs.lo, regs.hi)));
            staged += count;
            count = 0;
        }
    }
    for (; count > 0; --count, ++staged) {
        *staged = texels[perspTexelIndexOf<T>(reg)];
        reg += step;
    }
    stagedAt = staged;
}

}  // namespace kx
