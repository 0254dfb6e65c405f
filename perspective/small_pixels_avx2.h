// The per-pixel work of the 16 × 16 perspective span loops on sixteen AVX2 lanes: what
// PerspSmallPixels (small_pixels.h) does, sixteen pixels a group. The texels are gathered from
// the 256-texel texture as the aligned pairs of texels that hold them (nothing read outside it),
// the LightTable entries by byte shuffles: Gouraud light from two adjacent rows per channel and
// half group where the rows allow it (else gathered lane by lane), face light from its three rows.
// A span of sixteen or more ends with its last sixteen pixels once more (as the eight-lane groups
// do, a pixel drawn twice ends as drawn once); shorter spans go the eight-lane way on the same
// processor, and below eight pixel by pixel.
//
// The 32-bit lanes of a group come as two halves: half A holds pixels i … i + 3 and i + 8 … i + 11,
// half B pixels i + 4 … i + 7 and i + 12 … i + 15, so that packing A and B to 16-bit lanes (which
// works within each 128-bit half) gives the sixteen pixels in order.
//
// Every function here is compiled for AVX2 and reached only from the AVX2 entries of the members
// (small_members_avx2.cpp). All but `draw` are always inlined, so that no 256-bit value passes
// through a call; `draw` (pointers and integers in, nothing out) has its pixels inlined into it.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "perspective/small_light.h"
#include "perspective/small_pixels.h"
#include "rasterizers/packed_lanes_avx2.h"

#define KX_AVX2_SMALL [[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::always_inline]] inline

namespace kx {
namespace small16 {

using V16 = __m256i;

KX_AVX2_SMALL V16 splat16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }

// The registers of half A (p = regs + i) or half B (p = regs + i + 4).
KX_AVX2_SMALL V16 loadHalf(const uint32_t* p) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
}
// Bits 16-31, and 0-15, of the lanes of halves A and B, in pixel order.
KX_AVX2_SMALL V16 highHalves(V16 a, V16 b) {
    return _mm256_packs_epi32(_mm256_srai_epi32(a, 16), _mm256_srai_epi32(b, 16));
}
KX_AVX2_SMALL V16 lowHalves(V16 a, V16 b) {
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16),
                              _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16));
}
// Half A of a value running along the span: value + step × (0, 1, 2, 3, 8, 9, 10, 11), modulo 2^32.
KX_AVX2_SMALL V16 halfRamp(uint32_t value, uint32_t step) {
    return _mm256_add_epi32(
        _mm256_set1_epi32(static_cast<int32_t>(value)),
        _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(step)), _mm256_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11)));
}

// The 16 × 16 texel index of each register: (bits 25-28) + 16 × (bits 7-10).
KX_AVX2_SMALL V16 texelIndexes(V16 r) {
    return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(r, 25), _mm256_set1_epi32(0x0F)),
                           _mm256_and_si256(_mm256_srli_epi32(r, 3), _mm256_set1_epi32(0xF0)));
}
// The texels at indexes 0 … 255, each in the low half of its 32-bit lane.
KX_AVX2_SMALL V16 gatherTexels(const uint16_t* texels, V16 index) {
    const V16 pairs = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), _mm256_srli_epi32(index, 1), 4);
    const V16 shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(1)), 4);
    return _mm256_and_si256(_mm256_srlv_epi32(pairs, shift), _mm256_set1_epi32(0xFFFF));
}

// LightTable row of an 8.8 level, kept inside 0 … 31 (gouraudRow).
KX_AVX2_SMALL V16 lightRow(V16 level) {
    return _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(level, 8), _mm256_setzero_si256()), splat16(31));
}

// ---- light ---------------------------------------------------------------------------------

