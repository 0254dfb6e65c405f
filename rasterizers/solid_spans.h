// Eight-lane spans of the solid fillers: eight pixels per step from the first pixel of the span
// (sixteen on AVX2 lanes, solid_lanes_avx2.h), written over a lane backend
// (rasterizers/packed_lanes.h) so that the portable lanes run the same body as SSE2.
//
// They serve where the result of a pixel depends on that pixel alone, not on the group it falls
// in: the opaque smooth fill (lane value left edge + (x − first) × step, in 16-bit lane
// arithmetic, is the same whether it is formed directly or stepped group by group), the flat fill
// with depth and the flat blend (rule F reads only the frame pixel). The smooth blend (rule S),
// whose source parts are stepped group by group, takes the lanes of its first eight pixels from
// its first groups and steps them two groups per block, testing the depth of each block's pixels
// just before it blends them.
//
// The opaque spans draw whole blocks of eight: the block at the start of the span, the following
// ones from the first 16-byte boundary of the row on, and the block that ends at end − 1. On
// sixteen lanes the blocks are sixteen pixels from the first 32-byte boundary on, and a span
// shorter than sixteen is drawn in blocks of eight. Where a block overlaps the one before, its
// pixels are done once more with the same result: a passed pixel already holds the colour and
// depth it would get again, a failed one fails again. A span shorter than eight is read and
// written through partial vectors (the flat fill: two overlapping stores). The blends never do a
// pixel twice: the flat blend draws whole blocks from the first pixel of the span and the pixels
// after the last one through a partial vector (on sixteen lanes: a block of eight and a partial
// one), since a partial vector costs more than a whole block; the smooth blend its groups in
// blocks of eight. Nothing outside first … end − 1 is read or written.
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

// The state of a solid filler: the SpanState and, for the spans of kBlock lanes, k × pixel step for
// k = 0 … kBlock − 1 of each colour lane and for k = 0 … kBlock / 2 − 1 of depth, made once per run.
template <int kBlock>
struct SolidStateOf : SpanState {
    uint16_t colourRamp[3][kBlock];  // red, green, blue
    int32_t depthRamp[kBlock / 2];
};
using SolidState = SolidStateOf<8>;  // of the eight-lane backends
template <class L>
using SolidStateFor = SolidStateOf<L::kLanes>;

template <class L, class State>
inline void prepareRamps(State& s) {
    static_assert(std::is_same_v<State, SolidStateFor<L>>);
    using H = typename L::Half;
    const uint16_t steps[3] = {highLane(s.uvPixelStep), lowLane(s.uvPixelStep), lowLane(s.lightRGPixelStep)};
    const typename H::Vec lane = H::joinGroups(H::set(0, 1, 2, 3), H::set(4, 5, 6, 7));
    for (int c = 0; c < 3; ++c) {
        H::storeTwo(s.colourRamp[c], H::mullo(H::splat(steps[c]), lane));
        if constexpr (L::kLanes == 16)
            H::storeTwo(s.colourRamp[c] + 8, H::add(H::loadTwo(s.colourRamp[c]), H::splat(static_cast<uint16_t>(8 * steps[c]))));
    }
    for (int k = 0; k < L::kLanes / 2; ++k) s.depthRamp[k] = wrapMul(k, s.zPixelStep.raw);
}

// The colour lanes of a block of pixels (eight, or sixteen on AVX2), running along a span.
template <class L, bool kSmooth>
struct EightColours {
    using V = typename L::Vec;
    static constexpr int kBlock = L::kLanes;
    V red{}, green{}, blue{}, redEight{}, greenEight{}, blueEight{};  // the steps of one block
    V flat{};

