// Eight-lane spans of the solid fillers: eight pixels per step from the first pixel of the span,
// written over a lane backend (rasterizers/packed_lanes.h) so that the portable lanes run the same
// body as SSE2.
//
// They serve where the result of a pixel depends on that pixel alone, not on the group it falls
// in: the opaque smooth fill (lane value left edge + (x − first) × step, in 16-bit lane
// arithmetic, is the same whether it is formed directly or stepped group by group), the flat fill
// with depth and the flat blend (rule F reads only the frame pixel). The smooth blend (rule S),
// whose source parts are stepped group by group, keeps its groups and draws two of them per step,
// testing the depth of each block's pixels just before it blends them.
//
// The opaque spans draw whole blocks of eight: the block at the start of the span, the following
// ones from the first 16-byte boundary of the row on, and the block that ends at end − 1. Where a
// block overlaps the one before, its pixels are done once more with the same result: a passed
// pixel already holds the colour and depth it would get again, a failed one fails again. The
// blends never do a pixel twice. A span shorter
// than eight is read and written through partial vectors (the flat fill: two overlapping stores).
// Nothing outside first … end − 1 is read or written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "rasterizers/packed_lanes.h"
#include "rasterizers/pixel_kernels.h"
#include "rasterizers/solid_blend.h"
#include "rasterizers/triangle_model.h"

namespace kx {

// The state of a solid filler: the SpanState and, for the eight-lane spans, k × pixel step for
// k = 0 … 7 of each colour lane and of depth, made once per run.
struct SolidState : SpanState {
    uint16_t colourRamp[3][8];  // red, green, blue
    int32_t depthRamp[4];
};

template <class L>
inline void prepareRamps(SolidState& s) {
    const uint16_t steps[3] = {highLane(s.uvPixelStep), lowLane(s.uvPixelStep), lowLane(s.lightRGPixelStep)};
    const typename L::Vec lane = L::joinGroups(L::set(0, 1, 2, 3), L::set(4, 5, 6, 7));
    for (int c = 0; c < 3; ++c) L::storeTwo(s.colourRamp[c], L::mullo(L::splat(steps[c]), lane));
    for (int k = 0; k < 4; ++k) s.depthRamp[k] = wrapMul(k, s.zPixelStep.raw);
}

// The colour lanes of eight pixels, running along a span.
template <class L, bool kSmooth>
struct EightColours {
    using V = typename L::Vec;
    V red{}, green{}, blue{}, redEight{}, greenEight{}, blueEight{};
    V flat{};