// Entries index[j] (0 … 31) of 32-byte rows whose first halves are `first` and second halves
// `second` (in each 128-bit half its own rows), as rowEntries does.
KX_AVX2_SMALL V16 rowEntriesOf(V16 first, V16 second, V16 index) {
    return _mm256_or_si256(_mm256_shuffle_epi8(first, _mm256_adds_epu8(index, _mm256_set1_epi8(0x70))),
                           _mm256_shuffle_epi8(second, _mm256_sub_epi8(index, _mm256_set1_epi8(16))));
}
KX_AVX2_SMALL V16 rowHalves(const uint8_t* a, const uint8_t* b) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
}
// Entries component[j] of row least or least + 1 (where above[j] is 0xFF) of a sub-table, each
// 128-bit half with its own least row (leastA: pixels 0-7, leastB: 8-15).
KX_AVX2_SMALL V16 twoRowEntries16(const uint8_t* subTable, uint32_t leastA, uint32_t leastB, V16 above, V16 component) {
    const uint8_t* a = subTable + 32 * leastA;
    const uint8_t* b = subTable + 32 * leastB;
    const V16 lower = rowEntriesOf(rowHalves(a, b), rowHalves(a + 16, b + 16), component);
    const uint8_t* a1 = leastA < 31 ? a + 32 : a;
    const uint8_t* b1 = leastB < 31 ? b + 32 : b;
    const V16 upper = rowEntriesOf(rowHalves(a1, b1), rowHalves(a1 + 16, b1 + 16), component);
    return _mm256_xor_si256(lower, _mm256_and_si256(above, _mm256_xor_si256(lower, upper)));
}
// Every byte of each eight-byte quarter replaced by the least byte of that quarter.
KX_AVX2_SMALL V16 quarterMinima(V16 v) {
    v = _mm256_min_epu8(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm256_min_epu8(
        v, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_min_epu8(v, _mm256_or_si256(_mm256_srli_epi16(v, 8), _mm256_slli_epi16(v, 8)));
}
// Bytes 16-bit-lane entries (red << 8, green, blue) of three shuffled byte vectors joined into pixels.
KX_AVX2_SMALL V16 joinLit(V16 r, V16 g, V16 b) {
    const V16 zero = _mm256_setzero_si256();
    const V16 litRed = _mm256_unpacklo_epi8(zero, r);  // entry << 8
    const V16 litGreen = _mm256_unpackhi_epi8(g, zero);
    const V16 litBlue = _mm256_unpacklo_epi8(b, zero);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(litRed, 3), _mm256_slli_epi16(litGreen, 6)), litBlue);
}

// The Gouraud-lit pixels of sixteen lanes by shuffles, where the rows of each channel over each
// eight lanes lie within two adjacent values; false (lit untouched) otherwise.
KX_AVX2_SMALL bool gouraudLitShuffled16(const uint8_t* table, V16 redRow, V16 greenRow, V16 blueRow, V16 red, V16 green,
                                        V16 blue, V16& lit) {
    // In each 128-bit half bytes 0-7 red, 8-15 green; the blue ones twice.
    const V16 redGreenRows = _mm256_packus_epi16(redRow, greenRow), blueRows = _mm256_packus_epi16(blueRow, blueRow);
    const V16 redGreenLeast = quarterMinima(redGreenRows), blueLeast = quarterMinima(blueRows);
    const V16 redGreenAbove = _mm256_sub_epi8(redGreenRows, redGreenLeast),
              blueAbove = _mm256_sub_epi8(blueRows, blueLeast);
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_max_epu8(redGreenAbove, blueAbove), _mm256_set1_epi8(1))) != 0)
        return false;
    const __m128i rgA = _mm256_castsi256_si128(redGreenLeast), rgB = _mm256_extracti128_si256(redGreenLeast, 1);
    const __m128i bA = _mm256_castsi256_si128(blueLeast), bB = _mm256_extracti128_si256(blueLeast, 1);
    const uint32_t redA = static_cast<uint32_t>(_mm_cvtsi128_si32(rgA)) & 0xFF,
                   redB = static_cast<uint32_t>(_mm_cvtsi128_si32(rgB)) & 0xFF;
    const uint32_t greenA = static_cast<uint32_t>(_mm_extract_epi16(rgA, 4)) & 0xFF,
                   greenB = static_cast<uint32_t>(_mm_extract_epi16(rgB, 4)) & 0xFF;
    const uint32_t blueA = static_cast<uint32_t>(_mm_cvtsi128_si32(bA)) & 0xFF,
                   blueB = static_cast<uint32_t>(_mm_cvtsi128_si32(bB)) & 0xFF;
    const V16 zero = _mm256_setzero_si256();
    const V16 redGreen = _mm256_packus_epi16(red, green), blues = _mm256_packus_epi16(blue, blue);
    const V16 redGreenMask = _mm256_sub_epi8(zero, redGreenAbove), blueMask = _mm256_sub_epi8(zero, blueAbove);
    const V16 r = twoRowEntries16(table, redA, redB, redGreenMask, redGreen);
    const V16 g = twoRowEntries16(table + kLightSubTableBytes, greenA, greenB, redGreenMask, redGreen);
    const V16 b = twoRowEntries16(table + 2 * kLightSubTableBytes, blueA, blueB, blueMask, blues);
    lit = joinLit(r, g, b);
    return true;
}

