// The two units the float perspective members compute on, behind one interface:
//
//   X87   the reference: long double on the x87 stack, run at 53-bit precision (DrawPrecision),
//         conversions by 64-bit integer stores;
//   Sse2  the fast path: SSE2 doubles, conversions by cvtsd2si / cvttsd2si.
//
// At 53-bit precision and round to nearest an x87 addition, multiplication or division gives the
// double result of the same operation, and a store to single precision rounds either the same way,
// for every value these members reach: their operands are floats and products of floats, far from
// the ends of the double exponent range (no overflow, no denormals). So the two units give the same
// bits operation for operation. Where a 32-bit conversion has no result (a quotient beyond ±2^31,
// far outside any texture coordinate a host sends), the SSE2 unit hands the value to the x87
// conversion, so that even there both agree.
//
//   Real                       the register type
//   round(x)                   x rounded to the nearest integer (ties to even)
//   roundBiased(x)             x + RoundingBias stored in single precision, low 23 bits (x87.h)
//   truncate(x)                x truncated toward zero; NaN, infinities and beyond ±2^62 give 0
//   quotients(q, uq, vq)       roundBiased of u·q × (512 / q) and v·q × (512 / q)
//   real(i)                    a whole number as a register value (exact)
//   segmentShare(w)            16 / w
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "perspective/x87.h"

namespace kx {

// 16 / width for the widths of most spans, made by the same correctly rounded division at compile
// time as the walk would make at run time: a load in place of a division at the head of every row.
inline constexpr int32_t kShareTableWidths = 1024;
struct ShareTable {
    double share[kShareTableWidths];
    constexpr ShareTable() : share{} {
        for (int32_t w = 1; w < kShareTableWidths; ++w) share[w] = 16.0 / w;
    }
};
inline constexpr ShareTable SegmentShares{};
static_assert(SegmentShares.share[3] == 16.0 / 3 && SegmentShares.share[1023] == 16.0 / 1023);

struct BiasedQuotients {
    int64_t u, v;
};

struct X87Unit {
    using Real = long double;
    static int64_t round(Real x) { return x87::roundToInteger(x); }
    static int64_t roundBiased(Real x) { return x87::roundBiased(x); }
    static int64_t truncate(Real x) { return x87::truncateToInteger(x); }
    static Real real(int64_t i) { return Real(i); }
    static Real segmentShare(int32_t width) { return 16.0L / width; }
    static BiasedQuotients quotients(Real q, Real uq, Real vq) {
        const Real k = 512.0L / q;
        return {roundBiased(uq * k), roundBiased(vq * k)};
    }
};

struct Sse2Unit {
    using Real = double;
    // cvtsi2sd where the value has 32 bits (always, but for quotients beyond any texture).
    [[gnu::always_inline]] static Real real(int64_t i) {
        if (i == int32_t(i)) [[likely]]
            return _mm_cvtsd_f64(_mm_cvtsi32_sd(_mm_setzero_pd(), int32_t(i)));
        return wideReal(i);
    }
    [[gnu::noinline, gnu::cold]] static Real wideReal(int64_t i) { return Real(i); }
    static Real segmentShare(int32_t width) {
        return width < kShareTableWidths ? SegmentShares.share[width] : 16.0 / width;
    }
    static int64_t round(Real x) {
        const int32_t r = _mm_cvtsd_si32(_mm_set_sd(x));
        if (r == INT32_MIN) [[unlikely]]
            return x87::roundToInteger(x);  // no 32-bit result (or exactly -2^31): the 64-bit store
        return r;
    }
    static int64_t truncate(Real x) {
        const int32_t r = _mm_cvttsd_si32(_mm_set_sd(x));
        if (r == INT32_MIN) [[unlikely]]
            return x87::truncateToInteger(x);
        return r;
    }
    static int64_t roundBiased(Real x) {
        if (x >= 0.0 && x < 8388607.5) {
            const __m128 stored = _mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(x + 8388608.0));
            return _mm_cvtsi128_si32(_mm_castps_si128(stored)) & 0x7FFFFF;
        }
        return round(x);
    }
    // Both quotients at once: one division, one multiplication, one biased store for the pair.
    [[gnu::always_inline]] static BiasedQuotients quotients(Real q, Real uq, Real vq) {
        const __m128d k = _mm_unpacklo_pd(_mm_div_sd(_mm_set_sd(512.0), _mm_set_sd(q)), _mm_setzero_pd());
        const __m128d k2 = _mm_unpacklo_pd(k, k);
        const __m128d x = _mm_mul_pd(_mm_set_pd(vq, uq), k2);
        const __m128d inside = _mm_and_pd(_mm_cmpge_pd(x, _mm_setzero_pd()), _mm_cmplt_pd(x, _mm_set1_pd(8388607.5)));
        if (_mm_movemask_pd(inside) == 3) [[likely]] {
            const __m128i bits = _mm_castps_si128(_mm_cvtpd_ps(_mm_add_pd(x, _mm_set1_pd(8388608.0))));
            const __m128i low = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF));
            return {_mm_cvtsi128_si32(low), _mm_cvtsi128_si32(_mm_srli_si128(low, 4))};
        }
        return outside(x);
    }
    [[gnu::noinline]] static BiasedQuotients outside(__m128d x) {
        return {roundBiased(_mm_cvtsd_f64(x)), roundBiased(_mm_cvtsd_f64(_mm_unpackhi_pd(x, x)))};
    }
};

}  // namespace kx
