// Fog (depth cueing) of the lit packed members: the flat fog word made once per polygon and the
// Gouraud fog lane made per vertex. Both grow from 0 at the fog start to full strength at the
// camera's far distance and are limited so that light plus fog never passes level 30. The far
// distance and the fog scale are those the raster layer took at the camera's begin update.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>

#include "primitive_records.h"
#include "raster/raster_state.h"

namespace kx {

inline constexpr int32_t kFogLevel30 = 0x1E0000;  // 30.0 in 16.16

// t = (far − depth) × fog scale × 65536, truncated toward zero (kept inside 32 bits).
inline int32_t fogDistanceFraction(float far, float depth) {
    const float t = (far - depth) * raster.fogScale * 65536.0f;
    if (!(t < 2147483520.0f)) return t != t ? 0 : INT32_MAX;
    if (t <= -2147483520.0f) return INT32_MIN;
    return static_cast<int32_t>(t);
}

// The flat fog word of a polygon with face light (red, green, blue) whose first vertex lies at
// camera depth `depth`: fog red in bits 11-15, fog green in bits 5-10 (one fraction bit), fog
// blue in bits 0-4; 0 when fog is off or the vertex lies before the fog start.
inline uint16_t flatFogWord(float depth, int32_t faceRed, int32_t faceGreen, int32_t faceBlue) {
    if (!raster.fogOn || !(depth > raster.fogStart)) return 0;
    int32_t t = fogDistanceFraction(raster.fogFar, depth);
    if (t < 0) t = 0;
    const int64_t f = 65536 - static_cast<int64_t>(t);
    auto limit = [](int64_t fog, int32_t face) {
        if (fog + face > kFogLevel30) fog = kFogLevel30 - static_cast<int64_t>(face);
        return fog < 0 ? int64_t{0} : fog;
    };
    const int64_t fr = limit(raster.fogRed * f, faceRed);
    const int64_t fg = limit(raster.fogGreen * f, faceGreen);
    const int64_t fb = limit(raster.fogBlue * f, faceBlue);
    return static_cast<uint16_t>((((fr >> 16) & 31) << 11) | (((fg >> 15) & 63) << 5) | ((fb >> 16) & 31));
}

// The Gouraud fog lane (8.8 level) of a vertex: 0 before the fog start, 30.0 at a fog factor of
// exactly 0, else (65536 − t) × 30 limited by each of the vertex's three light levels.
inline int32_t vertexFogLane(const VertexRecord* v) {
    if (!raster.fogOn || !(v->viewDepth > raster.fogStart)) return 0;
    const int32_t t = fogDistanceFraction(raster.fogFar, v->viewDepth);
    if (t == 0) return 0x1E00;
    const uint32_t fog = (65536u - static_cast<uint32_t>(t)) * 30u;
    // Each light in turn lowers what the previous ones left: f, or 30.0 − light where f + light
    // passes 30.0, that is f less the excess, taken through a mask (which light limits changes
    // from vertex to vertex, so a branch would be mispredicted half the time).
    auto limit = [](uint32_t f, int32_t light) {
        const uint32_t level = static_cast<uint32_t>(kFogLevel30), passed = f + static_cast<uint32_t>(light);
        // f − (passed − 30.0) is 30.0 − light.
        return f - ((passed - level) & (0u - static_cast<uint32_t>(passed > level)));
    };
    const int32_t limited = static_cast<int32_t>(limit(limit(limit(fog, v->vertexRed), v->vertexGreen), v->vertexBlue));
    return limited < 0 ? 0 : limited >> 8;
}

// vertexFogLane of three vertices at once, on four 32-bit lanes (the fourth unused): the same
// single-precision operations in the same order, the same limits, the light limits as selects.
inline std::array<int32_t, 3> vertexFogLanes(const VertexRecord* a, const VertexRecord* b, const VertexRecord* c) {
    if (!raster.fogOn) return {0, 0, 0};
    const __m128 depth = _mm_setr_ps(a->viewDepth, b->viewDepth, c->viewDepth, 0.0f);
    const __m128i beyond = _mm_castps_si128(_mm_cmpgt_ps(depth, _mm_set1_ps(raster.fogStart)));
    const __m128 t = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(raster.fogFar), depth), _mm_set1_ps(raster.fogScale)),
                                _mm_set1_ps(65536.0f));
    // fogDistanceFraction's limits: NaN gives 0, from 2147483520 up INT32_MAX, to −2147483520 down
    // INT32_MIN; the conversion truncates the rest.
    auto select = [](__m128i mask, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    };
    const __m128i high = _mm_castps_si128(_mm_cmpnlt_ps(t, _mm_set1_ps(2147483520.0f)));
    const __m128i low = _mm_castps_si128(_mm_cmple_ps(t, _mm_set1_ps(-2147483520.0f)));
    const __m128i number = _mm_castps_si128(_mm_cmpord_ps(t, t));
    __m128i whole = _mm_cvttps_epi32(t);
    whole = select(high, _mm_and_si128(number, _mm_set1_epi32(INT32_MAX)), whole);
    whole = select(low, _mm_set1_epi32(INT32_MIN), whole);
    // (65536 − t) × 30, then each light in turn: f less its excess over 30.0 where f + light passes
    // 30.0 (unsigned comparison: both sides moved by 2^31 for the signed one).
    const __m128i f0 = _mm_sub_epi32(_mm_set1_epi32(65536), whole);
    __m128i fog = _mm_sub_epi32(_mm_slli_epi32(f0, 5), _mm_slli_epi32(f0, 1));
    const __m128i level = _mm_set1_epi32(kFogLevel30), bias = _mm_set1_epi32(INT32_MIN);
    auto limit = [&](__m128i f, __m128i light) {
        const __m128i passed = _mm_add_epi32(f, light);
        const __m128i over = _mm_cmpgt_epi32(_mm_xor_si128(passed, bias), _mm_xor_si128(level, bias));
        return _mm_sub_epi32(f, _mm_and_si128(over, _mm_sub_epi32(passed, level)));
    };
    fog = limit(fog, _mm_setr_epi32(a->vertexRed, b->vertexRed, c->vertexRed, 0));
    fog = limit(fog, _mm_setr_epi32(a->vertexGreen, b->vertexGreen, c->vertexGreen, 0));
    fog = limit(fog, _mm_setr_epi32(a->vertexBlue, b->vertexBlue, c->vertexBlue, 0));
    // A negative level becomes 0; t = 0 gives 30.0; a vertex before the fog start 0.
    fog = _mm_andnot_si128(_mm_srai_epi32(fog, 31), _mm_srai_epi32(fog, 8));
    fog = select(_mm_cmpeq_epi32(whole, _mm_setzero_si128()), _mm_set1_epi32(0x1E00), fog);
    fog = _mm_and_si128(beyond, fog);
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), fog);
    return {lanes[0], lanes[1], lanes[2]};
}

// The fog colour levels packed as a pixel word: non-zero tells the Gouraud stages that fog is on.
inline uint16_t fogColourWord() {
    return static_cast<uint16_t>((raster.fogRed << 11) + (raster.fogGreen << 6) + raster.fogBlue);
}

}  // namespace kx
