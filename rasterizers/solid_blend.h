// The colour rules of the solid fillers on lanes, written once for both traversals (the four-pixel
// groups of the reference and the eight-lane spans of the entries): the opaque smooth pixel, the
// flat blend (rule F) and the smooth blend (rule S). Their results are checked against the rules
// computed per channel in tests/solid_polygons_test.cpp.
#pragma once

#include <cstdint>

#include "rasterizers/pixel_kernels.h"

namespace kx {

// The pixels of three 8.8 colour lanes: ((8r) AND F800) OR (((8g) AND FC00) >> 5) OR ((8b) >> 11).
template <class L>
inline typename L::Vec smoothPixels(typename L::Vec r, typename L::Vec g, typename L::Vec b) {
    return L::or_(L::or_(L::and_(L::template sll<3>(r), L::splat(0xF800)),
                         L::template srl<5>(L::and_(L::template sll<3>(g), L::splat(0xFC00)))),
                  L::template srl<11>(L::template sll<3>(b)));
}

// Rule F: source part floor(c × a / 256) per channel of the colour c, frame weight 32767 − 128a.
template <class L>
struct FlatBlendWeights {
    using V = typename L::Vec;
    V red, green, blue, frame;

    static FlatBlendWeights of(uint32_t colour, uint32_t opacity) {
        const auto source = [opacity](uint32_t channel) { return L::splat(static_cast<uint16_t>((channel * opacity) >> 8)); };
        return {source(pixelRed(colour)), source(pixelGreen(colour)), source(pixelBlue(colour)),
                L::splat(static_cast<uint16_t>(32767 - 128 * opacity))};
    }
};

// Rule F on frame pixels d: per channel, source part + floor(2d × frame weight / 65536).
template <class L>
inline typename L::Vec flatBlendChannel(typename L::Vec frame, typename L::Vec frameWeight, typename L::Vec source) {
    return L::add(L::mulhi(L::template sll<1>(frame), frameWeight), source);
}
template <class L>
inline typename L::Vec flatBlend(const FlatBlendWeights<L>& w, typename L::Vec d) {
    // A function rather than a lambda: the AVX2 entries inline it with the lane operations in it.
    return joinPixelLanes<L>(flatBlendChannel<L>(redLanes<L>(d), w.frame, w.red),
                             flatBlendChannel<L>(greenLanes<L>(d), w.frame, w.green),
                             flatBlendChannel<L>(blueLanes<L>(d), w.frame, w.blue));
}

// Rule S weights of an opacity a: source weight Ws = 128a, frame weight 2047 − 8a.
template <class L>
inline typename L::Vec smoothSourceWeight(uint32_t opacity) {
    return L::splat(static_cast<uint16_t>(128 * opacity));
}
template <class L>
inline typename L::Vec smoothFrameWeight(uint32_t opacity) {
    return L::splat(static_cast<uint16_t>(2047 - 8 * opacity));
}

// Rule S source part of colour lanes v: ((v × Ws) >> 16) × 16.
template <class L>
inline typename L::Vec smoothSource(typename L::Vec v, typename L::Vec ws) {
    return L::template sll<4>(L::mulhi(v, ws));
}
// Rule S increment of the source part per group of four, for a lane step:
// (((step × Ws) >> 16) + (1 when the step is negative)) × 64.
template <class L>
inline typename L::Vec smoothGroupIncrement(typename L::Vec step, typename L::Vec ws) {
    return L::template sll<6>(L::add(L::mulhi(step, ws), L::template srl<15>(step)));
}

// Rule S on frame pixels d: per channel the top five bits of d × frame weight + source part.
template <class L>
inline typename L::Vec smoothBlend(typename L::Vec d, typename L::Vec red, typename L::Vec green, typename L::Vec blue,
                                   typename L::Vec frameWeight) {
    const typename L::Vec top = L::splat(0xF800);
    const auto channel = [&](typename L::Vec frame, typename L::Vec source) {
        return L::add(L::mullo(frame, frameWeight), source);
    };
    const typename L::Vec r = L::and_(channel(redLanes<L>(d), red), top);
    const typename L::Vec g = L::and_(channel(greenLanes<L>(d), green), top);
    const typename L::Vec b = channel(blueLanes<L>(d), blue);
    return L::or_(L::or_(r, L::template srl<5>(g)), L::template srl<11>(b));
}

}  // namespace kx
