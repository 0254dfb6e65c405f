// Eight-lane spans of the solid fillers: eight pixels per step from the first pixel of the span,
// written over a lane backend (rasterizers/packed_lanes.h) so that the portable lanes run the same
// body as SSE2.
//
// They serve where the result of a pixel depends on that pixel alone, not on the group it falls
// in: the opaque smooth fill (lane value left edge + (x − first) × step, in 16-bit lane
// arithmetic, is the same whether it is formed directly or stepped group by group), the flat fill
// with depth, and the depth pass that leaves a mask for the blending members. Every whole block of
// eight is read and written as one: the block at the start of the span, the blocks from the first
// 16-byte boundary of the row on, and the block that ends at end − 1. Where a block overlaps the
// one before, its pixels are done once more with the same result: a passed pixel already holds
// the colour and the depth it would get again, a failed one fails again. A span shorter than
// eight is read and written through partial vectors. Nothing outside first … end − 1 is read or
// written.
#pragma once

#include <cstdint>

#include "rasterizers/packed_lanes.h"
#include "rasterizers/triangle_model.h"

namespace kx {

// The state of a solid filler: the SpanState and, for the eight-lane spans, k × pixel step for
// k = 0 … 7 of each colour lane and of depth, made once per run.
struct SolidState : SpanState {
    uint16_t colourRamp[3][8];  // red, green, blue
    int32_t depthRamp[4];
};

inline void prepareRamps(SolidState& s) {
    const uint16_t steps[3] = {high_lane(s.uvPixelStep), low_lane(s.uvPixelStep), low_lane(s.lightRGPixelStep)};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 8; ++k) s.colourRamp[c][k] = static_cast<uint16_t>(k * steps[c]);
    for (int k = 0; k < 4; ++k) s.depthRamp[k] = wrap_mul(k, s.zPixelStep.raw);
}

// The pixels of three 8.8 colour lanes: ((8r) AND F800) OR (((8g) AND FC00) >> 5) OR ((8b) >> 11).
template <class L>
inline typename L::Vec smoothPixels(typename L::Vec r, typename L::Vec g, typename L::Vec b) {
    return L::or_(L::or_(L::and_(L::template sll<3>(r), L::splat(0xF800)),
                         L::template srl<5>(L::and_(L::template sll<3>(g), L::splat(0xFC00)))),
                  L::template srl<11>(L::template sll<3>(b)));
}

// The colour lanes of eight pixels, running along a span.
template <class L, bool kSmooth>
struct EightColours {
    using V = typename L::Vec;
    V red{}, green{}, blue{}, redEight{}, greenEight{}, blueEight{};
    V flat{};

    // Lanes of pixels first + i … first + i + 7.
    static EightColours at(const SolidState& s, int32_t i) {
        EightColours c;
        if constexpr (kSmooth) {
            const auto lanesAt = [&](uint16_t value, uint16_t step, const uint16_t (&ramp)[8]) {
                return L::add(L::splat(static_cast<uint16_t>(value + i * step)), L::loadTwo(ramp));
            };
            c.red = lanesAt(high_lane(s.uv), high_lane(s.uvPixelStep), s.colourRamp[0]);
            c.green = lanesAt(low_lane(s.uv), low_lane(s.uvPixelStep), s.colourRamp[1]);
            c.blue = lanesAt(low_lane(s.lightRG), low_lane(s.lightRGPixelStep), s.colourRamp[2]);
            c.redEight = L::splat(static_cast<uint16_t>(8 * high_lane(s.uvPixelStep)));
            c.greenEight = L::splat(static_cast<uint16_t>(8 * low_lane(s.uvPixelStep)));
            c.blueEight = L::splat(static_cast<uint16_t>(8 * low_lane(s.lightRGPixelStep)));
        } else {
            c.flat = L::splat(static_cast<uint16_t>(s.solidColour));
        }
        return c;
    }
    V pixels() const {
        if constexpr (kSmooth) return smoothPixels<L>(red, green, blue);
        else return flat;
    }
    void advance() {
        if constexpr (kSmooth) {
            red = L::add(red, redEight);
            green = L::add(green, greenEight);
            blue = L::add(blue, blueEight);
        }
    }
};

// The depth of eight pixels, running along a span: two sets of four 16.16 values.
template <class L>
struct EightDepths {
    using W = typename L::Wide;
    W low{}, high{}, eight{};

    static EightDepths at(const SolidState& s, int32_t i) {
        const int32_t zs = s.zPixelStep.raw;
        EightDepths d;
        d.low = L::wideAdd(L::wideSplat(wrap_add(s.z.raw, wrap_mul(i, zs))),
                           L::wideSet(s.depthRamp[0], s.depthRamp[1], s.depthRamp[2], s.depthRamp[3]));
        d.high = L::wideAdd(d.low, L::wideSplat(wrap_mul(4, zs)));
        d.eight = L::wideSplat(wrap_mul(8, zs));
        return d;
    }
    typename L::Vec incoming() const { return L::highHalves(low, high); }
    void advance() {
        low = L::wideAdd(low, eight);
        high = L::wideAdd(high, eight);
    }
};

