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
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "perspective/x87.h"

namespace kx {

struct BiasedQuotients {
    int64_t u, v;
};

struct X87Unit {
    using Real = long double;
    static int64_t round(Real x) { return x87::roundToInteger(x); }
    static int64_t roundBiased(Real x) { return x87::roundBiased(x); }
    static int64_t truncate(Real x) { return x87::truncateToInteger(x); }
    static BiasedQuotients quotients(Real q, Real uq, Real vq) {
        const Real k = 512.0L / q;
        return {roundBiased(uq * k), roundBiased(vq * k)};
    }
};

struct Sse2Unit {
    using Real = double;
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
    static BiasedQuotients quotients(Real q, Real uq, Real vq) {
        const __m128d k = _mm_div_pd(_mm_set1_pd(512.0), _mm_set1_pd(q));
        const __m128d x = _mm_mul_pd(_mm_set_pd(vq, uq), k);
        const __m128d inside = _mm_and_pd(_mm_cmpge_pd(x, _mm_setzero_pd()), _mm_cmplt_pd(x, _mm_set1_pd(8388607.5)));
        if (_mm_movemask_pd(inside) == 3) [[likely]] {
            const __m128i bits = _mm_castps_si128(_mm_cvtpd_ps(_mm_add_pd(x, _mm_set1_pd(8388608.0))));
            const __m128i low = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF));
            return {_mm_cvtsi128_si32(low), _mm_cvtsi128_si32(_mm_srli_si128(low, 4))};
        }
        return {roundBiased(_mm_cvtsd_f64(x)), roundBiased(_mm_cvtsd_f64(_mm_unpackhi_pd(x, x)))};
    }
};

}  // namespace kx