// base[index] for eight 16-bit indexes below 1024, in 32-bit lanes: each byte from the aligned
// four bytes that hold it (nothing read outside a 1024-byte sub-table).
KX_AVX2_SMALL V16 gatherBytes(const uint8_t* base, __m128i index) {
    const V16 i = _mm256_cvtepu16_epi32(index);
    const V16 words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), _mm256_srli_epi32(i, 2), 4);
    const V16 shift = _mm256_slli_epi32(_mm256_and_si256(i, _mm256_set1_epi32(3)), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(words, shift), _mm256_set1_epi32(0xFF));
}
KX_AVX2_SMALL V16 gatherLightBytes16(const uint8_t* subTable, V16 row, V16 component) {
    const V16 index = _mm256_or_si256(_mm256_slli_epi16(row, 5), component);
    const V16 packed = _mm256_packus_epi32(gatherBytes(subTable, _mm256_castsi256_si128(index)),
                                           gatherBytes(subTable, _mm256_extracti128_si256(index, 1)));
    return _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0));
}
// The Gouraud-lit pixels of sixteen lanes, one lookup per lane and channel.
KX_AVX2_SMALL V16 gouraudLitGathered16(const uint8_t* table, V16 redRow, V16 greenRow, V16 blueRow, V16 red, V16 green,
                                       V16 blue) {
    const V16 r = gatherLightBytes16(table, redRow, red);
    const V16 g = gatherLightBytes16(table + kLightSubTableBytes, greenRow, green);
    const V16 b = gatherLightBytes16(table + 2 * kLightSubTableBytes, blueRow, blue);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r, 11), _mm256_slli_epi16(g, 6)), b);
}
KX_AVX2_SMALL V16 gouraudLit16(const uint8_t* table, V16 redRow, V16 greenRow, V16 blueRow, V16 red, V16 green,
                               V16 blue) {
    V16 lit;
    if (gouraudLitShuffled16(table, redRow, greenRow, blueRow, red, green, blue, lit)) [[likely]]
        return lit;
    return gouraudLitGathered16(table, redRow, greenRow, blueRow, red, green, blue);
}