// Lanes whose incoming depth fails against the stored one (unsigned; equal passes when asked).
template <class L, bool kPassesEqual>
inline typename L::Vec depthFails(typename L::Vec incoming, typename L::Vec stored) {
    const typename L::Vec bias = L::splat(0x8000), in = L::xor_(incoming, bias), st = L::xor_(stored, bias);
    if constexpr (kPassesEqual) return L::cmpgt(st, in);
    else return L::xor_(L::cmpgt(in, st), L::splat(0xFFFF));
}

// Which whole blocks of eight a span of n ≥ 8 pixels starting at `start` is drawn in: the block at
// the start, blocks from `aligned` on (the first 16-byte boundary of the row, or 8 when the start
// lies on one) while they fit, and the block ending at n − 1.
inline int32_t firstAlignedBlock(const uint16_t* start) {
    const int32_t toBoundary = static_cast<int32_t>(((16 - (reinterpret_cast<uintptr_t>(start) & 15)) & 15) >> 1);
    return toBoundary == 0 ? 8 : toBoundary;
}

// An opaque member's row: smooth or flat colour, with or without depth test and write.
template <class L, bool kSmooth, bool kDepth, bool kPassesEqual>
struct OpaqueEight {
    using V = typename L::Vec;
    using Colours = EightColours<L, kSmooth>;
    using Depths = EightDepths<L>;

    // Pixels p … p + lanes − 1 (lanes ≤ 8) and their depths d.
    [[gnu::always_inline]] static void block(uint16_t* p, uint16_t* d, const Colours& c, const Depths& z, int lanes) {
        const auto load = [lanes](const uint16_t* q) { return lanes == 8 ? L::loadTwo(q) : L::loadPart(q, lanes); };
        const auto store = [lanes](uint16_t* q, V v) {
            if (lanes == 8) L::storeTwo(q, v);
            else L::storePart(q, v, lanes);
        };
        if constexpr (kDepth) {
            const V incoming = z.incoming(), stored = load(d);
            const V fails = depthFails<L, kPassesEqual>(incoming, stored);
            store(d, L::select(fails, stored, incoming));
            store(p, L::select(fails, load(p), c.pixels()));
        } else {
            store(p, c.pixels());
        }
    }

    static void span(const SolidState& s, int32_t first, int32_t end) {
        uint16_t* const pixels = reinterpret_cast<uint16_t*>(s.frameRow) + first;
        uint16_t* const depths = kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr;
        const int32_t n = end - first;
        Colours c = Colours::at(s, 0);
        Depths z{};
        if constexpr (kDepth) z = Depths::at(s, 0);
        if (n < 8) {
            block(pixels, depths, c, z, n);
            return;
        }
        block(pixels, depths, c, z, 8);
        const int32_t aligned = firstAlignedBlock(pixels);
        const auto startAt = [&](int32_t i) {
            c = Colours::at(s, i);
            if constexpr (kDepth) z = Depths::at(s, i);
        };
        if (aligned == 8) {
            c.advance();
            if constexpr (kDepth) z.advance();
        } else {
            startAt(aligned);
        }
        int32_t i = aligned;
        for (; n - i >= 8; i += 8) {
            block(pixels + i, kDepth ? depths + i : nullptr, c, z, 8);
            c.advance();
            if constexpr (kDepth) z.advance();
        }
        if (i < n) {
            startAt(n - 8);
            block(pixels + n - 8, kDepth ? depths + n - 8 : nullptr, c, z, 8);
        }
    }
};

template <class L, bool kSmooth, bool kDepth, bool kPassesEqual>
inline void opaqueSpanEight(const SolidState& s, int32_t first, int32_t end) {
    OpaqueEight<L, kSmooth, kDepth, kPassesEqual>::span(s, first, end);
}

// The depth pass of a blending member's row: depth written where it passes, and a staging entry
// per pixel, FFFF passed and 0 failed, from `stage` on.
template <class L, bool kPassesEqual>
struct DepthPassEight {
    using V = typename L::Vec;

    [[gnu::always_inline]] static void block(uint16_t* d, uint16_t* stage, const EightDepths<L>& z, int lanes) {
        const V incoming = z.incoming();
        const V stored = lanes == 8 ? L::loadTwo(d) : L::loadPart(d, lanes);
        const V fails = depthFails<L, kPassesEqual>(incoming, stored);
        const V written = L::select(fails, stored, incoming), passed = L::xor_(fails, L::splat(0xFFFF));
        if (lanes == 8) {
            L::storeTwo(d, written);
            L::storeTwo(stage, passed);
        } else {
            L::storePart(d, written, lanes);
            L::storePart(stage, passed, lanes);
        }
    }

    static void span(const SolidState& s, int32_t first, int32_t end, uint16_t* stage) {
        uint16_t* const depths = reinterpret_cast<uint16_t*>(s.depthRow) + first;
        const int32_t n = end - first;
        EightDepths<L> z = EightDepths<L>::at(s, 0);
        if (n < 8) {
            block(depths, stage, z, n);
            return;
        }
        int32_t i = 0;
        for (; n - i >= 8; i += 8) {
            block(depths + i, stage + i, z, 8);
            z.advance();
        }
        if (i < n) block(depths + n - 8, stage + n - 8, EightDepths<L>::at(s, n - 8), 8);
    }
};

template <class L, bool kPassesEqual>
inline void depthPassEight(const SolidState& s, int32_t first, int32_t end, uint16_t* stage) {
    DepthPassEight<L, kPassesEqual>::span(s, first, end, stage);
}

}  // namespace kx
