// The face light of eight texels at once: each 5-bit component looked up in its 32-byte LightTable
// row by byte shuffles. The device requires only SSE2; the shuffle (SSSE3) is written out here
// and reached only on processors that report it, the others keep the lane-by-lane lookups.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "entry/cpu_features.h"

namespace kx {

// Whether this processor shuffles bytes (SSSE3), asked once.
inline const bool hostShufflesBytes = hostSupportsSsse3();

// Byte j of the result is table byte (control byte j & 15), or 0 where control bit 7 is set.
// kVex: in the AVX2 forms, encoded as their other vector instructions are.
template <bool kVex = false>
[[gnu::always_inline]] inline __m128i shuffleBytes(__m128i table, __m128i control) {
    if constexpr (kVex) asm("vpshufb %2, %1, %0" : "=x"(table) : "x"(table), "x"(control));
    else asm("pshufb %1, %0" : "+x"(table) : "x"(control));
    return table;
}

// Entries index[j] (0..31) of a 32-byte row: the first half under indices 0..15 (moved to
// 0x70..0x7F, the others past 0x80), the second under 16..31 (moved to 0..15, the others wrap past
// 0xF0).
template <bool kVex = false>
[[gnu::always_inline]] inline __m128i rowEntries(const uint8_t* row, __m128i index) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16));
    return _mm_or_si128(shuffleBytes<kVex>(first, _mm_adds_epu8(index, _mm_set1_epi8(0x70))),
                        shuffleBytes<kVex>(second, _mm_sub_epi8(index, _mm_set1_epi8(16))));
}

// Eight texels through the LightTable rows of red, green and blue, as faceLitTexel does one.
template <bool kVex = false>
[[gnu::always_inline]] inline __m128i faceLitLanes(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                                                   __m128i texel) {
    const __m128i mask = _mm_set1_epi16(31);
    // Bytes 0..7 the red components, 8..15 the green ones; the blue ones twice.
    const __m128i redGreen = _mm_packus_epi16(_mm_srli_epi16(texel, 11), _mm_and_si128(_mm_srli_epi16(texel, 6), mask));
    const __m128i blues = _mm_and_si128(texel, mask);
    const __m128i zero = _mm_setzero_si128();
    const __m128i litRed = _mm_unpacklo_epi8(zero, rowEntries<kVex>(red, redGreen));        // entry << 8
    const __m128i litGreen = _mm_unpackhi_epi8(rowEntries<kVex>(green, redGreen), zero);
    const __m128i litBlue = _mm_unpacklo_epi8(rowEntries<kVex>(blue, _mm_packus_epi16(blues, blues)), zero);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(litRed, 3), _mm_slli_epi16(litGreen, 6)), litBlue);
}

}  // namespace kx
