// The pixel arithmetic every rasterizer family shares: the depth test keyed by a member's depth
// rule (one pixel or eight lanes), the running depth of eight lanes, the split of a frame pixel
// into its channels and their join, the LightTable rows of a light triple, and the depth bias.
#pragma once

#include <cstdint>

#include "primitive_records.h"
#include "raster/raster_state.h"
#include "rasterizers/fixed_point.h"
#include "rasterizers/light_level.h"
#include "rasterizers/member_features.h"

namespace kx {

// ---- depth test ------------------------------------------------------------------------------

// New against stored under rule R (a member's `depth` column).
template <Depth R>
constexpr bool depthPasses(uint16_t incoming, uint16_t stored) {
    static_assert(R != Depth::None, "a member without depth has no depth test");
    if constexpr (R == Depth::PassGreaterOrEqual) return incoming >= stored;
    else return incoming > stored;
}
template <MemberFeatures F>
constexpr bool depthPasses(uint16_t incoming, uint16_t stored) {
    return depthPasses<F.depth>(incoming, stored);
}

// Unsigned order on lanes through the signed compare: both sides biased by 8000.
template <class L>
inline typename L::Vec unsignedGreater(typename L::Vec a, typename L::Vec b) {
    const typename L::Vec bias = L::splat(0x8000);
    return L::cmpgt(L::xor_(a, bias), L::xor_(b, bias));
}

// The lanes whose incoming depth fails against the stored one under rule R, FFFF each.
template <class L, Depth R>
inline typename L::Vec depthFailLanes(typename L::Vec incoming, typename L::Vec stored) {
    static_assert(R != Depth::None, "a member without depth has no depth test");
    if constexpr (R == Depth::PassGreaterOrEqual) return unsignedGreater<L>(stored, incoming);
    else return L::xor_(unsignedGreater<L>(incoming, stored), L::splat(0xFFFF));
}

// The lanes whose incoming depth passes under rule R, FFFF each.
template <class L, Depth R>
inline typename L::Vec depthPassLanes(typename L::Vec incoming, typename L::Vec stored) {
    static_assert(R != Depth::None, "a member without depth has no depth test");
    if constexpr (R == Depth::PassGreaterOrEqual) return L::xor_(unsignedGreater<L>(stored, incoming), L::splat(0xFFFF));
    else return unsignedGreater<L>(incoming, stored);
}

// The lanes of `shown` whose depth passes under rule R, the others 0, from the one compare.
template <class L, Depth R>
inline typename L::Vec depthShownLanes(typename L::Vec incoming, typename L::Vec stored, typename L::Vec shown) {
    if constexpr (R == Depth::PassGreaterOrEqual) return L::andnot(depthFailLanes<L, R>(incoming, stored), shown);
    else return L::and_(depthPassLanes<L, R>(incoming, stored), shown);
}

// The depth test of eight lanes under rule R, kept as the mask its one compare gives.
template <class L, Depth R>
struct DepthTest {
    using V = typename L::Vec;
    static constexpr bool kMaskPasses = R == Depth::PassGreater;
    V mask;

    DepthTest(V incoming, V stored)
        : mask(kMaskPasses ? depthPassLanes<L, R>(incoming, stored) : depthFailLanes<L, R>(incoming, stored)) {}
    // Per lane, `ifPassed` where the depth passes, else `ifFailed`.
    V pick(V ifPassed, V ifFailed) const {
        return kMaskPasses ? L::select(mask, ifPassed, ifFailed) : L::select(mask, ifFailed, ifPassed);
    }
    // FFFF where the depth passes, else 0.
    V passed() const { return kMaskPasses ? mask : L::xor_(mask, L::splat(0xFFFF)); }
};

// ---- depth lanes -----------------------------------------------------------------------------

// The 16.16 depth of eight pixels running along a span: lanes 0-3 and 4-7, and eight pixel steps.
template <class L>
struct RunningDepth {
    using W = typename L::Wide;
    W low{}, high{}, eight{};

    // Lanes of pixels at z, z + step, …, z + 7 step; `ramp` holds k × step for k = 0 … 3.
    static RunningDepth at(int32_t z, int32_t step, const int32_t (&ramp)[4]) {
        RunningDepth d;
        d.low = L::wideAdd(L::wideSplat(z), L::wideSet(ramp[0], ramp[1], ramp[2], ramp[3]));
        d.high = L::wideAdd(d.low, L::wideSplat(wrapMul(4, step)));
        d.eight = L::wideSplat(wrapMul(8, step));
        return d;
    }
    // Lanes of pixels at z, z + step, …, z + 7 step.
    RunningDepth() = default;
    RunningDepth(Fixed z, Fixed step)
        : low(L::wideSet(z.raw, wrapAdd(z.raw, step.raw), wrapAdd(z.raw, wrapMul(step.raw, 2)),
                         wrapAdd(z.raw, wrapMul(step.raw, 3)))),
          high(L::wideAdd(low, L::wideSplat(wrapMul(step.raw, 4)))),
          eight(L::wideSplat(wrapMul(step.raw, 8))) {}
    // The depths compared and written: the high halves.
    typename L::Vec incoming() const { return L::highHalves(low, high); }
    void advance() {
        low = L::wideAdd(low, eight);
        high = L::wideAdd(high, eight);
    }
};

// ---- frame pixels ----------------------------------------------------------------------------

// A frame pixel holds red in bits 11-15, green in 6-10 (bit 5 below it, a half level) and blue
// in 0-4.
constexpr uint32_t pixelRed(uint32_t p) { return (p >> 11) & 31; }
constexpr uint32_t pixelGreen(uint32_t p) { return (p >> 6) & 31; }
constexpr uint32_t pixelBlue(uint32_t p) { return p & 31; }
constexpr uint16_t joinPixel(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<uint16_t>((red << 11) | (green << 6) | blue);
}

// The same on lanes.
template <class L>
inline typename L::Vec redLanes(typename L::Vec p) {
    return L::template srl<11>(p);
}
template <class L>
inline typename L::Vec greenLanes(typename L::Vec p) {
    return L::and_(L::template srl<6>(p), L::splat(31));
}
template <class L>
inline typename L::Vec blueLanes(typename L::Vec p) {
    return L::and_(p, L::splat(31));
}
template <class L>
inline typename L::Vec joinPixelLanes(typename L::Vec red, typename L::Vec green, typename L::Vec blue) {
    return L::or_(L::or_(L::template sll<11>(red), L::template sll<6>(green)), blue);
}

// ---- LightTable ------------------------------------------------------------------------------

// The LightTable holds three sub-tables of 32 rows of 32 levels, red, green and blue.
enum class LightChannel : uint8_t { Red, Green, Blue };

// The row of a channel's sub-table (row 0 … 31).
inline const uint8_t* lightTableRow(LightChannel channel, uint32_t row) {
    return raster.LightTable + 1024 * static_cast<uint32_t>(channel) + 32 * row;
}
// The row of a 16.16 light level.
inline const uint8_t* lightLevelRow(LightChannel channel, int32_t level) {
    return lightTableRow(channel, lightRow(level));
}

// ---- depth bias ------------------------------------------------------------------------------

// What a material adds to its depths: 255.0 under RenderDepthBias, else nothing.
inline Fixed depthBiasOf(const MaterialRecord* material) {
    return fromRaw((material->renderMode & RenderDepthBias) ? kDepthBias : 0);
}

}  // namespace kx
