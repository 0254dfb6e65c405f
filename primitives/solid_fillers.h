// The triangle fillers of the solid-colour polygons: one family over the triangle model, its
// members told apart by a feature record. Flat fillers write one lit colour; smooth fillers carry
// three 8.8 colour lanes (red | green in `uv`, blue in the low lane of `lightRG`); translucent ones
// blend over the frame (rule F for flat, rule S for smooth); depth members test and write depth.
// The packed members draw aligned groups of four pixels through a lane backend (packed_lanes.h).
// Each member has two forms of span: `Groups`, the spans as described (four-pixel groups, scalar
// depth passes), kept as the reference; and `Eight`, which draws eight pixels per step wherever a
// pixel's result does not depend on its group (solid_spans.h) and is what the entries use.
#pragma once

#include <algorithm>
#include <type_traits>

#include "primitives/solid_colour.h"
#include "primitives/solid_spans.h"
#include "rasterizers/packed_lanes.h"
#include "rasterizers/triangle_model.h"

namespace kx {

struct SolidFeatures {
    bool smooth;            // colour lanes interpolated from the vertices' lit colours
    bool translucent;       // blended over the frame with the material opacity
    bool depth;             // depth test and write
    bool packed;            // four-pixel groups; the depth pass stages a mask per pixel
    bool depthPassesEqual;  // an incoming depth equal to the stored one passes
};

//                                                 smooth translucent depth  packed passesEqual
inline constexpr SolidFeatures kSolidFlat                  {false, false,      false, false, false};
inline constexpr SolidFeatures kSolidFlatDepth             {false, false,      true,  false, false};
inline constexpr SolidFeatures kSolidSmooth                {true,  false,      false, true,  true};
inline constexpr SolidFeatures kSolidSmoothDepth           {true,  false,      true,  true,  true};
inline constexpr SolidFeatures kSolidFlatTranslucent       {false, true,       false, true,  true};
inline constexpr SolidFeatures kSolidFlatTranslucentDepth  {false, true,       true,  true,  true};
inline constexpr SolidFeatures kSolidSmoothTranslucent     {true,  true,       false, true,  true};
inline constexpr SolidFeatures kSolidSmoothTranslucentDepth{true,  true,       true,  true,  true};

enum class SolidSpanForm : uint8_t { Groups, Eight };

template <SolidFeatures F>
constexpr bool solidDepthPasses(uint16_t incoming, uint16_t stored) {
    if constexpr (F.depthPassesEqual) return incoming >= stored;
    else return incoming > stored;
}

// ---- packed spans --------------------------------------------------------------------------

// One row of a packed member in the reference form: the depth pass (depth members) stages a pass
// mask per pixel, then the colour pass runs over the aligned groups from the one holding `first`
// to the one holding end − 1. Whole groups inside the span are read and written as groups; in the
// two end groups only the pixels of the span are read and written, so nothing outside
// first … end − 1 is touched.
template <SolidFeatures F, class L>
inline void packedSpan(const SpanState& s, int32_t first, int32_t end) {
    using V = typename L::Vec;
    uint16_t* const row = reinterpret_cast<uint16_t*>(s.frameRow);
    end = std::min(end, first + kStagingPixels);

    if constexpr (F.depth) {
        uint16_t* depth = reinterpret_cast<uint16_t*>(s.depthRow);
        uint16_t* stage = stagingEntry(row + end, end, first);
        Fixed z = s.z;
        for (int32_t x = first; x < end; ++x, ++stage, z += s.zPixelStep) {
            const uint16_t incoming = high_bits(z), stored = depth[x];
            const bool pass = solidDepthPasses<F>(incoming, stored);  // written without branches
            depth[x] = pass ? incoming : stored;
            *stage = static_cast<uint16_t>(0u - uint32_t(pass));
        }
    }

    uint16_t* group = groupOf(row + first);
    uint16_t* const lastGroup = groupOf(row + end - 1);
    const int32_t firstLane = laneOf(row + first);
    int32_t gx = first - firstLane;  // pixel of lane 0 of the current group
    const uint16_t* stage = F.depth ? stagingEntry(row + end, end, gx) : nullptr;

    // Colour state: lanes for the opaque smooth fill, source parts for the blends.
    V red{}, green{}, blue{}, redInc{}, greenInc{}, blueInc{};
    V destWeight{};
    if constexpr (F.smooth) {
        const uint16_t r = high_lane(s.uv), g = low_lane(s.uv), b = low_lane(s.lightRG);
        const uint16_t rs = high_lane(s.uvPixelStep), gs = low_lane(s.uvPixelStep), bs = low_lane(s.lightRGPixelStep);
        const auto firstGroupLanes = [firstLane](uint16_t v, uint16_t step) {
            const auto at = [&](int32_t k) { return static_cast<uint16_t>(v + (k - firstLane) * step); };
            return L::set(at(0), at(1), at(2), at(3));
        };
        red = firstGroupLanes(r, rs);
        green = firstGroupLanes(g, gs);
        blue = firstGroupLanes(b, bs);
        if constexpr (!F.translucent) {
            redInc = L::splat(static_cast<uint16_t>(4 * rs));
            greenInc = L::splat(static_cast<uint16_t>(4 * gs));
            blueInc = L::splat(static_cast<uint16_t>(4 * bs));
        } else {
            // Rule S: source part ((v × Ws) >> 16) × 16, stepped per group by
            // (((step × Ws) >> 16) + (1 when the step is negative)) × 64.
            const V ws = L::splat(static_cast<uint16_t>(128 * s.opacity));
            destWeight = L::splat(static_cast<uint16_t>(2047 - 8 * s.opacity));
            const auto increment = [&](uint16_t step) {
                const V st = L::splat(step);
                return L::template sll<6>(L::add(L::mulhi(st, ws), L::template srl<15>(st)));
            };
            red = L::template sll<4>(L::mulhi(red, ws));
            green = L::template sll<4>(L::mulhi(green, ws));
            blue = L::template sll<4>(L::mulhi(blue, ws));
            redInc = increment(rs);
            greenInc = increment(gs);
            blueInc = increment(bs);
        }
    } else if constexpr (F.translucent) {
        // Rule F: source part floor(c × a / 256) per channel, destination floor(2d × (32767 − 128a) / 65536).
        const uint32_t a = s.opacity, c = s.solidColour;
        red = L::splat(static_cast<uint16_t>((((c >> 11) & 31) * a) >> 8));
        green = L::splat(static_cast<uint16_t>((((c >> 6) & 31) * a) >> 8));
        blue = L::splat(static_cast<uint16_t>(((c & 31) * a) >> 8));
        destWeight = L::splat(static_cast<uint16_t>(32767 - 128 * a));
    }
    const V five = L::splat(31);

    const auto shade = [&](V d) -> V {
        if constexpr (F.smooth && !F.translucent) {
            return L::or_(L::or_(L::and_(L::template sll<3>(red), L::splat(0xF800)),
                                 L::template srl<5>(L::and_(L::template sll<3>(green), L::splat(0xFC00)))),
                          L::template srl<11>(L::template sll<3>(blue)));
        } else if constexpr (F.smooth) {
            const V r = L::and_(L::add(L::mullo(L::template srl<11>(d), destWeight), red), L::splat(0xF800));
            const V g = L::and_(L::add(L::mullo(L::and_(L::template srl<6>(d), five), destWeight), green), L::splat(0xF800));
            const V b = L::add(L::mullo(L::and_(d, five), destWeight), blue);
            return L::or_(L::or_(r, L::template srl<5>(g)), L::template srl<11>(b));
        } else {
            const V r = L::add(L::mulhi(L::template sll<1>(L::template srl<11>(d)), destWeight), red);
            const V g = L::add(L::mulhi(L::template sll<1>(L::and_(L::template srl<6>(d), five)), destWeight), green);
            const V b = L::add(L::mulhi(L::template sll<1>(L::and_(d, five)), destWeight), blue);
            return L::or_(L::or_(L::template sll<11>(r), L::template sll<6>(g)), b);
        }
    };

    for (;;) {
        const bool endGroup = gx < first || gx + 4 > end;
        if (endGroup) {
            alignas(16) uint16_t frame[4] = {0, 0, 0, 0};
            for (int32_t k = 0; k < 4; ++k)
                if (gx + k >= first && gx + k < end) frame[k] = group[k];
            alignas(16) uint16_t out[4];
            L::store(out, shade(L::load(frame)));
            for (int32_t k = 0; k < 4; ++k) {
                const bool inside = gx + k >= first && gx + k < end;
                if (inside && (!F.depth || stage[k] != 0)) group[k] = out[k];
            }
        } else if constexpr (!F.translucent && !F.depth) {
            L::store(group, shade(V{}));
        } else {
            const V d = L::load(group);
            const V o = shade(d);
            L::store(group, F.depth ? L::select(L::load(stage), o, d) : o);
        }
        if (group == lastGroup) break;
        group += 4;
        gx += 4;
        if constexpr (F.depth) stage += 4;
        if constexpr (F.smooth) {
            red = L::add(red, redInc);
            green = L::add(green, greenInc);
            blue = L::add(blue, blueInc);
        }
    }
}

// ---- the family ------------------------------------------------------------------------------

template <SolidFeatures F, class L, SolidSpanForm S>
struct SolidFamily {
    // Only the eight-lane spans with colour lanes or depth use the ramps of a SolidState.
    static constexpr bool kRamps = S == SolidSpanForm::Eight && (F.depth || (F.smooth && !F.translucent));
    using State = std::conditional_t<kRamps, SolidState, SpanState>;
    // The eight-lane opaque span: smooth or flat colour, with or without depth.
    static constexpr bool kOpaqueEight = S == SolidSpanForm::Eight && !F.translucent;
    // The eight-lane flat blend (rule F), with or without depth.
    static constexpr bool kFlatBlendEight = S == SolidSpanForm::Eight && F.translucent && !F.smooth;
    // The smooth blend (rule S) two groups per step, after the eight-lane depth pass.
    static constexpr bool kSmoothBlendEight = S == SolidSpanForm::Eight && F.translucent && F.smooth;
    static constexpr bool kDepth = F.depth;
    static constexpr bool kDither = false;
    static constexpr int kChannels = F.smooth ? 3 : 0;  // red, green, blue lanes (8.8)
    static constexpr auto kRules = [] {
        std::array<PixelStepRule, kChannels> rules{};
        rules.fill(PixelStepRule::Lane);
        return rules;
    }();

