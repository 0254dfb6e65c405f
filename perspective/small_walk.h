// The walk of the 16 × 16 span loops on SSE2 doubles: walkPerspectiveSmall on Sse2Unit, operation
// for operation, with u and v side by side in the two lanes of one register. Both ends of a row
// share one division, each segment has one, and the conversions, differences and texel registers
// are made in the lanes; the registers of every run go straight into the register line, sixteen
// at a time.
//
// A conversion without a 32-bit result gives the integer indefinite (0x80000000); where one comes
// up (never for the coordinates of a host's textures) the row is walked again by
// walkPerspectiveSmall, whose conversions handle every value. Otherwise the lanes hold exactly the
// whole coordinates of the scalar walk: their differences are taken modulo 2^32 where only their
// low 20 bits reach a register (the segment steps), and exactly in doubles where they are divided
// (the remainder steps: a difference below 2^33 over a count below 16 truncates in double
// precision as it does in integers).
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "perspective/texel_runs.h"
#include "perspective/walk.h"

namespace kx {

// 1 / width in single precision for the widths of most spans, rounded as the walk rounds it at
// run time (MXCSR's round to nearest while a member draws).
struct SpanInverseTable {
    float inverse[kShareTableWidths];
    constexpr SpanInverseTable() : inverse{} {
        for (int32_t w = 1; w < kShareTableWidths; ++w) inverse[w] = static_cast<float>(1.0 / w);
    }
};
inline constexpr SpanInverseTable SpanInverses{};
static_assert(SpanInverses.inverse[3] == static_cast<float>(1.0 / 3) && SpanInverses.inverse[1000] == 0.001f);

inline float spanInverse(int32_t width) {
    return width < kShareTableWidths ? SpanInverses.inverse[width] : static_cast<float>(1.0 / width);
}

// The texel register of whole u (lane 0) and v (lane 1), in every lane: u's low 16 bits above
// bits 2 … 2 + VBits − 1 of v (VBits 14: perspRegister, 16: perspRegisterWide).
template <int VBits>
[[gnu::always_inline]] inline __m128i smallRegisterSplat(__m128i uv) {
    const __m128i u = _mm_shuffle_epi32(_mm_slli_epi32(uv, 16), 0x00);
    const __m128i v = _mm_shuffle_epi32(_mm_srli_epi32(uv, 2), 0x55);
    return _mm_or_si128(u, _mm_and_si128(v, _mm_set1_epi32((1 << VBits) - 1)));
}

// Registers reg + k × step for k = 0 … 15 from `line` on.
[[gnu::always_inline]] inline void writeSmallRun(uint32_t* line, __m128i reg, __m128i step) {
    const __m128i ramp = _mm_add_epi32(_mm_and_si128(step, _mm_setr_epi32(0, -1, 0, -1)),
                                       _mm_and_si128(_mm_add_epi32(step, step), _mm_setr_epi32(0, 0, -1, -1)));
    const __m128i four = _mm_slli_epi32(step, 2);
    const __m128i r0 = _mm_add_epi32(reg, ramp), r1 = _mm_add_epi32(r0, four);
    const __m128i r2 = _mm_add_epi32(r1, four), r3 = _mm_add_epi32(r2, four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line), r0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 4), r1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 8), r2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 12), r3);
}

// Lanes 0 and 1 truncated toward zero; `indefinite` gathers the lanes that had no 32-bit result.
[[gnu::always_inline]] inline __m128i truncatePair(__m128d x, __m128i& indefinite) {
    const __m128i whole = _mm_cvttpd_epi32(x);  // lanes 2 and 3 are 0
    indefinite = _mm_or_si128(indefinite, _mm_cmpeq_epi32(whole, _mm_set1_epi32(INT32_MIN)));
    return whole;
}

// The registers of one row of `width` ≥ 1 pixels from `line` on (with up to 15 written past its
// end); false where a conversion had no 32-bit result, the line then to be walked again.
[[gnu::always_inline]] inline bool walkSmallLanes(const RowValues<double>& r, int32_t width, uint32_t* line) {
    const float inverse = spanInverse(width);
    const __m128d ends = _mm_div_pd(_mm_set1_pd(PerspScale), _mm_setr_pd(r.leftQ, r.rightQ));
    const __m128d kLeft = _mm_unpacklo_pd(ends, ends), kRight = _mm_unpackhi_pd(ends, ends);
    const __m128d leftUV = _mm_setr_pd(r.leftUQ, r.leftVQ), rightUV = _mm_setr_pd(r.rightUQ, r.rightVQ);
    const __m128d right = _mm_mul_pd(rightUV, kRight);
    __m128i indefinite = _mm_setzero_si128();
    if (width <= 16) {
        // The left end stored in single precision, the step toward the right end.
        const __m128d left = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(leftUV, kLeft)));
        const __m128i start = truncatePair(left, indefinite);
        const __m128i step =
            truncatePair(_mm_mul_pd(_mm_sub_pd(right, left), _mm_set1_pd(double(inverse))), indefinite);
        writeSmallRun(line, smallRegisterSplat<16>(start), smallRegisterSplat<16>(step));
        return _mm_movemask_epi8(indefinite) == 0;
    }
    const double share = 16.0 * double(inverse);
    const __m128d dQ = _mm_set_sd((r.rightQ - r.leftQ) * share);
    const __m128d dUV = _mm_mul_pd(_mm_sub_pd(rightUV, leftUV), _mm_set1_pd(share));
    __m128d q = _mm_set_sd(r.leftQ), uv = leftUV;
    __m128i start = truncatePair(_mm_mul_pd(uv, kLeft), indefinite);
    for (int32_t segments = width >> 4; segments > 0; --segments, line += 16) {
        q = _mm_add_sd(q, dQ), uv = _mm_add_pd(uv, dUV);
        const __m128d k = _mm_div_sd(_mm_set1_pd(PerspScale), q);
        const __m128i end = truncatePair(_mm_mul_pd(uv, _mm_unpacklo_pd(k, k)), indefinite);
        writeSmallRun(line, smallRegisterSplat<14>(start),
                      smallRegisterSplat<14>(_mm_srai_epi32(_mm_sub_epi32(end, start), 4)));
        start = end;
    }
    if (const int32_t remainder = width & 15) {
        const __m128i end = truncatePair(right, indefinite);
        const __m128d difference = _mm_sub_pd(_mm_cvtepi32_pd(end), _mm_cvtepi32_pd(start));
        const __m128i step = truncatePair(_mm_div_pd(difference, _mm_set1_pd(double(remainder))), indefinite);
        writeSmallRun(line, smallRegisterSplat<14>(start), smallRegisterSplat<14>(step));
    }
    return _mm_movemask_epi8(indefinite) == 0;
}

// The scalar walk of a row into `line`, kept out of the loops that seldom need it.
[[gnu::noinline, gnu::cold]] inline void walkSmallRowByScalar(const RowValues<double>& r, int32_t width,
                                                              uint32_t* line) {
    RegisterLine<lanes::Sse2> registers{line};
    walkPerspectiveSmall<Sse2Unit>(
        r, width, [&](uint32_t reg, uint32_t step, int32_t count) { registers.append(reg, step, count); });
}

// The row's registers into `line`: by the lanes, or where they fall short by the scalar walk.
[[gnu::always_inline]] inline void walkSmallRow(const RowValues<double>& r, int32_t width, uint32_t* line) {
    if (!walkSmallLanes(r, width, line)) [[unlikely]]
        walkSmallRowByScalar(r, width, line);
}

}  // namespace kx
