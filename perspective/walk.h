// The perspective walk along one row: from the row's q, u·q and v·q at both edges to runs of
// pixels, each run a starting texel register and a packed per-pixel step. The divisions give
// exact coordinates at the run ends; the pixels between step linearly.
//
// The perspective texel register (u and v in texels × 512, v with its two lowest bits dropped):
//
//   bit 31      25 24       16 15 14 13       7 6        0
//      [ u texel  | u fraction | c  | v texel  | v fraction]     c: carries out of the v field
//
// One 32-bit addition of a packed step advances both; what leaves the v field reaches the lowest
// fraction bit of u. The 16 × 16 short spans widen the v field to bits 0-15.
#pragma once

#include <cstdint>
#include <type_traits>

#include "perspective/float_units.h"

namespace kx {

using x87::Ext;

// The constants of every perspective span routine.
inline constexpr Ext PerspScale = 512.0L;    // u = u·q × (512 / q): texels × 512
inline constexpr Ext SegmentScale = 16.0L;   // 16 / width: the share of a span one segment covers
inline constexpr int32_t ShortSpanMax = 20;  // spans up to this width are interpolated end to end
inline constexpr float SpanReciprocals[24] = {
    1.0f,      1.0f,      0.5f,      0.333333f, 0.25f,     0.2f,      0.166667f, 0.142857f,
    0.125f,    0.111111f, 0.1f,      0.090909f, 0.083333f, 0.076923f, 0.071429f, 0.066667f,
    0.0625f,   0.058824f, 0.055556f, 0.052632f, 0.05f,     0.047619f, 0.045455f, 0.043478f,
};

// A row's six perspective values in register precision (tests hand the walk rows of their own).
struct PerspRow {
    Ext leftQ, leftUQ, leftVQ;
    Ext rightQ, rightUQ, rightVQ;
};

// A row value as the row loop makes it: the value stored before the row plus its step, added in
// the unit's register precision; SteppedRow: a row of them, which each unit's walk takes as its
// own registers would hold it.
struct RowSum {
    float before, step;
    template <class Real>
    operator Real() const { return Real(before) + Real(step); }
};
struct SteppedRow {
    RowSum leftQ, leftUQ, leftVQ;
    RowSum rightQ, rightUQ, rightVQ;
};

// Texel register and packed step from u and v in texels × 512 (whole values; only their low bits
// enter the register, so coordinates of any size wrap around the texture).
constexpr uint32_t perspRegister(int64_t u, int64_t v) {
    return static_cast<uint32_t>(u) << 16 | (static_cast<uint32_t>(v >> 2) & 0x3FFF);
}
constexpr uint32_t perspRegisterWide(int64_t u, int64_t v) {
    return static_cast<uint32_t>(u) << 16 | (static_cast<uint32_t>(v >> 2) & 0xFFFF);
}
// to - from as the register takes it: modulo 2^64, since a segment end whose quotient had no
// 64-bit integer is the conversion's indefinite value, far from any u.
constexpr int64_t perspDifference(int64_t to, int64_t from) {
    return static_cast<int64_t>(static_cast<uint64_t>(to) - static_cast<uint64_t>(from));
}
// The packed step of a segment or lead-in from its start quotients to its end quotients, the
// differences divided by 2^shift rounding down. Only bits 0-19 of the differences reach the
// register, so the 32-bit wrap-around differences give the step of the whole ones.
constexpr uint32_t perspSegmentStep(const BiasedQuotients& from, const BiasedQuotients& to, int shift) {
    const int32_t du = static_cast<int32_t>(static_cast<uint32_t>(to.u) - static_cast<uint32_t>(from.u));
    const int32_t dv = static_cast<int32_t>(static_cast<uint32_t>(to.v) - static_cast<uint32_t>(from.v));
    return static_cast<uint32_t>(du >> shift) << 16 | (static_cast<uint32_t>((dv >> shift) >> 2) & 0x3FFF);
}
static_assert(perspSegmentStep({0, 0}, {int64_t(1) << 40 | 32, -64}, 4) == (2u << 16 | 0x3FFF));
constexpr uint32_t perspTexelIndex128(uint32_t r) { return (r >> 25) + 128 * ((r >> 7) & 0x7F); }
constexpr uint32_t perspTexelIndex16(uint32_t r) { return ((r >> 25) & 0xF) + 16 * ((r >> 7) & 0xF); }

static_assert(perspTexelIndex128(perspRegister(65536 + 512 * 5, 512 * 7)) == 7 * 128 + 5);
static_assert(perspTexelIndex128(perspRegister(-512, -512)) == 127 * 128 + 127);
static_assert(perspTexelIndex16(perspRegister(512 * 17, 512 * 18)) == 2 * 16 + 1);

// The six values of a row as the unit's registers hold them.
template <class Real>
struct RowValues {
    Real leftQ, leftUQ, leftVQ, rightQ, rightUQ, rightVQ;
    RowValues() = default;
    template <class Row>
    explicit RowValues(const Row& r)
        : leftQ(r.leftQ), leftUQ(r.leftUQ), leftVQ(r.leftVQ), rightQ(r.rightQ), rightUQ(r.rightUQ), rightVQ(r.rightVQ) {}
};

// The six values of a row in the SSE2 unit's lanes: q at the left and right end, u·q and v·q at
// the left end, at the right end.
struct PerspRowLanes {
    __m128d q, leftUV, rightUV;
    PerspRowLanes(__m128d q_, __m128d leftUV_, __m128d rightUV_) : q(q_), leftUV(leftUV_), rightUV(rightUV_) {}
    explicit PerspRowLanes(const RowValues<double>& r)
        : q(_mm_setr_pd(r.leftQ, r.rightQ)), leftUV(_mm_setr_pd(r.leftUQ, r.leftVQ)), rightUV(_mm_setr_pd(r.rightUQ, r.rightVQ)) {}
    operator RowValues<double>() const {
        RowValues<double> r;
        r.leftQ = _mm_cvtsd_f64(q), r.rightQ = _mm_cvtsd_f64(_mm_unpackhi_pd(q, q));
        r.leftUQ = _mm_cvtsd_f64(leftUV), r.leftVQ = _mm_cvtsd_f64(_mm_unpackhi_pd(leftUV, leftUV));
        r.rightUQ = _mm_cvtsd_f64(rightUV), r.rightVQ = _mm_cvtsd_f64(_mm_unpackhi_pd(rightUV, rightUV));
        return r;
    }
};

// ---- the walk of the direct and staging-line routines (128 × 128 and the two direct 16 × 16) ----
//
// width ≤ 20: both ends divided, one rounded step. Longer: the left end divided, a 2-pixel lead-in
// when the first pixel's address is 2 modulo 4, 16-pixel segments each ending at a division
// converted with RoundingBias, and a remainder stepped toward the right end's quotient.
// draw(register, step, count) draws the next `count` pixels (a remainder's count may be 0). U is
// the float unit (X87Unit, the reference, or Sse2Unit); Row is PerspRow, SteppedRow or RowValues.
//
// Branches that depend on a row's width are costly where widths vary from row to row, so the
// walk takes one path for every width: a short span is a span without segments whose remainder
// is the whole span (its arithmetic is the same: the left end rounded, the step toward the right
// end's quotient); the lead-in is the first segment, shorter; the remainder is always stepped,
// with a count of 0 where there is none.
template <class Draw>
void walkPerspectiveSse2(const PerspRowLanes& r, int32_t width, bool leadIn, Draw&& draw);

template <class U, class Row, class Draw>
[[gnu::always_inline]] inline void walkPerspective(const Row& row, int32_t width, bool leadIn, Draw&& draw) {
    using Real = typename U::Real;
    if constexpr (std::is_same_v<U, Sse2Unit>) {
        if constexpr (std::is_same_v<Row, PerspRowLanes>) walkPerspectiveSse2(row, width, leadIn, draw);
        else walkPerspectiveSse2(PerspRowLanes(RowValues<double>(row)), width, leadIn, draw);
        return;
    } else {
    const RowValues<Real> r(row);
    const bool segmented = width > ShortSpanMax;
    const bool lead = segmented && leadIn;
    const int32_t rest = lead ? width - 2 : width;
    const int32_t segments = segmented ? (rest >> 4) + lead : 0, remainder = segmented ? rest & 15 : width;

    const Real share = U::segmentShare(width);
    const Real dQ = (r.rightQ - r.leftQ) * share, dUQ = (r.rightUQ - r.leftUQ) * share,
               dVQ = (r.rightVQ - r.leftVQ) * share;
    // The walk's position and the quotients at it: the left end, then each segment's end, the
    // first one 2/16 of a segment on when it is the lead-in.
    Real q = r.leftQ, uq = r.leftUQ, vq = r.leftVQ;
    BiasedQuotients start = U::quotients(q, uq, vq);
    const Real share0 = lead ? Real(0.125) : Real(1);
    Real iQ = dQ * share0, iUQ = dUQ * share0, iVQ = dVQ * share0;
    int32_t count = lead ? 2 : 16, shift = lead ? 1 : 4;
    for (int32_t k = 0; k < segments; ++k) {
        q += iQ, uq += iUQ, vq += iVQ;
        const BiasedQuotients end = U::quotients(q, uq, vq);
        draw(perspRegister(start.u, start.v), perspSegmentStep(start, end, shift), count);
        start = end;
        iQ = dQ, iUQ = dUQ, iVQ = dVQ, count = 16, shift = 4;
    }
    // The remainder (or the whole short span), stepped toward the right end's unrounded quotient.
    const Real kR = Real(PerspScale) / r.rightQ;
    const Real reciprocal = SpanReciprocals[remainder];
    draw(perspRegister(start.u, start.v), perspRegister(U::round((r.rightUQ * kR - U::real(start.u)) * reciprocal),
                                                        U::round((r.rightVQ * kR - U::real(start.v)) * reciprocal)),
         remainder);
    }
}

// ---- the same walk on SSE2, u and v side by side ------------------------------------------------
//
// The walk above on Sse2Unit, its arithmetic operation for operation, with u·q and v·q in the two
// lanes of one register, the quotients' biased words in two integer lanes, and registers and steps
// made from them in the lanes: no value leaves the vector unit until a run is drawn. A quotient
// outside the bias's range (none on the textures of a host) takes the unit's own conversion.

// perspRegister(lane 0, lane 1) in every 32-bit lane: the low 16 bits of u above bits 2-15 of v,
// put together as 16-bit words.
inline __m128i perspRegisterSplat(__m128i uv) {
    const __m128i v = _mm_shufflelo_epi16(_mm_srli_epi16(uv, 2), _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_shuffle_epi32(_mm_unpacklo_epi16(v, uv), 0);
}

// A run from its register and step in every lane: draw.run where the drawer has one (Longest:
// the most pixels the run may have), else draw(register, step, count).
template <int32_t Longest, class Draw>
[[gnu::always_inline]] inline void drawRun(Draw& draw, __m128i reg, __m128i step, int32_t count) {
    if constexpr (requires { draw.template run<Longest>(reg, step, count); })
        draw.template run<Longest>(reg, step, count);
    else
        draw(uint32_t(_mm_cvtsi128_si32(reg)), uint32_t(_mm_cvtsi128_si32(step)), count);
}

template <class Draw>
[[gnu::always_inline]] inline void walkPerspectiveSse2(const PerspRowLanes& r, int32_t width, bool leadIn, Draw&& draw) {
    using U = Sse2Unit;
    const bool segmented = width > ShortSpanMax;
    const bool lead = segmented && leadIn;
    const int32_t rest = lead ? width - 2 : width;
    const int32_t segments = segmented ? (rest >> 4) + lead : 0, remainder = segmented ? rest & 15 : width;

    const __m128d scale = _mm_set1_pd(PerspScale), bias = _mm_set1_pd(8388608.0);
    // The biased words of u·q × k, v·q × k (k = 512 / q in lane 0) in lanes 0 and 1; false where
    // one is not the word of the unit's conversion. A biased single whose exponent is not 2^23's
    // came from a quotient outside [0, 2^23 - 0.5), or from one just below that end which rounded
    // up to 2^24; every other word is the conversion's (also that of a quotient below 0 by less
    // than a half: 0, its nearest integer).
    // (The lambdas take the GNU attribute: the walk's values must stay in registers, which they do
    // only where every lambda is inlined.)
    auto quotients = [&](__m128d k, __m128d uv, __m128i& words) __attribute__((always_inline)) {
        const __m128d x = _mm_mul_pd(uv, _mm_unpacklo_pd(k, k));
        const __m128i biased = _mm_castps_si128(_mm_cvtpd_ps(_mm_add_pd(x, bias)));
        words = _mm_and_si128(biased, _mm_set1_epi32(0x7FFFFF));
        const __m128i inside = _mm_cmpeq_epi32(_mm_srai_epi32(biased, 23), _mm_setr_epi32(150, 150, 0, 0));
        return _mm_movemask_ps(_mm_castsi128_ps(inside)) == 15;  // lanes 2 and 3 are 0
    };
    // Where a quotient is outside it, the unit's conversion, kept whole for the remainder.
    bool wide = false;
    BiasedQuotients whole;  // read only where wide
    auto convert = [&](__m128d q, __m128d k, __m128d uv, __m128i& words) __attribute__((always_inline)) {
        if (quotients(k, uv, words)) [[likely]] {
            wide = false;
            return;
        }
        whole = U::quotients(_mm_cvtsd_f64(q), _mm_cvtsd_f64(uv), _mm_cvtsd_f64(_mm_unpackhi_pd(uv, uv)));
        words = _mm_setr_epi32(int32_t(whole.u), int32_t(whole.v), 0, 0);
        wide = true;
    };

    // 512 / q at both ends by one division (lane by lane the same quotients as two).
    const __m128d ends = _mm_div_pd(scale, r.q);
    __m128i start;
    convert(r.q, ends, r.leftUV, start);
    if (segments > 0) {
        const double share = U::segmentShare(width);
        const __m128d dQ = _mm_mul_sd(_mm_sub_sd(_mm_unpackhi_pd(r.q, r.q), r.q), _mm_set_sd(share));
        const __m128d dUV = _mm_mul_pd(_mm_sub_pd(r.rightUV, r.leftUV), _mm_set1_pd(share));
        __m128d q = r.q, uv = r.leftUV;
        const __m128d share0 = _mm_set1_pd(lead ? 0.125 : 1.0);
        __m128d iQ = _mm_mul_sd(dQ, share0), iUV = _mm_mul_pd(dUV, share0);
        int32_t count = lead ? 2 : 16, shift = lead ? 1 : 4;
        for (int32_t k = 0; k < segments; ++k) {
            q = _mm_add_sd(q, iQ), uv = _mm_add_pd(uv, iUV);
            __m128i end;
            convert(q, _mm_div_sd(scale, q), uv, end);
            const __m128i step = _mm_sra_epi32(_mm_sub_epi32(end, start), _mm_cvtsi32_si128(shift));
            drawRun<16>(draw, perspRegisterSplat(start), perspRegisterSplat(step), count);
            start = end;
            iQ = dQ, iUV = dUV, count = 16, shift = 4;
        }
    }
    // The remainder (or the whole short span), stepped toward the right end's unrounded quotient.
    const __m128d right = _mm_mul_pd(r.rightUV, _mm_unpackhi_pd(ends, ends));
    const double reciprocal = SpanReciprocals[remainder];
    const __m128d from = wide ? _mm_setr_pd(U::real(whole.u), U::real(whole.v)) : _mm_cvtepi32_pd(start);
    const __m128d t = _mm_mul_pd(_mm_sub_pd(right, from), _mm_set1_pd(reciprocal));
    __m128i steps = _mm_cvtpd_epi32(t);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(steps, _mm_setr_epi32(INT32_MIN, INT32_MIN, 0, 0))) & 0xFF) [[unlikely]]
        steps = _mm_setr_epi32(int32_t(U::round(_mm_cvtsd_f64(t))), int32_t(U::round(_mm_cvtsd_f64(_mm_unpackhi_pd(t, t)))), 0, 0);
    drawRun<ShortSpanMax>(draw, perspRegisterSplat(start), perspRegisterSplat(steps), remainder);
}

