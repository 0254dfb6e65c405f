// The span routine of the dithered perspective members. Per row both edges are stepped and divided
// out, which gives exact texture coordinates at the two ends of the span; the span is then drawn
// from its nearer end toward its farther one, stepping the coordinates linearly where q hardly
// changes and by exact rational increments (second-order forward differences through the LogTable
// and ExpTable) where it does.
//
// The running coordinates keep the texel position in their upper 16 bits with 9 fraction bits:
//
//   bit 31       25 24          16 15                0
//      [ texel 0..127 | fraction     | below the sample ]     (16 × 16 texels: bits 25..28)
#pragma once

#include <emmintrin.h>

#include <utility>

#include "rasterizers/affine_scalar_spans.h"
#include "rasterizers/dithered_perspective_avx2.h"
#include "rasterizers/dithered_perspective_light.h"
#include "rasterizers/dithered_perspective_setup.h"

namespace kx {

// The values at one end of a span.
struct SpanEnd {
    int32_t u, v, q;
};

// ---- sampling ----------------------------------------------------------------------------------

// Dither byte b moves the u sample by (b XOR 0xAA) and the v sample by b, both as signed bytes in
// 1/512 texel.
constexpr int32_t perspectiveDitherU(uint8_t b) { return static_cast<int8_t>(b ^ 0xAA); }
constexpr int32_t perspectiveDitherV(uint8_t b) { return static_cast<int8_t>(b); }

template <TextureSize T>
constexpr uint32_t perspectiveTexelIndex(uint32_t u, uint32_t v, uint8_t b) {
    constexpr uint32_t mask = T == TextureSize::Texels16 ? 15 : 127;
    const uint32_t column = (((u >> 16) + static_cast<uint32_t>(perspectiveDitherU(b))) >> 9) & mask;
    const uint32_t row = (((v >> 16) + static_cast<uint32_t>(perspectiveDitherV(b))) >> 9) & mask;
    return row * (mask + 1) + column;
}
static_assert(perspectiveTexelIndex<TextureSize::Texels128>(0x0A000000 | 1u << 24, 0x12000000 | 1u << 24, 0xAA) ==
              9 * 128 + 5);  // texel (5.5, 9.5), v moved 86/512 texel up
static_assert(perspectiveTexelIndex<TextureSize::Texels128>(0, 0, 0xAA + 1) == 127 * 128 + 0);

// ---- stepping ----------------------------------------------------------------------------------

// A coordinate of 16.16 (1.0 = one repeat) as a running coordinate: its low 16 bits moved up, so
// that whole repeats fall away.
constexpr uint32_t runningCoordinate(int32_t c) { return static_cast<uint32_t>(c) << 16; }

// Linear step over w pixels: ((end − start) × 256 / w, truncated) × 256. The difference is taken
// in 64 bits, so that a span crossing more than 128 repeats still wraps like the texture.
constexpr uint32_t linearStep(int32_t start, int32_t end, int32_t w) {
    const int64_t difference = (int64_t(end) - start) * 256;
    // The common span, less than 2^23 apart, divides in 32 bits (the same quotient).
    if (difference >= INT32_MIN && difference <= INT32_MAX) return static_cast<uint32_t>(static_cast<int32_t>(difference) / w) * 256u;
    return static_cast<uint32_t>(difference / w) * 256u;
}

// Whether a span steps linearly: q grows toward its end, or both ends agree in q bits 22..31.
constexpr bool stepsLinearly(int32_t qStart, int32_t qEnd) {
    return qEnd > qStart || (static_cast<uint32_t>(qStart) >> 22) == (static_cast<uint32_t>(qEnd) >> 22);
}

// ExpTable entry j, about 2^24 × 2^(−j/256). Increments below 2^-7 (past the written part of the
// table) are 0, as the table's last written entries are; larger ones than the table holds take its
// first entry. Only extreme spans reach either end.
inline int32_t expEntry(int32_t j) {
    if (j > 7935) return 0;
    return raster.ExpTable[std::max(j, -8192)];
}

// Exact rational stepping: P is (n·q at pixel k) × (n·q at pixel k + 1), kept normalised with its
// leading bit in bit 31, and K / P is the change of a coordinate from one pixel to the next.
struct RationalStepper {
    uint32_t p, firstDifference, secondDifference;
    int32_t a;                    // LogTable of the previous P
    int32_t baseU, baseV;         // ExpTable index of K / P, less a
    bool negativeU, negativeV;

    static int32_t exponent(float f) { return floatExponent(std::bit_cast<uint32_t>(f)); }
    static uint32_t mantissa8(float f) { return floatMantissa(std::bit_cast<uint32_t>(f)) << 8; }
    // A difference in P's scale: its mantissa shifted by its distance below P's exponent.
    static uint32_t aligned(float f, int32_t e) {
        const int32_t below = std::max(e - exponent(f), 0);
        return below > 31 ? 0 : mantissa8(f) >> below;
    }
    static int32_t logOf(float k) {
        const uint32_t bits = std::bit_cast<uint32_t>(k);
        return 256 * floatExponent(bits) + raster.LogTable[256 + ((bits >> 15) & 0xFF)];
    }

