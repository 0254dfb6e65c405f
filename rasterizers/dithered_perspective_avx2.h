// Sixteen pixels at a time of a linearly stepped span, on AVX2 (the processors that have it; chosen
// once at load, dithered_perspective_avx2.cpp). The same pixels as the eight-lane groups of
// DitheredPerspectiveSpans::drawLinear.
//
// Every function here is compiled for AVX2 and reached only from the AVX2 entries, whose draw is
// flattened into one AVX2 function; none takes or gives a 256-bit value except through an inlined
// call (packed_lanes_avx2.h says why).
//
// The 32-bit lanes of a group are split so that one signed pack of two registers gives the
// sixteen pixels in order: register A holds pixels 0..3 and 8..11, register B pixels 4..7 and
// 12..15 (the pack works within each 128-bit half).
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "rasterizers/dithered_perspective_setup.h"

#define KX_WIDE [[gnu::target("avx2"), gnu::always_inline]] static inline

namespace kx {

template <MemberFeatures F>
struct WideLinearSpans {
    using State = DitheredPerspectiveState;
    static constexpr bool kDepth = F.usesDepth();

    // Lanes k × step of registers A and B, and the dither offsets of their pixels.
    struct Ramps {
        __m256i uA, uB, vA, vB, zA, zB;
    };