// The three face-light rows of a span, each half of each row in both 128-bit halves.
struct FaceRows {
    V16 red[2], green[2], blue[2];
};
KX_AVX2_SMALL V16 rowHalfTwice(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
KX_AVX2_SMALL FaceRows faceRowsOf(const SpanState& s) {
    return {{rowHalfTwice(s.lightRowR), rowHalfTwice(s.lightRowR + 16)},
            {rowHalfTwice(s.lightRowG), rowHalfTwice(s.lightRowG + 16)},
            {rowHalfTwice(s.lightRowB), rowHalfTwice(s.lightRowB + 16)}};
}
KX_AVX2_SMALL V16 faceLit16(const FaceRows& f, V16 red, V16 green, V16 blue) {
    const V16 redGreen = _mm256_packus_epi16(red, green), blues = _mm256_packus_epi16(blue, blue);
    return joinLit(rowEntriesOf(f.red[0], f.red[1], redGreen), rowEntriesOf(f.green[0], f.green[1], redGreen),
                   rowEntriesOf(f.blue[0], f.blue[1], blues));
}

}  // namespace small16

template <MemberFeatures F>
struct PerspSmallPixelsAvx2 {
    using V16 = small16::V16;
    using Narrow = PerspSmallPixels<F, lanes::Sse2Vex>;
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kGouraud = F.light == Light::Vertex;
    static constexpr bool kFace = F.light == Light::Face;
    static constexpr bool kDither = F.translucent || kGouraud;

    // The running state of sixteen lanes from pixel i of the span on: depth and the red-green
    // light word as halves A and B, the blue level and the dither bytes in pixel order.
    struct Lanes {
        V16 zA, zB, rgA, rgB, blue, dither;
    };

    KX_AVX2_SMALL static Lanes at(const SpanState& s, const uint16_t* bytes, int32_t i) {
        Lanes l{};
        if constexpr (kDepth) {
            const uint32_t step = static_cast<uint32_t>(s.zPixelStep.raw);
            l.zA = small16::halfRamp(static_cast<uint32_t>(s.z.raw) + uint32_t(i) * step, step);
            l.zB = _mm256_add_epi32(l.zA, _mm256_set1_epi32(static_cast<int32_t>(4 * step)));
        }
        if constexpr (kGouraud) {
            const uint32_t step = s.lightRGPixelStep;
            l.rgA = small16::halfRamp(s.lightRG + uint32_t(i) * step, step);
            l.rgB = _mm256_add_epi32(l.rgA, _mm256_set1_epi32(static_cast<int32_t>(4 * step)));
            const uint16_t blueStep = lowLane(s.lightFBPixelStep);
            const uint16_t blue = static_cast<uint16_t>(lowLane(s.lightFB) + uint32_t(i) * blueStep);
            l.blue = _mm256_add_epi16(
                small16::splat16(blue),
                _mm256_mullo_epi16(small16::splat16(blueStep),
                                   _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
        }
        if constexpr (kDither) l.dither = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + (i & 7)));
        return l;
    }
    // The lanes sixteen pixels on.
    KX_AVX2_SMALL static void advance(const SpanState& s, Lanes& l) {
        if constexpr (kDepth) {
            const V16 step = _mm256_set1_epi32(static_cast<int32_t>(16 * static_cast<uint32_t>(s.zPixelStep.raw)));
            l.zA = _mm256_add_epi32(l.zA, step), l.zB = _mm256_add_epi32(l.zB, step);
        }
        if constexpr (kGouraud) {
            const V16 step = _mm256_set1_epi32(static_cast<int32_t>(16 * s.lightRGPixelStep));
            l.rgA = _mm256_add_epi32(l.rgA, step), l.rgB = _mm256_add_epi32(l.rgB, step);
            l.blue =
                _mm256_add_epi16(l.blue, small16::splat16(static_cast<uint16_t>(16 * lowLane(s.lightFBPixelStep))));
        }
    }

    // FFFF where the incoming depth passes the stored one under the member's rule (unsigned).
    KX_AVX2_SMALL static V16 depthPass(V16 incoming, V16 stored) {
        if constexpr (F.depth == Depth::PassGreaterOrEqual)
            return _mm256_cmpeq_epi16(_mm256_max_epu16(incoming, stored), incoming);
        else
            return _mm256_xor_si256(_mm256_cmpeq_epi16(_mm256_max_epu16(stored, incoming), stored),
                                    _mm256_set1_epi16(-1));
    }