    // K of one coordinate difference (a zero difference counts as 1).
    static float numerator(int64_t difference, int32_t n, int32_t qStart, int32_t qEnd) {
        const float magnitude = static_cast<float>(difference == 0 ? 1 : std::abs(difference));
        return magnitude * static_cast<float>(n) * static_cast<float>(qStart) * static_cast<float>(qEnd);
    }

    RationalStepper(const SpanEnd& start, const SpanEnd& end, int32_t n) {
        const float d = static_cast<float>(start.q - end.q);
        const float nq = static_cast<float>(n) * static_cast<float>(start.q);
        const float p0 = nq * (nq - d);
        const float d1 = 2.0f * d * nq - 2.0f * d * d;
        const float d2 = 2.0f * d * d;
        // K = |u(end) − u(start)| × n × q(start) × q(end), multiplied in the order written:
        // ((|Δu| × n) × q(start)) × q(end), each product rounded to single precision.
        const int64_t du = int64_t(end.u) - start.u, dv = int64_t(end.v) - start.v;
        const float ku = numerator(du, n, start.q, end.q), kv = numerator(dv, n, start.q, end.q);
        const int32_t e = exponent(p0);
        p = mantissa8(p0);
        firstDifference = aligned(d1, e);
        secondDifference = aligned(d2, e);
        baseU = 2048 - logOf(ku) + 256 * e;
        baseV = 2048 - logOf(kv) + 256 * e;
        negativeU = du < 0;
        negativeV = dv < 0;
        a = raster.LogTable[p >> 23];
    }

    // Advances the coordinates to the next position, before a pixel is fetched.
    void advance(uint32_t& u, uint32_t& v) {
        p -= firstDifference;
        const uint32_t du = static_cast<uint32_t>(expEntry(baseU + a)), dv = static_cast<uint32_t>(expEntry(baseV + a));
        u = negativeU ? u - du : u + du;
        v = negativeV ? v - dv : v + dv;
        if (static_cast<int32_t>(p) >= 0) {  // the leading bit is lost
            p <<= 1;
            firstDifference <<= 1;
            secondDifference <<= 1;
            baseU -= 256;
            baseV -= 256;
        }
    }
    // After the pixel.
    void next() {
        firstDifference -= secondDifference;
        a = raster.LogTable[p >> 23];
    }
};

// ---- the span routine --------------------------------------------------------------------------

template <MemberFeatures F, DitherLanes W>
struct DitheredPerspectiveSpans {
    using State = DitheredPerspectiveState;
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kDither = true;

    static void stepAccumulators(State& s) {
        stepEdge(s.left);
        stepEdge(s.right);
    }

    // One pixel at column x with running coordinates (u, v) and dither word d.
    static void drawPixel(State& s, int32_t x, uint32_t u, uint32_t v, uint32_t d, Fixed z) {
        uint16_t incoming = 0;
        if constexpr (kDepth) {
            incoming = highBits(z);
            if (!depthPasses<F.depth>(incoming, reinterpret_cast<uint16_t*>(s.depthRow)[x])) return;
        }
        const uint16_t texel = s.texels[perspectiveTexelIndex<F.texture>(u, v, static_cast<uint8_t>(d))];
        if (texel == 0) return;
        uint16_t* pixel = reinterpret_cast<uint16_t*>(s.frameRow) + x;
        if constexpr (F.light == Light::Face) *pixel = faceLitTexel(s, texel);
        else *pixel = texel;
        if constexpr (kDepth) reinterpret_cast<uint16_t*>(s.depthRow)[x] = incoming;
    }