    KX_WIDE __m256i laneSteps(uint32_t step, bool b) {
        const __m256i k = b ? _mm256_setr_epi32(4, 5, 6, 7, 12, 13, 14, 15) : _mm256_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11);
        return _mm256_mullo_epi32(k, _mm256_set1_epi32(static_cast<int32_t>(step)));
    }
    // The dither offsets of pixels 0..3 and 8..11 (or 4..7 and 12..15) of a group whose first
    // pixel takes offsets[0]: the offsets repeat every eight pixels.
    KX_WIDE __m256i laneDither(const uint32_t* offsets) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets)));
    }
    KX_WIDE Ramps ramps(uint32_t uStep, uint32_t vStep, uint32_t zStep, const uint32_t* ditherU, const uint32_t* ditherV) {
        Ramps r;
        r.uA = _mm256_add_epi32(laneSteps(uStep, false), laneDither(ditherU));
        r.uB = _mm256_add_epi32(laneSteps(uStep, true), laneDither(ditherU + 4));
        r.vA = _mm256_add_epi32(laneSteps(vStep, false), laneDither(ditherV));
        r.vB = _mm256_add_epi32(laneSteps(vStep, true), laneDither(ditherV + 4));
        r.zA = kDepth ? laneSteps(zStep, false) : _mm256_setzero_si256();
        r.zB = kDepth ? laneSteps(zStep, true) : _mm256_setzero_si256();
        return r;
    }

    // Texel indices (32-bit lanes) of running coordinates already moved by their dither offsets.
    KX_WIDE __m256i texelIndices(__m256i u, __m256i v) {
        if constexpr (F.texture == TextureSize::Texels16)
            return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(v, 21), _mm256_set1_epi32(0xF0)),
                                   _mm256_and_si256(_mm256_srli_epi32(u, 25), _mm256_set1_epi32(15)));
        else return _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(v, 25), 7), _mm256_srli_epi32(u, 25));
    }

    // Entries index[j] (0..31) of a 32-byte LightTable row, as rowEntries does for eight.
    KX_WIDE __m256i rowEntries(const uint8_t* row, __m256i index) {
        const __m256i first = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
        const __m256i second = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)));
        return _mm256_or_si256(_mm256_shuffle_epi8(first, _mm256_adds_epu8(index, _mm256_set1_epi8(0x70))),
                               _mm256_shuffle_epi8(second, _mm256_sub_epi8(index, _mm256_set1_epi8(16))));
    }
    // Sixteen texels through the face light's rows, as faceLitLanes does eight (the byte packs and
    // unpacks keep each 128-bit half's eight pixels to themselves).
    KX_WIDE __m256i faceLit(const State& s, __m256i texel) {
        const __m256i mask = _mm256_set1_epi16(31);
        const __m256i redGreen =
            _mm256_packus_epi16(_mm256_srli_epi16(texel, 11), _mm256_and_si256(_mm256_srli_epi16(texel, 6), mask));
        const __m256i blues = _mm256_and_si256(texel, mask);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i litRed = _mm256_unpacklo_epi8(zero, rowEntries(s.lightRowR, redGreen));
        const __m256i litGreen = _mm256_unpackhi_epi8(rowEntries(s.lightRowG, redGreen), zero);
        const __m256i litBlue = _mm256_unpacklo_epi8(rowEntries(s.lightRowB, _mm256_packus_epi16(blues, blues)), zero);
        return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(litRed, 3), _mm256_slli_epi16(litGreen, 6)), litBlue);
    }

    // The lanes whose incoming depth fails against the stored one, FFFF each.
    KX_WIDE __m256i depthHidden(__m256i incoming, __m256i stored) {
        const __m256i zero = _mm256_setzero_si256();
        if constexpr (F.depth == Depth::PassGreaterOrEqual)
            return _mm256_xor_si256(_mm256_cmpeq_epi16(_mm256_subs_epu16(stored, incoming), zero), _mm256_set1_epi16(-1));
        else return _mm256_cmpeq_epi16(_mm256_subs_epu16(incoming, stored), zero);
    }

    // Sixteen pixels at frame[0..15] whose first has coordinates (u, v) and depth z; the lanes in
    // `kept` (FFFF each) keep their pixel and depth.
    KX_WIDE void drawSixteen(const State& s, uint16_t* frame, uint16_t* depth, uint32_t u, uint32_t v, uint32_t z,
                             const Ramps& r, __m256i kept) {
        __m256i hidden = kept, incoming = _mm256_setzero_si256(), stored = incoming;
        if constexpr (kDepth) {
            const __m256i z0 = _mm256_set1_epi32(static_cast<int32_t>(z));
            incoming = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(z0, r.zA), 16),
                                          _mm256_srai_epi32(_mm256_add_epi32(z0, r.zB), 16));
            stored = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(depth));
            // Sixteen pixels behind what is drawn read no texel.
            hidden = _mm256_or_si256(hidden, depthHidden(incoming, stored));
            if (_mm256_movemask_epi8(hidden) == -1) return;
        }
        const __m256i u0 = _mm256_set1_epi32(static_cast<int32_t>(u)), v0 = _mm256_set1_epi32(static_cast<int32_t>(v));
        // The indices go through memory as whole words and are read back one by one: taking them
        // out of the registers, or reading 16-bit halves of the stored words, measured half again
        // as slow.
        alignas(32) uint32_t at[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), texelIndices(_mm256_add_epi32(u0, r.uA), _mm256_add_epi32(v0, r.vA)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at + 8), texelIndices(_mm256_add_epi32(u0, r.uB), _mm256_add_epi32(v0, r.vB)));
        asm("" : "+m"(at));  // read back from memory, not moved out of the registers
        const uint16_t* texels = s.texels;
        // at[0..3] and at[8..11] are pixels 0..7, at[4..7] and at[12..15] pixels 8..15.
        __m128i low = _mm_cvtsi32_si128(texels[at[0]]), high = _mm_cvtsi32_si128(texels[at[4]]);
        low = _mm_insert_epi16(low, texels[at[1]], 1), high = _mm_insert_epi16(high, texels[at[5]], 1);
        low = _mm_insert_epi16(low, texels[at[2]], 2), high = _mm_insert_epi16(high, texels[at[6]], 2);
        low = _mm_insert_epi16(low, texels[at[3]], 3), high = _mm_insert_epi16(high, texels[at[7]], 3);
        low = _mm_insert_epi16(low, texels[at[8]], 4), high = _mm_insert_epi16(high, texels[at[12]], 4);
        low = _mm_insert_epi16(low, texels[at[9]], 5), high = _mm_insert_epi16(high, texels[at[13]], 5);
        low = _mm_insert_epi16(low, texels[at[10]], 6), high = _mm_insert_epi16(high, texels[at[14]], 6);
        low = _mm_insert_epi16(low, texels[at[11]], 7), high = _mm_insert_epi16(high, texels[at[15]], 7);
        const __m256i texel = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        hidden = _mm256_or_si256(hidden, _mm256_cmpeq_epi16(texel, _mm256_setzero_si256()));
        __m256i shaded = texel;
        if constexpr (F.light == Light::Face) shaded = faceLit(s, texel);
        if constexpr (kDepth)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(depth),
                                _mm256_or_si256(_mm256_and_si256(hidden, stored), _mm256_andnot_si256(hidden, incoming)));
        __m256i* pixels = reinterpret_cast<__m256i*>(frame);
        _mm256_storeu_si256(pixels, _mm256_or_si256(_mm256_and_si256(hidden, _mm256_loadu_si256(pixels)), _mm256_andnot_si256(hidden, shaded)));
    }

    // A linearly stepped span of at least sixteen pixels in the order of the row, as
    // DitheredPerspectiveSpans::drawLinear draws it: at column first + j the coordinates
    // u + j × uStep and v + j × vStep, dither offsets j mod 8 of ditherU and ditherV (which hold
    // at least sixteen from there on), the depth z + j × zPixelStep; sixteen pixels at a time, the
    // last up to fifteen as the group of the span's last sixteen columns.
    [[gnu::target("avx2")]] static void draw(const State& s, int32_t first, int32_t end, uint32_t u, uint32_t v,
                                             uint32_t uStep, uint32_t vStep, const uint32_t* ditherU, const uint32_t* ditherV) {
        uint16_t* frame = reinterpret_cast<uint16_t*>(s.frameRow);
        uint16_t* depthRow = reinterpret_cast<uint16_t*>(s.depthRow);
        const uint32_t z = static_cast<uint32_t>(s.z.raw), zStep = static_cast<uint32_t>(s.zPixelStep.raw);
        const Ramps r = ramps(uStep, vStep, zStep, ditherU, ditherV);
        int32_t x = first;
        uint32_t j = 0;
        for (; x + 16 <= end; x += 16, j += 16)
            drawSixteen(s, frame + x, kDepth ? depthRow + x : nullptr, u + j * uStep, v + j * vStep, z + j * zStep, r,
                        _mm256_setzero_si256());
        const int32_t rest = end - x;
        if (rest == 0) return;
        // Column end − 16 + i takes dither offset (w − 16 + i) mod 8, that is (w + i) mod 8.
        j = static_cast<uint32_t>(end - 16 - first);
        const uint32_t o = static_cast<uint32_t>(end - first) & 7;
        const Ramps last = ramps(uStep, vStep, zStep, ditherU + o, ditherV + o);
        const __m256i kept = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(16 - rest)),
                                                _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        drawSixteen(s, frame + end - 16, kDepth ? depthRow + end - 16 : nullptr, u + j * uStep, v + j * vStep, z + j * zStep,
                    last, kept);
    }
};

}  // namespace kx

#undef KX_WIDE
