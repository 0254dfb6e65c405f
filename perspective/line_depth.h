// LineDepthPass: the depth test of the perspective staging-line members, run over the staged
// texels of one span. Per pixel, with z starting at the row's z and growing by the pixel step:
// a staged 0 only steps z; a stored depth greater than z >> 16 hides the pixel (its staged texel
// becomes 0); otherwise the pixel passes (equal depth passes) and z >> 16 is written to the
// DepthBuffer, before the compositing stage computes its colour.
//
// Twice: the portable reference, pixel by pixel, and SSE2 on eight pixels per step with the
// reference finishing the last few. The two agree bit for bit.
#pragma once

#include <emmintrin.h>

#include <type_traits>

#include "rasterizers/fixed_point.h"
#include "rasterizers/packed_compositing.h"

namespace kx {

inline void lineDepthPassPortable(uint16_t* staged, uint16_t* depth, int32_t count, Fixed z, Fixed zStep) {
    for (int32_t i = 0; i < count; ++i, z += zStep) {
        if (staged[i] == 0) continue;
        const uint16_t incoming = high_bits(z);
        if (depth[i] > incoming) staged[i] = 0;
        else depth[i] = incoming;
    }
}

inline void lineDepthPassSse2(uint16_t* staged, uint16_t* depth, int32_t count, Fixed z, Fixed zStep) {
    int32_t i = 0;
    if (count >= 8) {
        const int32_t st = zStep.raw;
        __m128i zLow = _mm_add_epi32(_mm_set1_epi32(z.raw), _mm_setr_epi32(0, st, wrap_mul(st, 2), wrap_mul(st, 3)));
        __m128i zHigh = _mm_add_epi32(zLow, _mm_set1_epi32(wrap_mul(st, 4)));
        const __m128i zEight = _mm_set1_epi32(wrap_mul(st, 8));
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));  // unsigned order as signed
        const __m128i zero = _mm_setzero_si128();
        for (; count - i >= 8; i += 8) {
            // Bits 16-31 of each z, taken as signed so that the signed pack keeps them exactly.
            const __m128i incoming = _mm_packs_epi32(_mm_srai_epi32(zLow, 16), _mm_srai_epi32(zHigh, 16));
            zLow = _mm_add_epi32(zLow, zEight);
            zHigh = _mm_add_epi32(zHigh, zEight);
            __m128i* stagedGroup = reinterpret_cast<__m128i*>(staged + i);
            __m128i* depthGroup = reinterpret_cast<__m128i*>(depth + i);
            const __m128i texel = _mm_loadu_si128(stagedGroup);
            const __m128i stored = _mm_loadu_si128(depthGroup);
            const __m128i hidden = _mm_cmpgt_epi16(_mm_xor_si128(stored, bias), _mm_xor_si128(incoming, bias));
            const __m128i drawn = _mm_andnot_si128(_mm_or_si128(hidden, _mm_cmpeq_epi16(texel, zero)), _mm_set1_epi16(-1));
            _mm_storeu_si128(stagedGroup, _mm_andnot_si128(hidden, texel));
            _mm_storeu_si128(depthGroup, _mm_or_si128(_mm_and_si128(drawn, incoming), _mm_andnot_si128(drawn, stored)));
        }
        z = from_raw(_mm_cvtsi128_si32(zLow));
    }
    lineDepthPassPortable(staged + i, depth + i, count - i, z, zStep);
}

template <class L>
inline void lineDepthPass(uint16_t* staged, uint16_t* depth, int32_t count, Fixed z, Fixed zStep) {
    if constexpr (std::is_same_v<L, lanes::Sse2>) lineDepthPassSse2(staged, depth, count, z, zStep);
    else lineDepthPassPortable(staged, depth, count, z, zStep);
}

}  // namespace kx