    // The plain form, kept as the reference of drawSpan.
    static void drawSpanReference(State& s, int32_t first, int32_t end) {
        const int32_t w = end - first;
        const SpanEnd left{s.left.u, s.left.v, s.left.q}, right{s.right.u, s.right.v, s.right.q};
        const bool backward = s.rightToLeft != 0;
        const SpanEnd& from = backward ? right : left;
        const SpanEnd& to = backward ? left : right;
        int32_t x = backward ? end - 1 : first;
        const int32_t dx = backward ? -1 : 1;
        uint32_t d = backward ? raster.columnDitherAltBase[end & 7] ^ (s.ditherRow & 0xFF) : firstPixelDither(s, first);
        // Depth at column x is z + (x − first) × zPixelStep in either direction.
        Fixed z{}, zStep{};
        if constexpr (kDepth) {
            z = fromRaw(wrapAdd(s.z.raw, wrapMul(x - first, s.zPixelStep.raw)));
            zStep = fromRaw(backward ? wrapSub(0, s.zPixelStep.raw) : s.zPixelStep.raw);
        }
        uint32_t u = runningCoordinate(from.u), v = runningCoordinate(from.v);

        if (stepsLinearly(from.q, to.q)) {
            const uint32_t uStep = linearStep(from.u, to.u, w), vStep = linearStep(from.v, to.v, w);
            for (int32_t k = 0; k < w; ++k, x += dx) {
                drawPixel(s, x, u, v, d, z);
                u += uStep, v += vStep;
                d = nextPixelDither(d);
                if constexpr (kDepth) z += zStep;
            }
            return;
        }
        // Pixel k samples the coordinates of position k + 1: the last one samples the far end.
        RationalStepper stepper(from, to, w);
        for (int32_t k = 0; k < w; ++k, x += dx) {
            stepper.advance(u, v);
            drawPixel(s, x, u, v, d, z);
            d = nextPixelDither(d);
            if constexpr (kDepth) z += zStep;
            stepper.next();
        }
    }

    // ---- the fast form: equal pixel for pixel to drawSpanReference ----

    // The dither bytes of a span repeat every eight pixels (see RowDither). Each is kept as its
    // offsets moved up into the running coordinates' texel bits: (c >> 16) + offset taken in 16
    // bits, which is all the texel index reads of it, is (c + (offset << 16)) >> 16. The eight
    // are stored three times, so that sixteen from any start k are u[k & 7 ..].
    struct SpanDither {
        alignas(16) uint32_t u[24];
        alignas(16) uint32_t v[24];
    };
    // Over the bits, stepping d ^= d >> 6 k times gives the XOR of d >> 6j over the j for which
    // the binomial (k j) is odd: words 0..3 are d, d ^ d >> 6, d ^ d >> 12 and the XOR of all four
    // shifts, and words 4..7 those four w each XORed with w >> 24.
    static SpanDither spanDither(uint32_t d) {
        const __m128i word = _mm_set1_epi32(static_cast<int32_t>(d));
        const __m128i low = _mm_xor_si128(
            _mm_xor_si128(word, _mm_and_si128(_mm_srli_epi32(word, 6), _mm_setr_epi32(0, -1, 0, -1))),
            _mm_xor_si128(_mm_and_si128(_mm_srli_epi32(word, 12), _mm_setr_epi32(0, 0, -1, -1)),
                          _mm_and_si128(_mm_srli_epi32(word, 18), _mm_setr_epi32(0, 0, 0, -1))));
        const __m128i high = _mm_xor_si128(low, _mm_srli_epi32(low, 24));
        // The low byte as a signed byte moved up by 16: u takes it XOR 0xAA.
        auto moved = [](__m128i w) { return _mm_srai_epi32(_mm_slli_epi32(w, 24), 8); };
        const __m128i flip = _mm_set1_epi32(0xAA);
        SpanDither out;
        __m128i* u = reinterpret_cast<__m128i*>(out.u);
        __m128i* v = reinterpret_cast<__m128i*>(out.v);
        u[0] = u[2] = u[4] = moved(_mm_xor_si128(low, flip));
        u[1] = u[3] = u[5] = moved(_mm_xor_si128(high, flip));
        v[0] = v[2] = v[4] = moved(low);
        v[1] = v[3] = v[5] = moved(high);
        return out;
    }

    // The texel under running coordinates already moved by their dither offsets.
    static uint32_t movedTexelIndex(uint32_t u, uint32_t v) {
        if constexpr (F.texture == TextureSize::Texels16) return ((v >> 21) & 0xF0) | ((u >> 25) & 15);
        else return ((v >> 25) << 7) | (u >> 25);
    }

    // One pixel from its texel index. (Writing a transparent texel's pixel back unchanged instead
    // of branching measured faster on the benchmark's weave but slower on the demo's courtyard.)
    static void drawTexel(const State& s, uint16_t* pixel, uint16_t* depth, uint32_t index, Fixed z) {
        uint16_t incoming = 0;
        if constexpr (kDepth) {
            incoming = highBits(z);
            if (!depthPasses<F.depth>(incoming, *depth)) return;
        }
        const uint16_t texel = s.texels[index];
        if (texel == 0) return;
        if constexpr (F.light == Light::Face) *pixel = faceLitTexel(s, texel);
        else *pixel = texel;
        if constexpr (kDepth) *depth = incoming;
    }

    // Whether every ExpTable index of the span stays inside the written table while the stepper's
    // bases do not fall below the table's first entry: then no index needs clamping. The bases
    // only fall (256 at a normalisation), and a LogTable entry lies in 0..255.
    static bool tableCovers(const RationalStepper& r) {
        return std::min(r.baseU, r.baseV) >= -8192 && std::max(r.baseU, r.baseV) <= 7935 - 255;
    }

