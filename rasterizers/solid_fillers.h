// The triangle fillers of the solid-colour polygons: one family over the triangle model, its
// members told apart by their row of SolidMembers (solid_members.h). Flat fillers write one lit
// colour; smooth fillers carry three 8.8 colour lanes (red | green in `uv`, blue in the low lane of
// `lightRG`); translucent ones blend over the frame (rule F for flat, rule S for smooth); depth
// members test and write depth under their row's rule. The packed members draw aligned groups of
// four pixels through a lane backend (packed_lanes.h). Each member has two forms of span: `Groups`,
// the spans as described (four-pixel groups, scalar depth passes), kept as the reference; and
// `Eight`, which draws eight pixels per step (sixteen on AVX2 lanes) wherever a pixel's result does
// not depend on its group (solid_spans.h) and is what the entries use. Both forms take their colour rules from
// solid_blend.h, so the differential test proves the traversals equal, and the tests of the rules
// from their definitions prove the rules.
#pragma once

#include <algorithm>
#include <array>
#include <type_traits>

#include "rasterizers/affine_triangle.h"
#include "rasterizers/packed_lanes.h"
#include "rasterizers/pixel_kernels.h"
#include "rasterizers/solid_blend.h"
#include "rasterizers/solid_colour.h"
#include "rasterizers/solid_members.h"
#include "rasterizers/solid_spans.h"
#include "rasterizers/triangle_model.h"

namespace kx {

enum class SolidSpanForm : uint8_t { Groups, Eight };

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

    if constexpr (F.usesDepth()) {
        uint16_t* depth = reinterpret_cast<uint16_t*>(s.depthRow);
        uint16_t* stage = stagingEntry(row + end, end, first);
        Fixed z = s.z;
        for (int32_t x = first; x < end; ++x, ++stage, z += s.zPixelStep) {
            const uint16_t incoming = highBits(z), stored = depth[x];
            const bool pass = depthPasses<F.depth>(incoming, stored);  // written without branches
            depth[x] = pass ? incoming : stored;
            *stage = static_cast<uint16_t>(0u - uint32_t(pass));
        }
    }

    uint16_t* group = groupOf(row + first);
    uint16_t* const lastGroup = groupOf(row + end - 1);
    const int32_t firstLane = laneOf(row + first);
    int32_t gx = first - firstLane;  // pixel of lane 0 of the current group
    const uint16_t* stage = F.usesDepth() ? stagingEntry(row + end, end, gx) : nullptr;