    // Lanes of pixels first + i … first + i + kBlock − 1 (smooth: of a SolidState; flat: the pixel
    // `flatPixel`).
    template <class State>
    static EightColours at(const State& s, int32_t i, [[maybe_unused]] uint16_t flatPixel) {
        EightColours c;
        if constexpr (kSmooth) {
            const auto lanesAt = [&](uint16_t value, uint16_t step, const uint16_t* ramp) {
                return L::add(L::splat(static_cast<uint16_t>(value + i * step)), L::loadTwo(ramp));
            };
            c.red = lanesAt(highLane(s.uv), highLane(s.uvPixelStep), s.colourRamp[0]);
            c.green = lanesAt(lowLane(s.uv), lowLane(s.uvPixelStep), s.colourRamp[1]);
            c.blue = lanesAt(lowLane(s.lightRG), lowLane(s.lightRGPixelStep), s.colourRamp[2]);
            c.redEight = L::splat(static_cast<uint16_t>(kBlock * highLane(s.uvPixelStep)));
            c.greenEight = L::splat(static_cast<uint16_t>(kBlock * lowLane(s.uvPixelStep)));
            c.blueEight = L::splat(static_cast<uint16_t>(kBlock * lowLane(s.lightRGPixelStep)));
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

// The 16.16 depth of sixteen pixels running along a span, on AVX2 lanes: lanes 0-7 and 8-15, and
// sixteen pixel steps.
template <class L>
struct SixteenDepths {
    using W = typename L::Wide;
    W low{}, high{}, sixteen{};

    // Lanes of pixels at z, z + step, …, z + 15 step; `ramp` holds k × step for k = 0 … 7.
    static SixteenDepths at(int32_t z, int32_t step, const int32_t (&ramp)[8]) {
        SixteenDepths d;
        d.low = L::wideAdd(L::wideSplat(z), L::wideLoad(ramp));
        d.high = L::wideAdd(d.low, L::wideSplat(wrapMul(8, step)));
        d.sixteen = L::wideSplat(wrapMul(16, step));
        return d;
    }
    typename L::Vec incoming() const { return L::highHalves(low, high); }
    void advance() {
        low = L::wideAdd(low, sixteen);
        high = L::wideAdd(high, sixteen);
    }
};

// The running depth lanes of a block of the backend's width.
template <class L>
using BlockDepths = std::conditional_t<L::kLanes == 16, SixteenDepths<L>, RunningDepth<L>>;

// The depth lanes of pixels first + i … first + i + kLanes − 1 of a solid state (of L's lanes, or
// of sixteen for the blocks of eight of its half).
template <class L, int kBlock>
inline BlockDepths<L> depthLanesAt(const SolidStateOf<kBlock>& s, int32_t i) {
    static_assert(kBlock >= L::kLanes);
    const int32_t z = wrapAdd(s.z.raw, wrapMul(i, s.zPixelStep.raw));
    if constexpr (L::kLanes == 16) return SixteenDepths<L>::at(z, s.zPixelStep.raw, s.depthRamp);
    else return RunningDepth<L>::at(z, s.zPixelStep.raw, *reinterpret_cast<const int32_t(*)[4]>(s.depthRamp));
}

// The depth lanes of a row whose depth does not step (pixel step 0): one value for every pixel.
template <class L>
struct SteadyDepth {
    typename L::Vec value{};
    static SteadyDepth at(const SpanState& s) { return {L::splat(highBits(s.z))}; }
    typename L::Vec incoming() const { return value; }
    void advance() {}
};

// Which whole blocks of `block` pixels (8 or 16) a span of n ≥ block pixels starting at `start` is
// drawn in: the block at the start, blocks from `aligned` on (the first boundary of 2 × block bytes
// in the row, or `block` when the start lies on one) while they fit, and the block ending at n − 1.
template <int kBlock = 8>
inline int32_t firstAlignedBlock(const uint16_t* start) {
    constexpr uintptr_t kBytes = 2 * kBlock;
    const int32_t toBoundary =
        static_cast<int32_t>(((kBytes - (reinterpret_cast<uintptr_t>(start) & (kBytes - 1))) & (kBytes - 1)) >> 1);
    return toBoundary == 0 ? kBlock : toBoundary;
}

// A block of `lanes` pixels at q (lanes ≤ the backend's lanes; blocks of sixteen lanes are always
// whole), loaded and stored.
template <class L>
[[gnu::always_inline]] inline typename L::Vec loadBlock(const uint16_t* q, int lanes) {
    if constexpr (L::kLanes == 16) return L::loadTwo(q);
    else return lanes == 8 ? L::loadTwo(q) : L::loadPart(q, lanes);
}
template <class L>
[[gnu::always_inline]] inline void storeBlock(uint16_t* q, typename L::Vec v, int lanes) {
    if constexpr (L::kLanes == 16) L::storeTwo(q, v);
    else if (lanes == 8) L::storeTwo(q, v);
    else L::storePart(q, v, lanes);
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
    static constexpr int kBlock = L::kLanes;  // pixels per block: 8, or 16 on AVX2 lanes
    using V = typename L::Vec;
    using H = typename L::Half;  // eight lanes: L itself, or the half of the sixteen
    using Colours = EightColours<L, kSmooth>;

    // Pixels p … p + lanes − 1 (lanes ≤ kBlock; sixteen-lane blocks are always whole) and their
    // depths d.
    template <class Depths>
    [[gnu::always_inline]] static void block(uint16_t* p, uint16_t* d, const Colours& c, const Depths& z, int lanes) {
        if constexpr (kDepth) {
            const V incoming = z.incoming(), stored = loadBlock<L>(d, lanes);
            const DepthTest<L, R> test(incoming, stored);
            storeBlock<L>(d, test.pick(incoming, stored), lanes);
            storeBlock<L>(p, test.pick(c.pixels(), loadBlock<L>(p, lanes)), lanes);
        } else {
            storeBlock<L>(p, c.pixels(), lanes);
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
                const auto pixel = smoothPixels<H>(H::splat(highLane(s.uv)), H::splat(lowLane(s.uv)), H::splat(lowLane(s.lightRG)));
                OpaqueEight<L, false, R>::flatSpan(s, first, end, static_cast<uint16_t>(H::lane(pixel, 0)));
                return;
            }
            draw<false>(s, first, end, 0);
        } else {
            flatSpan(s, first, end, static_cast<uint16_t>(s.solidColour));
        }
    }

    template <class State>
    static void flatSpan(const State& s, int32_t first, int32_t end, uint16_t pixel) {
        if constexpr (kDepth) {
            if (s.zPixelStep.raw == 0) {
                draw<true>(s, first, end, pixel);
                return;
            }
        }
        draw<false>(s, first, end, pixel);
    }

    // kSteady: the depth does not step along the row.
    template <bool kSteady, class State>
    static void draw(const State& s, int32_t first, int32_t end, uint16_t flatPixel) {
        using Depths = std::conditional_t<kSteady, SteadyDepth<L>, BlockDepths<L>>;
        uint16_t* const pixels = reinterpret_cast<uint16_t*>(s.frameRow) + first;
        uint16_t* const depths = kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr;
        const int32_t n = end - first;
        if (n < kBlock) {
            if constexpr (kBlock == 16) {
                OpaqueEight<H, kSmooth, R>::template draw<kSteady>(s, first, end, flatPixel);
                return;
            }
        }
        Colours c = Colours::at(s, 0, flatPixel);
        Depths z{};
        const auto depthsAt = [&s](int32_t i) {
            if constexpr (!kDepth) return Depths{};
            else if constexpr (kSteady) return Depths::at(s);
            else return depthLanesAt<L>(s, i);
        };
        if constexpr (kDepth) z = depthsAt(0);
        if constexpr (kBlock == 8) {
            if (n < 8) {
                if constexpr (!kSmooth && !kDepth) fillShort(pixels, n, flatPixel);
                else block(pixels, depths, c, z, n);
                return;
            }
        }
        block(pixels, depths, c, z, kBlock);
        const int32_t aligned = firstAlignedBlock<kBlock>(pixels);
        const auto startAt = [&](int32_t i) {
            c = Colours::at(s, i, flatPixel);
            if constexpr (kDepth) z = depthsAt(i);
        };
        if (aligned == kBlock) {
            c.advance();
            if constexpr (kDepth) z.advance();
        } else {
            startAt(aligned);
        }
        int32_t i = aligned;
        for (; n - i >= kBlock; i += kBlock) {
            block(pixels + i, kDepth ? depths + i : nullptr, c, z, kBlock);
            c.advance();
            if constexpr (kDepth) z.advance();
        }
        if (i < n) {
            startAt(n - kBlock);
            block(pixels + n - kBlock, kDepth ? depths + n - kBlock : nullptr, c, z, kBlock);
        }
    }
};

template <class L, bool kSmooth, Depth R, class State>
inline void opaqueSpanEight(const State& s, int32_t first, int32_t end) {
    OpaqueEight<L, kSmooth, R>::span(s, first, end);
}

// A flat blending member's row (rule F), with or without depth: blocks of eight (sixteen) from the
// first pixel of the span, the pixels after the last whole block through a partial vector (on
// sixteen lanes, a block of eight first where eight are left); no pixel is done twice, since
// blending is not. A pixel whose depth fails keeps its frame value.
template <class L, Depth R>
struct FlatBlendEight {
    static constexpr bool kDepth = R != Depth::None;
    static constexpr int kBlock = L::kLanes;  // pixels per block: 8, or 16 on AVX2 lanes
    using V = typename L::Vec;
    using H = typename L::Half;
    using Weights = FlatBlendWeights<L>;

    // Pixels p … p + lanes − 1 (lanes ≤ kBlock; sixteen-lane blocks are always whole) and their
    // depths d.
    [[gnu::always_inline]] static void block(uint16_t* p, uint16_t* d, const Weights& w, const BlockDepths<L>& z, int lanes) {
        const V frame = loadBlock<L>(p, lanes);
        V out = flatBlend<L>(w, frame);
        if constexpr (kDepth) {
            const V incoming = z.incoming(), stored = loadBlock<L>(d, lanes);
            const DepthTest<L, R> test(incoming, stored);
            storeBlock<L>(d, test.pick(incoming, stored), lanes);
            out = test.pick(out, frame);
        }
        storeBlock<L>(p, out, lanes);
    }

    // Pixels first + i … first + j − 1 in whole blocks, then the rest: through a partial vector on
    // eight lanes, in blocks of eight on sixteen.
    template <class State>
    static void run(const State& s, int32_t first, int32_t i, int32_t j, const Weights& w) {
        uint16_t* const pixels = reinterpret_cast<uint16_t*>(s.frameRow) + first;
        uint16_t* const depths = kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr;
        BlockDepths<L> z{};
        if constexpr (kDepth) z = depthLanesAt<L>(s, i);
        for (; j - i >= kBlock; i += kBlock) {
            block(pixels + i, kDepth ? depths + i : nullptr, w, z, kBlock);
            if constexpr (kDepth) z.advance();
        }
        if (i == j) return;
        if constexpr (kBlock == 8) {
            block(pixels + i, kDepth ? depths + i : nullptr, w, z, j - i);
        } else {
            using Eight = FlatBlendEight<H, R>;
            Eight::run(s, first, i, j, Eight::Weights::of(s.solidColour, s.opacity));
        }
    }

    template <class State>  // a solid state with depth, or the SpanState
    static void span(const State& s, int32_t first, int32_t end) {
        run(s, first, 0, end - first, Weights::of(s.solidColour, s.opacity));
    }
};

// A smooth blending member's row (rule S). The source part of a pixel depends on its group: the
// group holding `first` has its lanes computed directly, ((v × Ws) >> 16) × 16 for the lane values
// v, and every later group adds the per-group increment ((((step × Ws) >> 16) + (1 when the step is
// negative)) × 64) to the lanes of the group before. The lanes of the first eight pixels are taken
// from the first three groups (the lanes of the first group computed from first − its lane, which
// gives the pixels from `first` on what computing them from `first` gives); every later block of
// eight adds two increments. So the span is drawn in whole blocks of eight from its first pixel,
// the pixels after the last one through a partial vector. `spanWithDepth` tests and
// writes the depth of each block's pixels just before blending them, so that no mask is staged: a
// pixel's depth and colour depend on that pixel alone, so doing the depth pass block by block
// gives what a pass over the whole span first gives.
template <class L>
struct SmoothBlendEight {
    using V = typename L::Vec;
    struct Channel {
        V block;      // source parts of the pixels of the current block of eight
        V twoGroups;  // two per-group increments
    };

    static Channel channel(uint16_t value, uint16_t step, int32_t firstLane, V ws, V laneIndex) {
        const V st = L::splat(step), ramp = L::mullo(st, laneIndex);
        const V increment = smoothGroupIncrement<L>(st, ws);
        // Lanes 0-3: the first group, from the pixel of its lane 0.
        const V firstGroup = smoothSource<L>(L::add(L::splat(static_cast<uint16_t>(value - firstLane * step)), ramp), ws);
        const V second = L::add(firstGroup, increment), third = L::add(second, increment);
        uint16_t groups[16];  // groups 0-3, the first eight pixels from lane firstLane on
        L::storeTwo(groups, L::joinGroups(firstGroup, second));
        L::storeTwo(groups + 8, L::joinGroups(third, L::add(third, increment)));
        return {L::loadTwo(groups + firstLane), L::add(increment, increment)};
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

    // The rows' blocks: eight pixels at a time from the first, then what is left; each block
    // through `draw`(offset, lanes, red, green, blue).
    template <class Draw>
    [[gnu::always_inline]] static void blocks(const SpanState& s, int32_t first, int32_t end, Draw draw) {
        const int32_t n = end - first, firstLane = laneOf(reinterpret_cast<uint16_t*>(s.frameRow) + first);
        const V ws = smoothSourceWeight<L>(s.opacity);
        const V laneIndex = L::joinGroups(L::set(0, 1, 2, 3), L::set(4, 5, 6, 7));
        Channel red = channel(highLane(s.uv), highLane(s.uvPixelStep), firstLane, ws, laneIndex);
        Channel green = channel(lowLane(s.uv), lowLane(s.uvPixelStep), firstLane, ws, laneIndex);
        Channel blue = channel(lowLane(s.lightRG), lowLane(s.lightRGPixelStep), firstLane, ws, laneIndex);

        int32_t i = 0;
        for (; n - i >= 8; i += 8) {
            draw(i, 8, red.block, green.block, blue.block);
            red.block = L::add(red.block, red.twoGroups);
            green.block = L::add(green.block, green.twoGroups);
            blue.block = L::add(blue.block, blue.twoGroups);
        }
        if (i < n) draw(i, n - i, red.block, green.block, blue.block);
    }

    static void span(const SpanState& s, int32_t first, int32_t end) {
        uint16_t* const pixels = reinterpret_cast<uint16_t*>(s.frameRow) + first;
        const V frameWeight = smoothFrameWeight<L>(s.opacity);
        blocks(s, first, end, [&](int32_t i, int lanes, V red, V green, V blue) {
            blendBlock<false>(pixels + i, V{}, red, green, blue, frameWeight, lanes);
        });
    }

    template <Depth R, class State>  // a solid state of eight or sixteen lanes
    static void spanWithDepth(const State& s, int32_t first, int32_t end) {
        if (s.zPixelStep.raw == 0) spanWithDepths<R>(s, first, end, SteadyDepth<L>::at(s));
        else spanWithDepths<R>(s, first, end, RunningDepth<L>{});
    }

    template <Depth R, class Depths, class State>
    static void spanWithDepths(const State& s, int32_t first, int32_t end, Depths steady) {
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