    // Lanes start + (lane + j) × step, j = 0..3, modulo 2^32 (the low halves of unsigned products).
    static __m128i lineLanes(uint32_t start, uint32_t step, int32_t lane) {
        const __m128i lanes = _mm_add_epi32(_mm_set1_epi32(lane), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i steps = _mm_set1_epi32(static_cast<int32_t>(step));
        const __m128i even = _mm_mul_epu32(lanes, steps), odd = _mm_mul_epu32(_mm_srli_epi64(lanes, 32), steps);
        const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
        return _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(start)), product);
    }

    // How the face light of eight texels is looked up: lane by lane, or by byte shuffles.
    enum class Lookup : uint8_t { Lanes, Shuffles };

    template <Lookup L, int... K>
    [[gnu::always_inline]] static void gather(std::integer_sequence<int, K...>, const State& s, __m128i index,
                                              __m128i& texel, __m128i& shaded) {
        const uint16_t* texels = s.texels;
        texel = _mm_setzero_si128();
        ((texel = _mm_insert_epi16(texel, texels[_mm_extract_epi16(index, K)], K)), ...);
        if constexpr (F.light == Light::Face && L == Lookup::Shuffles) {
            shaded = faceLitLanes<W == DitherLanes::Avx2>(s.lightRowR, s.lightRowG, s.lightRowB, texel);
        } else if constexpr (F.light == Light::Face) {
            shaded = _mm_setzero_si128();
            ((shaded = _mm_insert_epi16(shaded, faceLitTexel(s, static_cast<uint16_t>(_mm_extract_epi16(texel, K))), K)), ...);
        } else {
            shaded = texel;
        }
    }

