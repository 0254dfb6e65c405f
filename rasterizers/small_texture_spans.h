// Span routines of the small-texture members (16 × 16 textures, one pixel per step): texels
// copied or shaded through the LightTable (face light, or Gouraud levels looked up per pixel with
// a dithered green level), translucency by screen door against the dither byte, no fog.
#pragma once

#include "rasterizers/affine_scalar_spans.h"
#include "rasterizers/pixel_kernels.h"

namespace kx {

// The LightTable row of a Gouraud lane (8.8 level, signed), kept inside its 32-row sub-table:
// interpolation can overshoot below level 0 or past 31 near the ends of a range, and the green
// dither byte can lift 31.x to 32.
constexpr uint32_t gouraudRow(int32_t level88) {
    const int32_t row = level88 >> 8;
    return static_cast<uint32_t>(row < 0 ? 0 : row > 31 ? 31 : row);
}

// The Gouraud-lit pixel of a texel at lanes red, green (dither byte b added) and blue.
inline uint16_t gouraudLitTexel(uint16_t texel, uint16_t red, uint16_t green, uint16_t blue, uint8_t b) {
    const uint8_t* r = lightTableRow(LightChannel::Red, gouraudRow(static_cast<int16_t>(red)));
    const uint8_t* g = lightTableRow(LightChannel::Green, gouraudRow(static_cast<int16_t>(green) + b));
    const uint8_t* bl = lightTableRow(LightChannel::Blue, gouraudRow(static_cast<int16_t>(blue)));
    return static_cast<uint16_t>((r[texel >> 11] << 11) | (g[(texel >> 6) & 31] << 6) | bl[texel & 31]);
}

template <MemberFeatures F, class L>
struct AffineSpans<SpanFamily::Small, F, L> {
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kDither = AffineFamily<F, L>::kDither;
    static constexpr bool kGouraud = F.light == Light::Vertex;

    static void stepAccumulators(SpanState& s) { stepAffineAccumulators<F>(s); }

    static void drawSpan(SpanState& s, int32_t first, int32_t end) {
        uint16_t* pixel = reinterpret_cast<uint16_t*>(s.frameRow) + first;
        uint16_t* depth = kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr;
        uint32_t uv = s.uv;
        Fixed z = s.z;
        uint32_t d = kDither ? firstPixelDither(s, first) : 0;
        uint32_t rg = s.lightRG;
        uint16_t blue = lowLane(s.lightFB);
        const uint16_t blueStep = lowLane(s.lightFBPixelStep);
        for (int32_t x = first; x < end; ++x, ++pixel) {
            const uint8_t b = static_cast<uint8_t>(d);
            do {
                if constexpr (F.translucent)
                    if (b >= s.opacity) break;  // screen door
                uint16_t incoming = 0;
                if constexpr (kDepth) {
                    incoming = highBits(z);
                    if (!depthPasses<F.depth>(incoming, *depth)) break;
                }
                const uint16_t texel = s.texels[F.dither ? ditheredTexelIndex16(uv, b) : texelIndex16(uv)];
                if (texel == 0) break;
                if constexpr (F.light == Light::Face) *pixel = faceLitTexel(s, texel);
                else if constexpr (kGouraud) *pixel = gouraudLitTexel(texel, highLane(rg), lowLane(rg), blue, b);
                else *pixel = texel;
                if constexpr (kDepth) *depth = incoming;
            } while (false);
            uv = addUV(uv, s.uvPixelStep);
            if constexpr (kDepth) z += s.zPixelStep, ++depth;
            if constexpr (kGouraud) {
                rg += s.lightRGPixelStep;
                blue = static_cast<uint16_t>(blue + blueStep);
            }
            if constexpr (kDither) d = nextPixelDither(d);
        }
    }

    static void span(SpanState& s) { walkSpans<AffineSpans>(s); }
};

}  // namespace kx