    static void begin(SpanState& s, const PolygonRecord* polygon) {
        if constexpr (!F.smooth) s.solidColour = faceLitPixel(polygon);
        if constexpr (F.translucent) s.opacity = polygon->material->opacity;
    }
    static void load(const SpanState&, const PolygonRecord* polygon, const VertexRecord* v, Channels<kChannels>& out) {
        const LitComponents c = litComponents(polygon->material->colour, v->vertexRed, v->vertexGreen, v->vertexBlue);
        out = {int32_t(c.red * 256), int32_t(c.green * 256), int32_t(c.blue * 256)};
    }
    static void publishStart(SpanState& s, const Channels<kChannels>& c) {
        s.uv = pack_lanes(c[0], c[1]);
        s.lightRG = pack_lanes(0, c[2]);
    }
    static void publishRowSteps(SpanState& s, const Channels<kChannels>& c) {
        s.uvRowStep = pack_lanes(c[0], c[1]);
        s.lightRGRowStep = pack_lanes(0, c[2]);
    }
    static void publishPixelSteps(SpanState& s, const Channels<kChannels>& c) {
        s.uvPixelStep = pack_lanes(c[0], c[1]);
        s.lightRGPixelStep = pack_lanes(0, c[2]);
    }

    struct Rows {
        static constexpr bool kDepth = F.depth;
        static constexpr bool kDither = false;
        static void stepAccumulators(SpanState& s) {
            if constexpr (F.smooth) {
                s.uv += s.uvRowStep;
                s.lightRG += s.lightRGRowStep;
            }
        }
        static void drawSpan(State& s, int32_t first, int32_t end) {
            if constexpr (kOpaqueEight) {
                opaqueSpanEight<L, F.smooth, F.depth, F.depthPassesEqual>(s, first, std::min(end, first + kStagingPixels));
            } else if constexpr (kFlatBlendEight) {
                FlatBlendEight<L, F.depth, F.depthPassesEqual>::span(s, first, std::min(end, first + kStagingPixels));
            } else if constexpr (kSmoothBlendEight) {
                end = std::min(end, first + kStagingPixels);
                const uint16_t* passed = nullptr;
                if constexpr (F.depth) {
                    uint16_t* stage = stagingEntry(reinterpret_cast<uint16_t*>(s.frameRow) + end, end, first);
                    depthPassEight<L, F.depthPassesEqual>(s, first, end, stage);
                    passed = stage;
                }
                SmoothBlendEight<L>::span(s, first, end, passed);
            } else if constexpr (F.packed) {
                packedSpan<F, L>(s, first, end);
            } else if constexpr (F.depth) {
                uint16_t* row = reinterpret_cast<uint16_t*>(s.frameRow);
                uint16_t* depth = reinterpret_cast<uint16_t*>(s.depthRow);
                const uint16_t colour = static_cast<uint16_t>(s.solidColour);
                Fixed z = s.z;
                for (int32_t x = first; x < end; ++x, z += s.zPixelStep) {
                    const uint16_t incoming = high_bits(z);
                    if (solidDepthPasses<F>(incoming, depth[x])) {
                        depth[x] = incoming;
                        row[x] = colour;
                    }
                }
            } else {
                uint16_t* row = reinterpret_cast<uint16_t*>(s.frameRow);
                std::fill(row + first, row + end, static_cast<uint16_t>(s.solidColour));
            }
        }
    };
    static void span(State& s) {
        if constexpr (kRamps) prepareRamps<L>(s);
        walkSpans<Rows>(s);
    }
};

// The eight members by index (SolidKind order): the entries' fillers (eight-lane spans, SSE2 lanes)
// and the reference fillers (the spans as described, portable lanes); the same indices in both.
enum class SolidKind {
    Flat, FlatDepth, Smooth, SmoothDepth, FlatTranslucent, FlatTranslucentDepth, SmoothTranslucent, SmoothTranslucentDepth,
};
inline constexpr SolidFeatures kSolidMembers[8] = {
    kSolidFlat, kSolidFlatDepth, kSolidSmooth, kSolidSmoothDepth,
    kSolidFlatTranslucent, kSolidFlatTranslucentDepth, kSolidSmoothTranslucent, kSolidSmoothTranslucentDepth,
};
extern const TriangleRasterizer kSolidFillers[8];
extern const TriangleRasterizer kSolidReferenceFillers[8];

}  // namespace kx
