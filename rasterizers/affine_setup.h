// The setup of every affine member on the shared triangle model: what each member adds to the
// SpanState (texels, face-light rows, opacity, fog) and which interpolants it carries (u and v,
// and for Gouraud members the light lanes), all steered by its feature record. The span routine
// comes from the member's span family (affine_scalar_spans.h, packed_spans.h, small_texture_spans.h).
#pragma once

#include "rasterizers/affine_fog.h"
#include "rasterizers/light_level.h"
#include "rasterizers/member_features.h"
#include "rasterizers/packed_compositing.h"
#include "rasterizers/packed_uv.h"
#include "rasterizers/pixel_kernels.h"
#include "rasterizers/triangle_model.h"

namespace kx {

// The span routine of a member, one specialisation per span family.
template <SpanFamily S, MemberFeatures F, class L>
struct AffineSpans;

// The state of one affine draw call: the SpanState and what the packed members add to it.
struct AffineState : SpanState {
    uint16_t fogWord;               // flat members: the fog word; Gouraud members: fog colour word (fog on)
    CompositeConstants composite;   // packed members: the compositing stage's constants
    bool runPrepared;               // packed members: what the runs share is made (by the first run)
};

template <MemberFeatures F>
constexpr int affineChannelCount() {
    if constexpr (F.light != Light::Vertex) return 2;           // u, v
    else if constexpr (F.texture == TextureSize::Texels16) return 5;  // u, v, red, green, blue
    else return 6;                                               // u, v, red, green, blue, fog
}

template <MemberFeatures F, class L>
struct AffineFamily {
    using State = AffineState;
    static constexpr bool kSmall = F.texture == TextureSize::Texels16;
    static constexpr bool kDepth = F.usesDepth();
    // The small-texture screen door and Gouraud green level use the dither byte too.
    static constexpr bool kDither =
        F.dither || (kSmall && (F.translucent || F.light == Light::Vertex));
    static constexpr int kChannels = affineChannelCount<F>();
    static constexpr std::array<PixelStepRule, kChannels> kRules = [] {
        std::array<PixelStepRule, kChannels> rules{};
        for (int i = 0; i < kChannels; ++i) rules[i] = i < 2 ? PixelStepRule::Fraction : PixelStepRule::Lane;
        return rules;
    }();

    static void begin(AffineState& s, const PolygonRecord* polygon) {
        const MaterialRecord* material = polygon->material;
        s.texels = material->texture->texels;
        if constexpr (F.translucent) s.opacity = material->opacity;
        if constexpr (F.light == Light::Face) {
            s.lightRowR = lightLevelRow(LightChannel::Red, polygon->lightRed);
            s.lightRowG = lightLevelRow(LightChannel::Green, polygon->lightGreen);
            s.lightRowB = lightLevelRow(LightChannel::Blue, polygon->lightBlue);
        }
        if constexpr (F.fog == Fog::PerPolygon)
            s.fogWord = flatFogWord(polygonVertex(polygon, 0)->viewDepth, polygon->lightRed, polygon->lightGreen,
                                    polygon->lightBlue);
        if constexpr (F.fog == Fog::PerVertex || F.fog == Fog::PerVertexScaled)
            s.fogWord = fogColourWord();
    }

    static void load(const SpanState& s, const PolygonRecord* polygon, const VertexRecord* v, Channels<kChannels>& c) {
        loadChannels<true>(s, polygon, v, c);
    }
    // The fog lane for the three vertices together, the other channels one vertex at a time.
    static void loadTriangle(const SpanState& s, const PolygonRecord* polygon, const OrderedVertices& v,
                             Channels<kChannels>& top, Channels<kChannels>& next, Channels<kChannels>& previous) {
        constexpr bool kFogLanes = F.light == Light::Vertex && !kSmall;
        loadChannels<!kFogLanes>(s, polygon, v.top, top);
        loadChannels<!kFogLanes>(s, polygon, v.next, next);
        loadChannels<!kFogLanes>(s, polygon, v.previous, previous);
        if constexpr (kFogLanes) {
            const std::array<int32_t, 3> fog = vertexFogLanes(v.top, v.next, v.previous);
            top[5] = fog[0], next[5] = fog[1], previous[5] = fog[2];
        }
    }
    template <bool kFogLane>
    static void loadChannels(const SpanState&, const PolygonRecord*, const VertexRecord* v, Channels<kChannels>& c) {
        // 16 × 16 textures: one repeat covers 16 texels of the lane.
        c[0] = kSmall ? v->texU >> 3 : v->texU;
        c[1] = kSmall ? v->texV >> 3 : v->texV;
        if constexpr (F.light == Light::Vertex) {
            if constexpr (kSmall) {
                // 8.8 levels with the fraction kept.
                c[2] = (v->vertexRed >> 8) & 0xFFFF;
                c[3] = (v->vertexGreen >> 8) & 0xFFFF;
                c[4] = (v->vertexBlue >> 8) & 0xFFFF;
            } else {
                // Whole levels with the lowest bit forced: even levels are raised by one.
                c[2] = ((v->vertexRed >> 16) | 1) * 256 & 0xFFFF;
                c[3] = ((v->vertexGreen >> 16) | 1) * 256 & 0xFFFF;
                c[4] = ((v->vertexBlue >> 16) | 1) * 256 & 0xFFFF;
                if constexpr (kFogLane) c[5] = vertexFogLane(v);
            }
        }
    }

    static void publishLight(uint32_t& rg, uint32_t& fb, const Channels<kChannels>& c) {
        if constexpr (F.light == Light::Vertex) {
            rg = packLanes(c[2], c[3]);
            fb = packLanes(kSmall ? 0 : c[kChannels - 1], c[4]);
        }
    }
    static void publishStart(SpanState& s, const Channels<kChannels>& c) {
        s.uv = packUV(c[0], c[1]);
        publishLight(s.lightRG, s.lightFB, c);
    }
    static void publishRowSteps(SpanState& s, const Channels<kChannels>& c) {
        s.uvRowStep = packUV(c[0], c[1]);
        publishLight(s.lightRGRowStep, s.lightFBRowStep, c);
    }
    static void publishPixelSteps(SpanState& s, const Channels<kChannels>& c) {
        s.uvPixelStep = packUV(c[0], c[1]);
        publishLight(s.lightRGPixelStep, s.lightFBPixelStep, c);
    }

    static void span(AffineState& s) { AffineSpans<F.span, F, L>::span(s); }
};

// Row stepping shared by the affine span routines: uv with the lane mask, the light pairs by
// 32-bit additions.
template <MemberFeatures F>
inline void stepAffineAccumulators(SpanState& s) {
    s.uv = addUV(s.uv, s.uvRowStep);
    if constexpr (F.light == Light::Vertex) {
        s.lightRG += s.lightRGRowStep;
        s.lightFB += s.lightFBRowStep;
    }
}

}  // namespace kx