// ---- the walk of the 16 × 16 span loops ------------------------------------------------------

// x / n truncated toward zero, in 32 bits where x has them (a 64-bit division is a library call on
// the 32-bit targets).
constexpr int64_t quotientBy(int64_t x, int32_t n) { return x == int32_t(x) ? int32_t(x) / n : x / n; }
static_assert(quotientBy(-17, 4) == -4 && quotientBy(int64_t(1) << 40, 3) == (int64_t(1) << 40) / 3);

//
// As above with these differences: spans up to 16 pixels are short, quotients are truncated
// toward zero, there is no lead-in, a short span's v field has 16 bits, and the remainder's steps
// are integer divisions.
template <class U, class Row, class Draw>
[[gnu::always_inline]] inline void walkPerspectiveSmall(const Row& row, int32_t width, Draw&& draw) {
    using Real = typename U::Real;
    const RowValues<Real> r(row);
    const Real scale = Real(PerspScale);
    const float inverse = static_cast<float>(Real(1) / width);
    if (width <= 16) {
        const Real a = scale / r.leftQ, b = scale / r.rightQ;
        const float uL = static_cast<float>(r.leftUQ * a), vL = static_cast<float>(r.leftVQ * a);
        draw(perspRegisterWide(U::truncate(uL), U::truncate(vL)),
             perspRegisterWide(U::truncate((r.rightUQ * b - Real(uL)) * Real(inverse)),
                               U::truncate((r.rightVQ * b - Real(vL)) * Real(inverse))),
             width);
        return;
    }
    const Real share = Real(16) * Real(inverse);
    const Real dQ = (r.rightQ - r.leftQ) * share, dUQ = (r.rightUQ - r.leftUQ) * share,
               dVQ = (r.rightVQ - r.leftVQ) * share;
    Real q = r.leftQ, uq = r.leftUQ, vq = r.leftVQ;
    Real k = scale / q;
    int64_t u = U::truncate(uq * k), v = U::truncate(vq * k);
    for (int32_t segments = width >> 4; segments > 0; --segments) {
        q += dQ, uq += dUQ, vq += dVQ;
        k = scale / q;
        const int64_t uE = U::truncate(uq * k), vE = U::truncate(vq * k);
        draw(perspRegister(u, v), perspRegister((uE - u) >> 4, (vE - v) >> 4), 16);
        u = uE, v = vE;
    }
    if (const int32_t remainder = width & 15) {
        const Real kR = scale / r.rightQ;
        const int64_t uR = U::truncate(r.rightUQ * kR), vR = U::truncate(r.rightVQ * kR);
        draw(perspRegister(u, v), perspRegister(quotientBy(uR - u, remainder), quotientBy(vR - v, remainder)),
             remainder);
    }
}

}  // namespace kx