    // Lanes of pixels first + i … first + i + 7 (smooth: of a SolidState; flat: the pixel `flatPixel`).
    template <class State>
    static EightColours at(const State& s, int32_t i, [[maybe_unused]] uint16_t flatPixel) {
        EightColours c;
        if constexpr (kSmooth) {
            const auto lanesAt = [&](uint16_t value, uint16_t step, const uint16_t (&ramp)[8]) {
                return L::add(L::splat(static_cast<uint16_t>(value + i * step)), L::loadTwo(ramp));
            };
            c.red = lanesAt(highLane(s.uv), highLane(s.uvPixelStep), s.colourRamp[0]);
            c.green = lanesAt(lowLane(s.uv), lowLane(s.uvPixelStep), s.colourRamp[1]);
            c.blue = lanesAt(lowLane(s.lightRG), lowLane(s.lightRGPixelStep), s.colourRamp[2]);
            c.redEight = L::splat(static_cast<uint16_t>(8 * highLane(s.uvPixelStep)));
            c.greenEight = L::splat(static_cast<uint16_t>(8 * lowLane(s.uvPixelStep)));
            c.blueEight = L::splat(static_cast<uint16_t>(8 * lowLane(s.lightRGPixelStep)));
        } else {
            c.flat = L::splat(flatPixel);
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

// The depth lanes of pixels first + i … first + i + 7 of a SolidState.
template <class L>
inline RunningDepth<L> depthLanesAt(const SolidState& s, int32_t i) {
    return RunningDepth<L>::at(wrapAdd(s.z.raw, wrapMul(i, s.zPixelStep.raw)), s.zPixelStep.raw, s.depthRamp);
}

// The depth lanes of a row whose depth does not step (pixel step 0): one value for every pixel.
template <class L>
struct SteadyDepth {
    typename L::Vec value{};
    static SteadyDepth at(const SolidState& s) { return {L::splat(highBits(s.z))}; }
    typename L::Vec incoming() const { return value; }
    void advance() {}
};

// Which whole blocks of eight a span of n ≥ 8 pixels starting at `start` is drawn in: the block at
// the start, blocks from `aligned` on (the first 16-byte boundary of the row, or 8 when the start
// lies on one) while they fit, and the block ending at n − 1.
inline int32_t firstAlignedBlock(const uint16_t* start) {
    const int32_t toBoundary = static_cast<int32_t>(((16 - (reinterpret_cast<uintptr_t>(start) & 15)) & 15) >> 1);
    return toBoundary == 0 ? 8 : toBoundary;
}

// One colour into p … p + n − 1, 1 ≤ n < 8: two stores of four, of two or one store of one pixel,
// overlapping in the middle.
inline void fillShort(uint16_t* p, int32_t n, uint16_t colour) {
    if (n >= 4) {
        const uint64_t four = colour * 0x0001000100010001ull;
        std::memcpy(p, &four, 8);
        std::memcpy(p + n - 4, &four, 8);
    } else if (n >= 2) {
        const uint32_t two = colour * 0x00010001u;
        std::memcpy(p, &two, 4);
        std::memcpy(p + n - 2, &two, 4);
    } else {
        *p = colour;
    }
}

// An opaque member's row: smooth or flat colour, with or without depth test and write.
template <class L, bool kSmooth, Depth R>
struct OpaqueEight {
    static constexpr bool kDepth = R != Depth::None;
    using V = typename L::Vec;
    using Colours = EightColours<L, kSmooth>;

    // Pixels p … p + lanes − 1 (lanes ≤ 8) and their depths d.
    template <class Depths>
    [[gnu::always_inline]] static void block(uint16_t* p, uint16_t* d, const Colours& c, const Depths& z, int lanes) {
        const auto load = [lanes](const uint16_t* q) { return lanes == 8 ? L::loadTwo(q) : L::loadPart(q, lanes); };
        const auto store = [lanes](uint16_t* q, V v) {
            if (lanes == 8) L::storeTwo(q, v);
            else L::storePart(q, v, lanes);
        };
        if constexpr (kDepth) {
            const V incoming = z.incoming(), stored = load(d);
            const DepthTest<L, R> test(incoming, stored);
            store(d, test.pick(incoming, stored));
            store(p, test.pick(c.pixels(), load(p)));
        } else {
            store(p, c.pixels());
        }
    }

    // A smooth span whose colour lanes do not change along the row (every lane's pixel step 0, as
    // on a face shaded only from top to bottom) is one colour: it is drawn as a flat span of the
    // pixel its lanes make. A flat span whose depth does not step either (a face parallel to the
    // screen) compares one depth throughout.
    template <class State>  // a SolidState with colour lanes or depth
    static void span(const State& s, int32_t first, int32_t end) {
        if constexpr (kSmooth) {
            if (s.uvPixelStep == 0 && lowLane(s.lightRGPixelStep) == 0) {
                const V pixel = smoothPixels<L>(L::splat(highLane(s.uv)), L::splat(lowLane(s.uv)), L::splat(lowLane(s.lightRG)));
                OpaqueEight<L, false, R>::flatSpan(s, first, end, static_cast<uint16_t>(L::lane(pixel, 0)));
                return;
            }
            draw<RunningDepth<L>>(s, first, end, 0);
        } else {
            flatSpan(s, first, end, static_cast<uint16_t>(s.solidColour));
        }
    }

    template <class State>
    static void flatSpan(const State& s, int32_t first, int32_t end, uint16_t pixel) {
        if constexpr (kDepth) {
            if (s.zPixelStep.raw == 0) {
                draw<SteadyDepth<L>>(s, first, end, pixel);
                return;
            }
        }
        draw<RunningDepth<L>>(s, first, end, pixel);
    }

    template <class Depths, class State>
    static void draw(const State& s, int32_t first, int32_t end, uint16_t flatPixel) {
        uint16_t* const pixels = reinterpret_cast<uint16_t*>(s.frameRow) + first;
        uint16_t* const depths = kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr;
        const int32_t n = end - first;
        Colours c = Colours::at(s, 0, flatPixel);
        Depths z{};
        const auto depthsAt = [&s](int32_t i) {
            if constexpr (!kDepth) return Depths{};
            else if constexpr (std::is_same_v<Depths, SteadyDepth<L>>) return Depths::at(s);
            else return depthLanesAt<L>(s, i);
        };
        if constexpr (kDepth) z = depthsAt(0);
        if (n < 8) {
            if constexpr (!kSmooth && !kDepth) fillShort(pixels, n, flatPixel);
            else block(pixels, depths, c, z, n);
            return;
        }
        block(pixels, depths, c, z, 8);
        const int32_t aligned = firstAlignedBlock(pixels);
        const auto startAt = [&](int32_t i) {
            c = Colours::at(s, i, flatPixel);
            if constexpr (kDepth) z = depthsAt(i);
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

template <class L, bool kSmooth, Depth R, class State>
inline void opaqueSpanEight(const State& s, int32_t first, int32_t end) {
    OpaqueEight<L, kSmooth, R>::span(s, first, end);
}

// A flat blending member's row (rule F), with or without depth: blocks of eight aligned to 16 bytes
// in the frame row, the pixels before the first boundary and after the last whole block through
// partial vectors; no pixel is done twice, since blending is not. A pixel whose depth fails keeps
// its frame value.
template <class L, Depth R>
struct FlatBlendEight {
    static constexpr bool kDepth = R != Depth::None;
    using V = typename L::Vec;
    using Weights = FlatBlendWeights<L>;

    [[gnu::always_inline]] static void block(uint16_t* p, uint16_t* d, const Weights& w, const RunningDepth<L>& z, int lanes) {
        const V frame = lanes == 8 ? L::loadTwo(p) : L::loadPart(p, lanes);
        V out = flatBlend<L>(w, frame);
        if constexpr (kDepth) {
            const V incoming = z.incoming(), stored = lanes == 8 ? L::loadTwo(d) : L::loadPart(d, lanes);
            const DepthTest<L, R> test(incoming, stored);
            const V written = test.pick(incoming, stored);
            if (lanes == 8) L::storeTwo(d, written);
            else L::storePart(d, written, lanes);
            out = test.pick(out, frame);
        }
        if (lanes == 8) L::storeTwo(p, out);
        else L::storePart(p, out, lanes);
    }

    template <class State>  // a SolidState with depth
    static void span(const State& s, int32_t first, int32_t end) {
        uint16_t* const pixels = reinterpret_cast<uint16_t*>(s.frameRow) + first;
        uint16_t* const depths = kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr;
        const Weights w = Weights::of(s.solidColour, s.opacity);
        const int32_t n = end - first;
        const int32_t head = std::min(n, firstAlignedBlock(pixels) & 7);
        RunningDepth<L> z{};
        if constexpr (kDepth) z = depthLanesAt<L>(s, 0);
        if (head > 0) block(pixels, depths, w, z, head);
        int32_t i = head;
        if constexpr (kDepth) z = depthLanesAt<L>(s, i);
        for (; n - i >= 8; i += 8) {
            block(pixels + i, kDepth ? depths + i : nullptr, w, z, 8);
            if constexpr (kDepth) z.advance();
        }
        if (i < n) block(pixels + i, kDepth ? depths + i : nullptr, w, z, n - i);
    }
};

// A smooth blending member's row (rule S). The source part of a pixel depends on its group: the
// group holding `first` has its lanes computed directly, ((v × Ws) >> 16) × 16 for the lane values
// v, and every later group adds the per-group increment ((((step × Ws) >> 16) + (1 when the step is
// negative)) × 64) to the lanes of the group before. So the pixels of the first group are done as
// one partial block (their values computed from `first` on), then the later groups two at a time
// from their aligned start, the last ones through a partial vector. `spanWithDepth` tests and
// writes the depth of each block's pixels just before blending them, so that no mask is staged: a
// pixel's depth and colour depend on that pixel alone, so doing the depth pass block by block
// gives what a pass over the whole span first gives.
template <class L>
struct SmoothBlendEight {
    using V = typename L::Vec;
    struct Channel {
        V head;       // source parts of pixels first … first + 3
        V groups;     // source parts of the next two groups
        V twoGroups;  // two per-group increments
    };

    static Channel channel(uint16_t value, uint16_t step, int32_t firstLane, V ws, V laneIndex) {
        const V st = L::splat(step), ramp = L::mullo(st, laneIndex);
        const auto source = [&](uint16_t v) { return smoothSource<L>(L::add(L::splat(v), ramp), ws); };
        const V increment = smoothGroupIncrement<L>(st, ws);
        const V firstGroup = source(static_cast<uint16_t>(value - firstLane * step));  // lanes 0-3
        const V second = L::add(firstGroup, increment);
        return {source(value), L::joinGroups(second, L::add(second, increment)), L::add(increment, increment)};
    }

    // The depth lanes of the pixels of a block: tested, written where they pass, and the pass mask.
    template <Depth R, class Depths>
    [[gnu::always_inline]] static V depthBlock(uint16_t* d, const Depths& z, int lanes) {
        const V incoming = z.incoming(), stored = lanes == 8 ? L::loadTwo(d) : L::loadPart(d, lanes);
        const DepthTest<L, R> test(incoming, stored);
        const V written = test.pick(incoming, stored);
        if (lanes == 8) L::storeTwo(d, written);
        else L::storePart(d, written, lanes);
        return test.passed();
    }

    // The pixels of a block blended, where `passed` (when given) is FFFF.
    template <bool kMasked>
    [[gnu::always_inline]] static void blendBlock(uint16_t* p, V passed, V red, V green, V blue, V frameWeight, int lanes) {
        const V d = lanes == 8 ? L::loadTwo(p) : L::loadPart(p, lanes);
        V out = smoothBlend<L>(d, red, green, blue, frameWeight);
        if constexpr (kMasked) out = L::select(passed, out, d);
        if (lanes == 8) L::storeTwo(p, out);
        else L::storePart(p, out, lanes);
    }

    // The rows' blocks: the first group's pixels (`head` of them), then two groups at a time, then
    // what is left; each block through `draw`(offset, lanes, red, green, blue).
    template <class Draw>
    [[gnu::always_inline]] static void blocks(const SpanState& s, int32_t first, int32_t end, Draw draw) {
        const int32_t n = end - first, firstLane = laneOf(reinterpret_cast<uint16_t*>(s.frameRow) + first);
        const V ws = smoothSourceWeight<L>(s.opacity);
        const V laneIndex = L::joinGroups(L::set(0, 1, 2, 3), L::set(4, 5, 6, 7));
        Channel red = channel(highLane(s.uv), highLane(s.uvPixelStep), firstLane, ws, laneIndex);
        Channel green = channel(lowLane(s.uv), lowLane(s.uvPixelStep), firstLane, ws, laneIndex);
        Channel blue = channel(lowLane(s.lightRG), lowLane(s.lightRGPixelStep), firstLane, ws, laneIndex);

        const int32_t head = std::min(n, 4 - firstLane);
        draw(0, head, red.head, green.head, blue.head);
        int32_t i = head;
        for (; n - i >= 8; i += 8) {
            draw(i, 8, red.groups, green.groups, blue.groups);
            red.groups = L::add(red.groups, red.twoGroups);
            green.groups = L::add(green.groups, green.twoGroups);
            blue.groups = L::add(blue.groups, blue.twoGroups);
        }
        if (i < n) draw(i, n - i, red.groups, green.groups, blue.groups);
    }

    static void span(const SpanState& s, int32_t first, int32_t end) {
        uint16_t* const pixels = reinterpret_cast<uint16_t*>(s.frameRow) + first;
        const V frameWeight = smoothFrameWeight<L>(s.opacity);
        blocks(s, first, end, [&](int32_t i, int lanes, V red, V green, V blue) {
            blendBlock<false>(pixels + i, V{}, red, green, blue, frameWeight, lanes);
        });
    }

    template <Depth R>
    static void spanWithDepth(const SolidState& s, int32_t first, int32_t end) {
        if (s.zPixelStep.raw == 0) spanWithDepths<R>(s, first, end, SteadyDepth<L>::at(s));
        else spanWithDepths<R>(s, first, end, RunningDepth<L>{});
    }

    template <Depth R, class Depths>
    static void spanWithDepths(const SolidState& s, int32_t first, int32_t end, Depths steady) {
        uint16_t* const pixels = reinterpret_cast<uint16_t*>(s.frameRow) + first;
        uint16_t* const depths = reinterpret_cast<uint16_t*>(s.depthRow) + first;
        const V frameWeight = smoothFrameWeight<L>(s.opacity);
        constexpr bool kSteady = std::is_same_v<Depths, SteadyDepth<L>>;
        Depths z = steady;
        int32_t zAt = -1;  // the pixel that lane 0 of z stands for
        blocks(s, first, end, [&](int32_t i, int lanes, V red, V green, V blue) {
            if constexpr (!kSteady) {
                if (i != zAt) z = depthLanesAt<L>(s, i), zAt = i;
            }
            const V passed = depthBlock<R>(depths + i, z, lanes);
            blendBlock<true>(pixels + i, passed, red, green, blue, frameWeight, lanes);
            if constexpr (!kSteady) z.advance(), zAt += 8;
        });
    }
};

}  // namespace kx