    // The lanes whose incoming depth fails against the stored one, FFFF each: a saturating
    // difference is zero exactly where its left side does not exceed its right one.
    static __m128i depthHidden(__m128i incoming, __m128i stored) {
        const __m128i zero = _mm_setzero_si128();
        if constexpr (F.depth == Depth::PassGreaterOrEqual)
            return _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(stored, incoming), zero), _mm_set1_epi16(-1));
        else return _mm_cmpeq_epi16(_mm_subs_epu16(incoming, stored), zero);
    }

    // Eight pixels from their texel indices and depths (32-bit, lanes 0..3 and 4..7), SSE2; the
    // texels are read lane by lane. The lanes in `kept` (FFFF each) keep their pixel and depth.
    template <Lookup L>
    [[gnu::always_inline]] static void drawEight(const State& s, uint16_t* frame, uint16_t* depthRow, __m128i index,
                                                 __m128i zLow, __m128i zHigh, __m128i kept = _mm_setzero_si128()) {
        const __m128i zero = _mm_setzero_si128();
        __m128i hidden = kept, incoming = zero, stored = zero;
        if constexpr (kDepth) {
            incoming = _mm_packs_epi32(_mm_srai_epi32(zLow, 16), _mm_srai_epi32(zHigh, 16));
            stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthRow));
            // Eight pixels behind what is drawn read no texel.
            hidden = _mm_or_si128(hidden, depthHidden(incoming, stored));
            if (_mm_movemask_epi8(hidden) == 0xFFFF) return;
        }
        __m128i texel, shaded;
        gather<L>(std::make_integer_sequence<int, 8>{}, s, index, texel, shaded);
        hidden = _mm_or_si128(hidden, _mm_cmpeq_epi16(texel, zero));
        if constexpr (kDepth)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(depthRow),
                             _mm_or_si128(_mm_and_si128(hidden, stored), _mm_andnot_si128(hidden, incoming)));
        __m128i* pixels = reinterpret_cast<__m128i*>(frame);
        _mm_storeu_si128(pixels, _mm_or_si128(_mm_and_si128(hidden, _mm_loadu_si128(pixels)), _mm_andnot_si128(hidden, shaded)));
    }

    // Texel indices of eight lanes of running coordinates already moved by their dither offsets.
    static __m128i movedTexelIndices(__m128i uLow, __m128i uHigh, __m128i vLow, __m128i vHigh) {
        const __m128i row = _mm_packs_epi32(_mm_srli_epi32(vLow, 25), _mm_srli_epi32(vHigh, 25));
        const __m128i column = _mm_packs_epi32(_mm_srli_epi32(uLow, 25), _mm_srli_epi32(uHigh, 25));
        if constexpr (F.texture == TextureSize::Texels16) {
            const __m128i fifteen = _mm_set1_epi16(15);
            return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(row, fifteen), 4), _mm_and_si128(column, fifteen));
        } else {
            return _mm_or_si128(_mm_slli_epi16(row, 7), column);
        }
    }

    static __m128i loadLanes(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

    // FFFF in lanes 0 .. n − 1.
    static __m128i lanesBelow(int32_t n) { return _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(static_cast<int16_t>(n))); }
    // FFFF in lanes n .. 7.
    static __m128i lanesFrom(int32_t n) { return _mm_cmpgt_epi16(_mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8), _mm_set1_epi16(static_cast<int16_t>(n))); }

    // Lanes k × step for k = 0 .. 3 and 4 .. 7, modulo 2^32.
    struct Ramp {
        __m128i low, high;
    };
    static Ramp ramp(uint32_t step) {
        const __m128i low = lineLanes(0, step, 0);
        return {low, _mm_add_epi32(low, _mm_set1_epi32(static_cast<int32_t>(step * 4)))};
    }
    static __m128i splat(uint32_t x) { return _mm_set1_epi32(static_cast<int32_t>(x)); }

    // A linearly stepped span in the order of the row: at column first + j the coordinates
    // u + j × uStep and v + j × vStep, dither byte j mod 8 of `dither`, and the depth
    // z + j × zPixelStep; eight pixels at a time, the last up to seven as the group of the last
    // eight columns, or one by one in a span of fewer than eight.
    template <Lookup L>
    static void drawLinear(const State& s, int32_t first, int32_t end, uint32_t u, uint32_t v, uint32_t uStep,
                           uint32_t vStep, const uint32_t* ditherU, const uint32_t* ditherV) {
        uint16_t* frame = reinterpret_cast<uint16_t*>(s.frameRow);
        uint16_t* depthRow = reinterpret_cast<uint16_t*>(s.depthRow);
        const uint32_t z = static_cast<uint32_t>(s.z.raw), zStep = static_cast<uint32_t>(s.zPixelStep.raw);
        if (end - first < 8) {
            for (uint32_t j = 0; first < end; ++first, ++j) {
                drawTexel(s, frame + first, kDepth ? depthRow + first : nullptr,
                          movedTexelIndex(u + j * uStep + ditherU[j], v + j * vStep + ditherV[j]), fromRaw(static_cast<int32_t>(z + j * zStep)));
            }
            return;
        }
        // Each group's lanes are its first pixel's values plus a ramp made once per span, the
        // dither offsets ridden in the coordinates' ramps; the first pixel's values are numbers,
        // which leaves the few vector registers to the pixels.
        const Ramp ru = ramp(uStep), rv = ramp(vStep);
        const Ramp rampU{_mm_add_epi32(ru.low, loadLanes(ditherU)), _mm_add_epi32(ru.high, loadLanes(ditherU + 4))};
        const Ramp rampV{_mm_add_epi32(rv.low, loadLanes(ditherV)), _mm_add_epi32(rv.high, loadLanes(ditherV + 4))};
        const Ramp rampZ = kDepth ? ramp(zStep) : Ramp{};
        auto group = [&](int32_t x, uint32_t j, const Ramp& du, const Ramp& dv, __m128i kept) __attribute__((always_inline)) {
            const __m128i u0 = splat(u + j * uStep), v0 = splat(v + j * vStep);
            const __m128i z0 = splat(z + j * zStep);
            drawEight<L>(s, frame + x, kDepth ? depthRow + x : nullptr,
                         movedTexelIndices(_mm_add_epi32(u0, du.low), _mm_add_epi32(u0, du.high), _mm_add_epi32(v0, dv.low),
                                           _mm_add_epi32(v0, dv.high)),
                         kDepth ? _mm_add_epi32(z0, rampZ.low) : __m128i{}, kDepth ? _mm_add_epi32(z0, rampZ.high) : __m128i{}, kept);
        };
        int32_t x = first;
        for (uint32_t j = 0; x + 8 <= end; x += 8, j += 8) group(x, j, rampU, rampV, _mm_setzero_si128());
        const int32_t rest = end - x;
        if (rest == 0) return;
        // The last pixels as the group of the span's last eight columns, those already drawn
        // kept: column j takes dither byte j mod 8.
        const uint32_t j = static_cast<uint32_t>(end - 8 - first);
        const Ramp lastU{_mm_add_epi32(ru.low, loadLanes(ditherU + rest)), _mm_add_epi32(ru.high, loadLanes(ditherU + rest + 4))};
        const Ramp lastV{_mm_add_epi32(rv.low, loadLanes(ditherV + rest)), _mm_add_epi32(rv.high, loadLanes(ditherV + rest + 4))};
        group(end - 8, j, lastU, lastV, lanesBelow(8 - rest));
    }

    // A linear span by the groups of this form: sixteen lanes of AVX2 from sixteen pixels on.
    template <Lookup L>
    [[gnu::always_inline]] static void drawLinearRow(const State& s, int32_t first, int32_t end, uint32_t u, uint32_t v,
                                                     uint32_t uStep, uint32_t vStep, const uint32_t* ditherU,
                                                     const uint32_t* ditherV) {
        if constexpr (W == DitherLanes::Avx2) {
            if (end - first >= 16) return WideLinearSpans<F>::draw(s, first, end, u, v, uStep, vStep, ditherU, ditherV);
        }
        drawLinear<L>(s, first, end, u, v, uStep, vStep, ditherU, ditherV);
    }

    // Eight pixels of a rationally stepped span at columns x .. x + 7 with these texel indices;
    // the depth of column x is z; the lanes in `kept` stay.
    template <Lookup L>
    [[gnu::always_inline]] static void drawGroup(const State& s, int32_t x, __m128i index, uint32_t z, const Ramp& zRamp,
                                                 __m128i kept = _mm_setzero_si128()) {
        drawEight<L>(s, reinterpret_cast<uint16_t*>(s.frameRow) + x, kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + x : nullptr,
                     index, kDepth ? _mm_add_epi32(splat(z), zRamp.low) : __m128i{}, kDepth ? _mm_add_epi32(splat(z), zRamp.high) : __m128i{},
                     kept);
    }

    // The dither offsets of a group of eight columns drawn right to left: column j takes those of
    // pixel 7 − j (all three copies, as SpanDither keeps them).
    static void reverseDither(const SpanDither& d, SpanDither& out) {
        const __m128i* u = reinterpret_cast<const __m128i*>(d.u);
        const __m128i* v = reinterpret_cast<const __m128i*>(d.v);
        __m128i* ru = reinterpret_cast<__m128i*>(out.u);
        __m128i* rv = reinterpret_cast<__m128i*>(out.v);
        ru[0] = ru[2] = ru[4] = _mm_shuffle_epi32(u[1], 0x1B);
        ru[1] = ru[3] = ru[5] = _mm_shuffle_epi32(u[0], 0x1B);
        rv[0] = rv[2] = rv[4] = _mm_shuffle_epi32(v[1], 0x1B);
        rv[1] = rv[3] = rv[5] = _mm_shuffle_epi32(v[0], 0x1B);
    }

    template <Lookup L>
    static void drawSpanWith(State& s, int32_t first, int32_t end) {
        const int32_t w = end - first;
        const SpanEnd left{s.left.u, s.left.v, s.left.q}, right{s.right.u, s.right.v, s.right.q};
        const bool backward = s.rightToLeft != 0;
        const SpanEnd& from = backward ? right : left;
        const SpanEnd& to = backward ? left : right;
        const uint32_t d0 = backward ? raster.columnDitherAltBase[end & 7] ^ (s.ditherRow & 0xFF) : firstPixelDither(s, first);
        const SpanDither dither = spanDither(d0);
        uint32_t u = runningCoordinate(from.u), v = runningCoordinate(from.v);

        if (stepsLinearly(from.q, to.q)) {
            const uint32_t uStep = linearStep(from.u, to.u, w), vStep = linearStep(from.v, to.v, w);
            if (!backward) {
                drawLinearRow<L>(s, first, end, u, v, uStep, vStep, dither.u, dither.v);
                return;
            }
            // Right to left, pixel k lies at end − 1 − k: the same lines seen from `first`, with
            // the steps negated and column j taking dither byte (last − j) mod 8, which is byte
            // j + (7 − last) mod 8 of the reversed bytes.
            const uint32_t last = static_cast<uint32_t>(w - 1);
            SpanDither reversed;
            reverseDither(dither, reversed);
            const uint32_t start = (7 - last) & 7;
            drawLinearRow<L>(s, first, end, u + last * uStep, v + last * vStep, 0u - uStep, 0u - vStep, reversed.u + start,
                             reversed.v + start);
            return;
        }
        // Pixel k samples the coordinates of position k + 1, as in drawSpanReference. The steps
        // are serial; the pixels are not: the coordinates of eight pixels are collected, then
        // their texel indices made and the eight drawn as one group of columns (a pixel is written
        // once in a span, so the order in which they are drawn does not matter). The steps of u
        // and v come from ExpTable[base + a] unclamped while tableCovers holds, and the span goes
        // on clamped from the pixel at which a normalisation takes a base below the table.
        const int32_t x0 = backward ? end - 1 : first;
        const int32_t dx = backward ? -1 : 1;
        const uint32_t zStep = static_cast<uint32_t>(s.zPixelStep.raw);
        RationalStepper r(from, to, w);
        int32_t k = 0;
        // A span of fewer than eight pixels is stepped and drawn pixel by pixel below.
        if (w >= 8 && tableCovers(r)) {
            uint32_t p = r.p, firstDifference = r.firstDifference, secondDifference = r.secondDifference;
            int32_t baseU = r.baseU, baseV = r.baseV;
            uint32_t a = static_cast<uint32_t>(r.a);
            const uint8_t* log = raster.LogTable;
            const int32_t* expU = raster.ExpTable + baseU;
            const int32_t* expV = raster.ExpTable + baseV;
            // Normalisations before the lower base falls below the table, which hands over.
            int32_t normalisationsLeft = (std::min(baseU, baseV) + 8192) / 256;
            // The coordinates are u and v at the start plus or minus the sums of their steps so
            // far. The sums are made serially, as one pair in a vector register, and kept for each
            // pixel of a group of eight in pairs[8 ..]; the signs, the start values, the dither
            // offsets and the texel indices are applied to the eight at once. pairs[0 .. 7] are
            // read for the kept lanes of a last group that overlaps the one before it.
            alignas(16) uint32_t pairs[16][2];
            for (int i = 0; i < 4; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(pairs[2 * i]), _mm_setzero_si128());
            __m128i sums = _mm_setzero_si128();
            SpanDither reversed;
            reverseDither(dither, reversed);
            // Where a normalisation hands over in the middle of a group: its pixel and the state
            // after it.
            int32_t handOver = 8;
            uint32_t keptP = 0, keptFirst = 0, keptSecond = 0;
            int32_t keptBaseU = 0, keptBaseV = 0;
            auto step = [&](int32_t j) __attribute__((always_inline)) {
                p -= firstDifference;
                sums = _mm_add_epi32(sums, _mm_unpacklo_epi32(_mm_cvtsi32_si128(expU[a]), _mm_cvtsi32_si128(expV[a])));
                if (static_cast<int32_t>(p) >= 0) [[unlikely]] {
                    p <<= 1;
                    firstDifference <<= 1;
                    secondDifference <<= 1;
                    baseU -= 256;
                    baseV -= 256;
                    if (--normalisationsLeft >= 0) {
                        expU = raster.ExpTable + baseU, expV = raster.ExpTable + baseV;
                    } else if (handOver == 8) {
                        handOver = j;
                        keptP = p, keptFirst = firstDifference, keptSecond = secondDifference;
                        keptBaseU = baseU, keptBaseV = baseV;
                    }
                }
                firstDifference -= secondDifference;
                a = log[p >> 23];
                return sums;
            };
            auto keep = [&](int32_t j, __m128i sum) { _mm_storel_epi64(reinterpret_cast<__m128i*>(pairs[8 + j]), sum); };
            // The texel indices of eight columns from the pairs of eight pixels (two in each of q0 ..
            // q3), in column order (right to left, pixel order reversed), their dither offsets
            // from du and dv on.
            auto indicesOf = [&](__m128i q0, __m128i q1, __m128i q2, __m128i q3, const uint32_t* du, const uint32_t* dv) {
                const __m128i p0 = _mm_shuffle_epi32(q0, 0xD8), p1 = _mm_shuffle_epi32(q1, 0xD8);
                const __m128i p2 = _mm_shuffle_epi32(q2, 0xD8), p3 = _mm_shuffle_epi32(q3, 0xD8);
                __m128i uLow = _mm_unpacklo_epi64(p0, p1), vLow = _mm_unpackhi_epi64(p0, p1);
                __m128i uHigh = _mm_unpacklo_epi64(p2, p3), vHigh = _mm_unpackhi_epi64(p2, p3);
                if (backward) {
                    const __m128i u4 = uLow, v4 = vLow;
                    uLow = _mm_shuffle_epi32(uHigh, 0x1B), uHigh = _mm_shuffle_epi32(u4, 0x1B);
                    vLow = _mm_shuffle_epi32(vHigh, 0x1B), vHigh = _mm_shuffle_epi32(v4, 0x1B);
                }
                const __m128i negateU = _mm_set1_epi32(r.negativeU ? -1 : 0), negateV = _mm_set1_epi32(r.negativeV ? -1 : 0);
                const __m128i u0 = _mm_set1_epi32(static_cast<int32_t>(u)), v0 = _mm_set1_epi32(static_cast<int32_t>(v));
                auto lane = [](__m128i sum, __m128i negate, __m128i start, const uint32_t* offsets) {
                    return _mm_add_epi32(_mm_add_epi32(start, _mm_sub_epi32(_mm_xor_si128(sum, negate), negate)), loadLanes(offsets));
                };
                return movedTexelIndices(lane(uLow, negateU, u0, du), lane(uHigh, negateU, u0, du + 4),
                                         lane(vLow, negateV, v0, dv), lane(vHigh, negateV, v0, dv + 4));
            };
            // The same from the pairs kept from pairs[at] on.
            auto indices = [&](int32_t at, const uint32_t* du, const uint32_t* dv) {
                const __m128i* q = reinterpret_cast<const __m128i*>(pairs[at]);
                return indicesOf(_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3), du, dv);
            };
            // The coordinates of pixel j of the group from its pair.
            auto coordinate = [&](uint32_t start, uint32_t sum, bool negative) { return negative ? start - sum : start + sum; };
            const uint32_t z0 = static_cast<uint32_t>(s.z.raw);
            const Ramp zRamp = kDepth ? ramp(zStep) : Ramp{};
            for (; k + 8 <= w; k += 8) {
                // The pairs stay in registers: two pixels' in each of q0 .. q3.
                __m128i sum = step(0);
                const __m128i q0 = _mm_unpacklo_epi64(sum, step(1));
                sum = step(2);
                const __m128i q1 = _mm_unpacklo_epi64(sum, step(3));
                sum = step(4);
                const __m128i q2 = _mm_unpacklo_epi64(sum, step(5));
                sum = step(6);
                const __m128i q3 = _mm_unpacklo_epi64(sum, step(7));
                if (handOver < 8) [[unlikely]] {
                    __m128i* q = reinterpret_cast<__m128i*>(pairs[8]);
                    _mm_store_si128(q, q0), _mm_store_si128(q + 1, q1), _mm_store_si128(q + 2, q2), _mm_store_si128(q + 3, q3);
                    break;
                }
                const int32_t column = backward ? x0 - k - 7 : x0 + k;
                drawGroup<L>(s, column, indicesOf(q0, q1, q2, q3, backward ? reversed.u : dither.u, backward ? reversed.v : dither.v),
                             z0 + static_cast<uint32_t>(column - first) * zStep, zRamp);
            }
            int32_t count = 0;
            if (handOver == 8) {
                for (; k + count < w && handOver == 8; ++count) keep(count, step(count));
                if (handOver == 8 && count > 0) {
                    // The span's last pixels: the group of its last eight columns in drawing
                    // order, those already drawn kept.
                    const int32_t column = backward ? first : end - 8;
                    drawGroup<L>(s, column,
                                 backward ? indices(count, reversed.u + 8 - count, reversed.v + 8 - count)
                                          : indices(count, dither.u + count, dither.v + count),
                                 z0 + static_cast<uint32_t>(column - first) * zStep, zRamp,
                                 backward ? lanesFrom(count) : lanesBelow(8 - count));
                    count = 0;
                    k = w;
                }
            }
            if (handOver < 8) {
                // The state as the pixel that handed over left it.
                count = handOver + 1;
                p = keptP, firstDifference = keptFirst - keptSecond, secondDifference = keptSecond;
                baseU = keptBaseU, baseV = keptBaseV;
                a = log[p >> 23];
            }
            // The pixels of a group cut short by the span's end or the hand-over, one by one.
            for (int32_t j = 0; j < count; ++j, ++k) {
                const int32_t column = x0 + k * dx;
                drawTexel(s, reinterpret_cast<uint16_t*>(s.frameRow) + column,
                          kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + column : nullptr,
                          movedTexelIndex(coordinate(u, pairs[8 + j][0], r.negativeU) + dither.u[k & 7],
                                          coordinate(v, pairs[8 + j][1], r.negativeV) + dither.v[k & 7]),
                          fromRaw(static_cast<int32_t>(z0 + static_cast<uint32_t>(column - first) * zStep)));
            }
            if (count > 0) u = coordinate(u, pairs[8 + count - 1][0], r.negativeU), v = coordinate(v, pairs[8 + count - 1][1], r.negativeV);
            r.p = p, r.firstDifference = firstDifference, r.secondDifference = secondDifference;
            r.baseU = baseU, r.baseV = baseV, r.a = static_cast<int32_t>(a);
        }
        Fixed z{}, step{};
        if constexpr (kDepth) {
            z = fromRaw(wrapAdd(s.z.raw, wrapMul(x0 + k * dx - first, s.zPixelStep.raw)));
            step = fromRaw(backward ? wrapSub(0, s.zPixelStep.raw) : s.zPixelStep.raw);
        }
        uint16_t* pixel = reinterpret_cast<uint16_t*>(s.frameRow) + x0 + k * dx;
        uint16_t* depth = kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + x0 + k * dx : nullptr;
        for (; k < w; ++k) {
            r.advance(u, v);
            drawTexel(s, pixel, depth, movedTexelIndex(u + dither.u[k & 7], v + dither.v[k & 7]), z);
            pixel += dx;
            if constexpr (kDepth) depth += dx, z += step;
            r.next();
        }
    }

    static void drawSpan(State& s, int32_t first, int32_t end) {
        // The AVX2 form shuffles bytes with the AVX2 (VEX) form of the instruction.
        if constexpr (W == DitherLanes::Avx2) return drawSpanWith<Lookup::Shuffles>(s, first, end);
        if constexpr (F.light == Light::Face) {
            if (hostShufflesBytes) return drawSpanWith<Lookup::Shuffles>(s, first, end);
        }
        drawSpanWith<Lookup::Lanes>(s, first, end);
    }

    static void span(State& s) { walkSpans<DitheredPerspectiveSpans>(s); }
};

}  // namespace kx
