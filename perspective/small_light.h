// The Gouraud light of eight texels of the 16 × 16 perspective members: each 5-bit component
// looked up in its LightTable sub-table at a row of its own per lane.
//
// Along eight pixels the rows of a channel mostly take one value, or two adjacent ones (a level
// crossing a row, or the green dither byte lifting some lanes by one). Where every channel's rows
// lie within min … min + 1, both rows are looked up by byte shuffles and each lane takes its own;
// otherwise, and on processors without the shuffle or on the portable lanes, each entry is fetched
// lane by lane.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "rasterizers/dithered_perspective_light.h"
#include "rasterizers/packed_lanes.h"
#include "rasterizers/packed_lanes_avx2.h"

namespace kx {

// The three 32-row sub-tables of red, green and blue, 1024 bytes each.
inline constexpr uint32_t kLightSubTableBytes = 1024;

// Lane k = base[index lane k], for a table of bytes.
template <class L, int... K>
[[gnu::always_inline]] inline typename L::Vec gatherLightBytes(std::integer_sequence<int, K...>, const uint8_t* base,
                                                               typename L::Vec index) {
    alignas(16) uint16_t i[8];
    L::storeTwo(i, index);
    typename L::Vec r = L::zero();
    ((r = L::template insert<K>(r, base[i[K]])), ...);
    return r;
}

// The lit pixel of each lane, one lookup per lane and channel: rows 0..31 and components 0..31.
template <class L>
[[gnu::always_inline]] inline typename L::Vec gouraudLitGathered(const uint8_t* table, typename L::Vec redRow,
                                                                 typename L::Vec greenRow, typename L::Vec blueRow,
                                                                 typename L::Vec red, typename L::Vec green,
                                                                 typename L::Vec blue) {
    const auto seq = std::make_integer_sequence<int, 8>{};
    const auto r = gatherLightBytes<L>(seq, table, L::or_(L::template sll<5>(redRow), red));
    const auto g = gatherLightBytes<L>(seq, table + kLightSubTableBytes, L::or_(L::template sll<5>(greenRow), green));
    const auto b = gatherLightBytes<L>(seq, table + 2 * kLightSubTableBytes, L::or_(L::template sll<5>(blueRow), blue));
    return L::or_(L::or_(L::template sll<11>(r), L::template sll<6>(g)), b);
}

// Every byte of each eight-byte half replaced by the least byte of that half.
[[gnu::always_inline]] inline __m128i halfMinima(__m128i v) {
    v = _mm_min_epu8(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_min_epu8(v, _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_min_epu8(v, _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8)));
}

// The byte shuffle of each form: the SSE2 form's written out (its build targets SSE2; reached only
// where hostShufflesBytes), the AVX2 form's an instruction of its target, encoded as the rest of
// its code is.
struct ShuffleBySse2 {
    [[gnu::always_inline]] static __m128i rowEntries(const uint8_t* row, __m128i index) {
        return kx::rowEntries(row, index);
    }
};
struct ShuffleByAvx2 {
    [[gnu::target("avx2")]] static inline __m128i rowEntries(const uint8_t* row, __m128i index) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16));
        return _mm_or_si128(_mm_shuffle_epi8(first, _mm_adds_epu8(index, _mm_set1_epi8(0x70))),
                            _mm_shuffle_epi8(second, _mm_sub_epi8(index, _mm_set1_epi8(16))));
    }
};

// Eight texels through the face light's LightTable rows, as faceLitTexel does one (faceLitLanes
// with the shuffle of form S).
template <class S>
[[gnu::always_inline]] inline __m128i faceLitLanesBy(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                                                     __m128i texel) {
    const __m128i mask = _mm_set1_epi16(31);
    const __m128i redGreen = _mm_packus_epi16(_mm_srli_epi16(texel, 11), _mm_and_si128(_mm_srli_epi16(texel, 6), mask));
    const __m128i blues = _mm_and_si128(texel, mask);
    const __m128i zero = _mm_setzero_si128();
    const __m128i litRed = _mm_unpacklo_epi8(zero, S::rowEntries(red, redGreen));  // entry << 8
    const __m128i litGreen = _mm_unpackhi_epi8(S::rowEntries(green, redGreen), zero);
    const __m128i litBlue = _mm_unpacklo_epi8(S::rowEntries(blue, _mm_packus_epi16(blues, blues)), zero);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(litRed, 3), _mm_slli_epi16(litGreen, 6)), litBlue);
}

