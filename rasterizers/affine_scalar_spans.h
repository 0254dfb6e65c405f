// Span routines of the scalar affine members (128 × 128 textures, one pixel per step): the texel
// copied or shaded through the face-light rows of the LightTable, plain or dithered sampling,
// with or without depth. Per pixel: depth test, texel fetch (0 is transparent), write, then every
// pixel advances uv, z and the dither word whether it was drawn or not.
#pragma once

#include "rasterizers/affine_setup.h"

namespace kx {

// The face-lit pixel of a texel: each component looked up in its LightTable row.
inline uint16_t faceLitTexel(const SpanState& s, uint16_t texel) {
    return static_cast<uint16_t>((s.lightRowR[texel >> 11] << 11) | (s.lightRowG[(texel >> 6) & 31] << 6) |
                                 s.lightRowB[texel & 31]);
}

template <MemberFeatures F, class L>
struct AffineSpans<SpanFamily::Scalar, F, L> {
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kDither = F.dither;

    static void stepAccumulators(SpanState& s) { stepAffineAccumulators<F>(s); }

    static void drawSpan(SpanState& s, int32_t first, int32_t end) {
        uint16_t* pixel = reinterpret_cast<uint16_t*>(s.frameRow) + first;
        uint16_t* depth = kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr;
        uint32_t uv = s.uv;
        Fixed z = s.z;
        uint32_t d = kDither ? firstPixelDither(s, first) : 0;
        for (int32_t x = first; x < end; ++x, ++pixel) {
            do {
                uint16_t incoming = 0;
                if constexpr (kDepth) {
                    incoming = high_bits(z);
                    if (!depthPasses<F>(incoming, *depth)) break;
                }
                const uint32_t index = kDither ? ditheredTexelIndex128(uv, static_cast<uint8_t>(d)) : texelIndex128(uv);
                const uint16_t texel = s.texels[index];
                if (texel == 0) break;
                if constexpr (F.light == Light::Face) *pixel = faceLitTexel(s, texel);
                else *pixel = texel;
                if constexpr (kDepth) *depth = incoming;
            } while (false);
            uv = addUV(uv, s.uvPixelStep);
            if constexpr (kDepth) z += s.zPixelStep, ++depth;
            if constexpr (kDither) d = nextPixelDither(d);
        }
    }

    static void span(SpanState& s) { walkSpans<AffineSpans>(s); }
};

}  // namespace kx