    KX_AVX2_SMALL static void group(const SpanState& s, const uint32_t* regs, uint16_t* pixel, uint16_t* depth,
                                    int32_t i, const Lanes& l, const small16::FaceRows& face) {
        using namespace small16;
        const V16 texel = _mm256_packus_epi32(gatherTexels(s.texels, texelIndexes(loadHalf(regs + i))),
                                              gatherTexels(s.texels, texelIndexes(loadHalf(regs + i + 4))));
        const V16 zero = _mm256_setzero_si256();
        V16 drawn = _mm256_andnot_si256(_mm256_cmpeq_epi16(texel, zero), _mm256_set1_epi16(-1));
        if constexpr (F.translucent)
            drawn = _mm256_and_si256(drawn, _mm256_cmpgt_epi16(splat16(static_cast<uint16_t>(s.opacity)), l.dither));
        V16 incoming{}, stored{};
        if constexpr (kDepth) {
            incoming = highHalves(l.zA, l.zB), stored = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(depth + i));
            drawn = _mm256_and_si256(drawn, depthPass(incoming, stored));
        }
        V16 shaded = texel;
        const V16 red = _mm256_srli_epi16(texel, 11),
                  green = _mm256_and_si256(_mm256_srli_epi16(texel, 6), splat16(31)),
                  blue = _mm256_and_si256(texel, splat16(31));
        if constexpr (kGouraud) {
            // As the eight-lane groups: red in the high lanes of rg plus the borrow of a negative
            // low lane, green the low lanes with the dither byte added (past 32512 row 31).
            const V16 low = lowHalves(l.rgA, l.rgB);
            const V16 redLevel = _mm256_add_epi16(highHalves(l.rgA, l.rgB), _mm256_srli_epi16(low, 15));
            const V16 greenRow = _mm256_blendv_epi8(lightRow(_mm256_add_epi16(low, l.dither)), splat16(31),
                                                    _mm256_cmpgt_epi16(low, splat16(32767 - 255)));
            shaded = gouraudLit16(raster.LightTable, lightRow(redLevel), greenRow, lightRow(l.blue), red, green, blue);
        } else if constexpr (kFace) {
            shaded = faceLit16(face, red, green, blue);
        }
        if constexpr (kDepth)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(depth + i), _mm256_blendv_epi8(stored, incoming, drawn));
        const V16 old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixel + i), _mm256_blendv_epi8(old, shaded, drawn));
    }

    // Pixels first … end − 1 of the current row.
    [[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten]] static void draw(const SpanState& s, const uint32_t* regs,
                                                                         int32_t first, int32_t end) {
        const int32_t count = end - first;
        if (count < 16) return Narrow::draw(s, regs, first, end);
        uint16_t* pixel = reinterpret_cast<uint16_t*>(s.frameRow) + first;
        uint16_t* depth = kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr;
        alignas(32) uint16_t bytes[24];  // the dither bytes of pixels k mod 8
        if constexpr (kDither) {
            const __m128i eight = pixelDitherBytes(firstPixelDither(s, first));
            for (int k = 0; k < 24; k += 8) _mm_store_si128(reinterpret_cast<__m128i*>(bytes + k), eight);
        }
        small16::FaceRows face{};
        if constexpr (kFace) face = small16::faceRowsOf(s);
        // Whole groups, the last one ending at the span's end (one group in the code).
        Lanes lanes = at(s, bytes, 0);
        for (int32_t i = 0;;) {
            group(s, regs, pixel, depth, i, lanes, face);
            i += 16;
            if (i >= count) break;
            if (i + 16 > count) i = count - 16, lanes = at(s, bytes, i);
            else advance(s, lanes);
        }
    }
};

}  // namespace kx

#undef KX_AVX2_SMALL