// Entries component[j] of row least (where above[j] is 0) or row least + 1 (where it is 0xFF) of a
// sub-table. Row 31 has no row above it in its sub-table, and no lane asks for one there.
template <class S = ShuffleBySse2>
[[gnu::always_inline]] inline __m128i twoRowEntries(const uint8_t* subTable, uint32_t least, __m128i above,
                                                    __m128i component) {
    const uint8_t* row = subTable + 32 * least;
    const __m128i lower = S::rowEntries(row, component);
    const __m128i upper = S::rowEntries(least < 31 ? row + 32 : row, component);
    return _mm_xor_si128(lower, _mm_and_si128(above, _mm_xor_si128(lower, upper)));
}

// The lit pixels of eight lanes by shuffles, when the rows of each channel over the lanes lie
// within two adjacent values; false (lit untouched) otherwise. Needs hostShufflesBytes (S the
// SSE2 form's shuffle) or AVX2 (S the AVX2 form's).
template <class S = ShuffleBySse2>
[[gnu::always_inline]] inline bool gouraudLitShuffled(const uint8_t* table, __m128i redRow, __m128i greenRow,
                                                      __m128i blueRow, __m128i red, __m128i green, __m128i blue,
                                                      __m128i& lit) {
    // Bytes 0..7 red, 8..15 green; the blue ones twice.
    const __m128i redGreenRows = _mm_packus_epi16(redRow, greenRow), blueRows = _mm_packus_epi16(blueRow, blueRow);
    const __m128i redGreenLeast = halfMinima(redGreenRows), blueLeast = halfMinima(blueRows);
    const __m128i redGreenAbove = _mm_sub_epi8(redGreenRows, redGreenLeast),
                  blueAbove = _mm_sub_epi8(blueRows, blueLeast);
    const __m128i one = _mm_set1_epi8(1);
    if (_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_max_epu8(redGreenAbove, blueAbove), one)) != 0) return false;

    const uint32_t redLeast = static_cast<uint32_t>(_mm_cvtsi128_si32(redGreenLeast)) & 0xFF;
    const uint32_t greenLeast = static_cast<uint32_t>(_mm_extract_epi16(redGreenLeast, 4)) & 0xFF;
    const uint32_t blueRowLeast = static_cast<uint32_t>(_mm_cvtsi128_si32(blueLeast)) & 0xFF;
    const __m128i zero = _mm_setzero_si128();
    const __m128i redGreen = _mm_packus_epi16(red, green), blues = _mm_packus_epi16(blue, blue);
    const __m128i redGreenMask = _mm_sub_epi8(zero, redGreenAbove), blueMask = _mm_sub_epi8(zero, blueAbove);
    const __m128i r = twoRowEntries<S>(table, redLeast, redGreenMask, redGreen);
    const __m128i g = twoRowEntries<S>(table + kLightSubTableBytes, greenLeast, redGreenMask, redGreen);
    const __m128i b = twoRowEntries<S>(table + 2 * kLightSubTableBytes, blueRowLeast, blueMask, blues);
    const __m128i litRed = _mm_unpacklo_epi8(zero, r);  // entry << 8
    const __m128i litGreen = _mm_unpackhi_epi8(g, zero);
    const __m128i litBlue = _mm_unpacklo_epi8(b, zero);
    lit = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(litRed, 3), _mm_slli_epi16(litGreen, 6)), litBlue);
    return true;
}

// The lit pixels of eight lanes: by shuffles where the processor has them and the rows allow,
// else lane by lane. Sse2Vex: the eight lanes of the AVX2 form, whose processor has them.
template <class L>
[[gnu::always_inline]] inline typename L::Vec gouraudLitLanes(const uint8_t* table, typename L::Vec redRow,
                                                              typename L::Vec greenRow, typename L::Vec blueRow,
                                                              typename L::Vec red, typename L::Vec green,
                                                              typename L::Vec blue) {
    if constexpr (std::is_same_v<L, lanes::Sse2>) {
        __m128i lit;
        if (hostShufflesBytes && gouraudLitShuffled(table, redRow, greenRow, blueRow, red, green, blue, lit))
            return lit;
    } else if constexpr (std::is_same_v<L, lanes::Sse2Vex>) {
        __m128i lit;
        if (gouraudLitShuffled<ShuffleByAvx2>(table, redRow, greenRow, blueRow, red, green, blue, lit)) return lit;
    }
    return gouraudLitGathered<L>(table, redRow, greenRow, blueRow, red, green, blue);
}

}  // namespace kx