    // Colour state: lanes for the opaque smooth fill, source parts for the blends.
    V red{}, green{}, blue{}, redInc{}, greenInc{}, blueInc{};
    V destWeight{};
    if constexpr (F.smooth) {
        const uint16_t r = highLane(s.uv), g = lowLane(s.uv), b = lowLane(s.lightRG);
        const uint16_t rs = highLane(s.uvPixelStep), gs = lowLane(s.uvPixelStep), bs = lowLane(s.lightRGPixelStep);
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
            const V ws = smoothSourceWeight<L>(s.opacity);
            destWeight = smoothFrameWeight<L>(s.opacity);
            const auto increment = [&](uint16_t step) { return smoothGroupIncrement<L>(L::splat(step), ws); };
            red = smoothSource<L>(red, ws);
            green = smoothSource<L>(green, ws);
            blue = smoothSource<L>(blue, ws);
            redInc = increment(rs);
            greenInc = increment(gs);
            blueInc = increment(bs);
        }
    }
    FlatBlendWeights<L> flatWeights{};
    if constexpr (F.translucent && !F.smooth) flatWeights = FlatBlendWeights<L>::of(s.solidColour, s.opacity);

    const auto shade = [&](V d) -> V {
        if constexpr (F.smooth && !F.translucent) return smoothPixels<L>(red, green, blue);
        else if constexpr (F.smooth) return smoothBlend<L>(d, red, green, blue, destWeight);
        else return flatBlend<L>(flatWeights, d);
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
                if (inside && (!F.usesDepth() || stage[k] != 0)) group[k] = out[k];
            }
        } else if constexpr (!F.translucent && !F.usesDepth()) {
            L::store(group, shade(V{}));
        } else {
            const V d = L::load(group);
            const V o = shade(d);
            L::store(group, F.usesDepth() ? L::select(L::load(stage), o, d) : o);
        }
        if (group == lastGroup) break;
        group += 4;
        gx += 4;
        if constexpr (F.usesDepth()) stage += 4;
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
    static constexpr bool kRamps = S == SolidSpanForm::Eight && (F.usesDepth() || (F.smooth && !F.translucent));
    using State = std::conditional_t<kRamps, SolidStateFor<L>, SpanState>;
    // The eight-lane opaque span: smooth or flat colour, with or without depth.
    static constexpr bool kOpaqueEight = S == SolidSpanForm::Eight && !F.translucent;
    // The eight-lane flat blend (rule F), with or without depth.
    static constexpr bool kFlatBlendEight = S == SolidSpanForm::Eight && F.translucent && !F.smooth;
    // The smooth blend (rule S) two groups per step, after the eight-lane depth pass.
    static constexpr bool kSmoothBlendEight = S == SolidSpanForm::Eight && F.translucent && F.smooth;
    static constexpr bool kDepth = F.usesDepth();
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
        s.uv = packLanes(c[0], c[1]);
        s.lightRG = packLanes(0, c[2]);
    }
    static void publishRowSteps(SpanState& s, const Channels<kChannels>& c) {
        s.uvRowStep = packLanes(c[0], c[1]);
        s.lightRGRowStep = packLanes(0, c[2]);
    }
    static void publishPixelSteps(SpanState& s, const Channels<kChannels>& c) {
        s.uvPixelStep = packLanes(c[0], c[1]);
        s.lightRGPixelStep = packLanes(0, c[2]);
    }

    struct Rows {
        static constexpr bool kDepth = F.usesDepth();
        static constexpr bool kDither = false;
        static void stepAccumulators(SpanState& s) {
            if constexpr (F.smooth) {
                s.uv += s.uvRowStep;
                s.lightRG += s.lightRGRowStep;
            }
        }
        static void drawSpan(State& s, int32_t first, int32_t end) {
            if constexpr (kOpaqueEight) {
                opaqueSpanEight<L, F.smooth, F.depth>(s, first, std::min(end, first + kStagingPixels));
            } else if constexpr (kFlatBlendEight) {
                FlatBlendEight<L, F.depth>::span(s, first, std::min(end, first + kStagingPixels));
            } else if constexpr (kSmoothBlendEight) {
                end = std::min(end, first + kStagingPixels);
                // On sixteen lanes too, two groups per step: their eight lanes.
                using Blend = SmoothBlendEight<typename L::Half>;
                if constexpr (F.usesDepth()) Blend::template spanWithDepth<F.depth>(s, first, end);
                else Blend::span(s, first, end);
            } else if constexpr (F.packed) {
                packedSpan<F, L>(s, first, end);
            } else if constexpr (F.usesDepth()) {
                uint16_t* row = reinterpret_cast<uint16_t*>(s.frameRow);
                uint16_t* depth = reinterpret_cast<uint16_t*>(s.depthRow);
                const uint16_t colour = static_cast<uint16_t>(s.solidColour);
                Fixed z = s.z;
                for (int32_t x = first; x < end; ++x, z += s.zPixelStep) {
                    const uint16_t incoming = highBits(z);
                    if (depthPasses<F.depth>(incoming, depth[x])) {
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

// The SSE2 filler of a row (eight-lane spans): the whole setup, its rows and spans in one body,
// since at some 50 pixels a triangle calls between them cost as much as the pixels.
template <SolidFeatures F>
struct SolidSse2Filler {
    [[gnu::flatten]] static void KX_CDECL draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        TriangleSetup<SolidFamily<F, lanes::Sse2, SolidSpanForm::Eight>>::draw(polygon, a, b, c);
    }
};

// Both forms of the fillers by row, whichever the entries chose, for tests and benchmarks: the
// SSE2 form (solid_fillers.cpp) and the AVX2 form (sixteen-lane spans, solid_fillers_avx2.cpp),
// which is called only where the processor has AVX2.
extern const std::array<TriangleRasterizer, kSolidMemberCount> SolidSse2Fillers;
extern const std::array<TriangleRasterizer, kSolidMemberCount> SolidAvx2Fillers;

// The index of the row with features F.
template <SolidFeatures F>
constexpr int solidRowOf() {
    for (int i = 0; i < kSolidMemberCount; ++i)
        if (SolidMembers[i].features == F) return i;
    return -1;
}

// Triangles at least this many pixels wide go to the AVX2 fillers: on narrower ones, whose spans
// are mostly drawn in blocks of eight there too, the AVX2 entry's own cost outweighs its gain.
inline constexpr int32_t kAvx2FillerWidth = 32;

// True when the triangle's columns span at least `width` pixels (16.16 columns).
inline bool triangleWiderThan(const VertexRecord* a, const VertexRecord* b, const VertexRecord* c, int32_t width) {
    const int32_t low = std::min({a->screenX, b->screenX, c->screenX}), high = std::max({a->screenX, b->screenX, c->screenX});
    return uint32_t(high) - uint32_t(low) >= uint32_t(width) << 16;  // high ≥ low: the difference is exact
}

// The entries' filler of a row: its AVX2 form for a wide triangle where the processor has AVX2
// (chosen once at load, with the affine members' forms), else its SSE2 form.
template <SolidFeatures F>
struct SolidFiller {
    [[gnu::flatten]] static void KX_CDECL draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        constexpr int kRow = solidRowOf<F>();
        static_assert(kRow >= 0);
        if (triangleWiderThan(a, b, c, kAvx2FillerWidth) && ChosenRowLanes == RowLanes::Avx2)
            SolidAvx2Fillers[kRow](polygon, a, b, c);
        else SolidSse2Filler<F>::draw(polygon, a, b, c);
    }
};
// The reference filler of a row: the spans as described, on portable lanes.
template <SolidFeatures F>
struct SolidReferenceFiller {
    static void KX_CDECL draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        TriangleSetup<SolidFamily<F, lanes::Portable, SolidSpanForm::Groups>>::draw(polygon, a, b, c);
    }
};

}  // namespace kx
