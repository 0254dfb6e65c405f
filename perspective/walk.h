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

#include <algorithm>
#include <cstdint>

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
// register precision wherever the walk uses it. The same sum as the row loop's, without holding
// six register values in memory (an 80-bit store and load each) from the row loop to the walk.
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
    template <class Row>
    explicit RowValues(const Row& r)
        : leftQ(r.leftQ), leftUQ(r.leftUQ), leftVQ(r.leftVQ), rightQ(r.rightQ), rightUQ(r.rightUQ), rightVQ(r.rightVQ) {}
};

// ---- the walk of the direct and staging-line routines (128 × 128 and the two direct 16 × 16) ----
//
// width ≤ 20: both ends divided, one rounded step. Longer: the left end divided, a 2-pixel lead-in
// when the first pixel's address is 2 modulo 4, 16-pixel segments each ending at a division
// converted with RoundingBias, and a remainder stepped toward the right end's quotient.
// draw(register, step, count) draws the next `count` pixels. U is the float unit (X87Unit, the
// reference, or Sse2Unit); Row is PerspRow or SteppedRow.
// The division points of one span: q, u·q and v·q at each, and u·q × (512 / q), v·q × (512 / q).
// Room for the widest span (every non-negative 16-bit column): its left end, a lead-in, a point
// per segment and its right end, and one more for units that take points in pairs.
inline constexpr int32_t kWalkPoints = (32768 >> 4) + 4;
template <class Real>
struct WalkPoints {
    static inline Real q[kWalkPoints], uq[kWalkPoints], vq[kWalkPoints];
    static inline Real u[kWalkPoints], v[kWalkPoints];
    static inline BiasedQuotients rounded[kWalkPoints];
};

template <class U, class Row, class Draw>
[[gnu::always_inline]] inline void walkPerspective(const Row& row, int32_t width, bool leadIn, Draw&& draw) {
    using Real = typename U::Real;
    using Points = WalkPoints<Real>;
    const RowValues<Real> r(row);
    Real* const q = Points::q;
    Real* const uq = Points::uq;
    Real* const vq = Points::vq;
    Real* const u = Points::u;
    Real* const v = Points::v;
    BiasedQuotients* const rounded = Points::rounded;
    q[0] = r.leftQ, uq[0] = r.leftUQ, vq[0] = r.leftVQ;
    if (width <= ShortSpanMax) {
        // Both ends: the left one rounded with RoundingBias, the right one as it is.
        q[1] = r.rightQ, uq[1] = r.rightUQ, vq[1] = r.rightVQ;
        U::products(q, uq, vq, 2, u, v);
        U::biased(u, v, 1, rounded);
        const BiasedQuotients left = rounded[0];
        const Real reciprocal = SpanReciprocals[width];
        draw(perspRegister(left.u, left.v),
             perspRegister(U::round((u[1] - U::real(left.u)) * reciprocal), U::round((v[1] - U::real(left.v)) * reciprocal)),
             width);
        return;
    }
    const Real share = U::segmentShare(width);
    const Real dQ = (r.rightQ - r.leftQ) * share, dUQ = (r.rightUQ - r.leftUQ) * share,
               dVQ = (r.rightVQ - r.leftVQ) * share;
    // The division points: the left end; after a lead-in the position 2/16 of a segment further;
    // each segment's end, a whole segment further each; and, for a remainder, the right end. All
    // the span's divisions are issued before its pixels are drawn, so that they overlap one
    // another (two in one instruction where the unit can).
    const int32_t rest = leadIn ? width - 2 : width;
    const int32_t segments = rest >> 4, remainder = rest & 15;
    int32_t n = 1;
    Real pq = r.leftQ, puq = r.leftUQ, pvq = r.leftVQ;
    if (leadIn) {
        const Real eighth = 0.125;
        pq += dQ * eighth, puq += dUQ * eighth, pvq += dVQ * eighth;
        q[n] = pq, uq[n] = puq, vq[n] = pvq, ++n;
    }
    for (int32_t k = 0; k < segments; ++k) {
        pq += dQ, puq += dUQ, pvq += dVQ;
        q[n] = pq, uq[n] = puq, vq[n] = pvq, ++n;
    }
    const int32_t rounding = n;
    if (remainder) q[n] = r.rightQ, uq[n] = r.rightUQ, vq[n] = r.rightVQ, ++n;
    q[n] = 1, uq[n] = 0, vq[n] = 0;  // a harmless partner for a unit that divides in pairs
    U::products(q, uq, vq, n, u, v);
    U::biased(u, v, rounding, rounded);

    BiasedQuotients start = rounded[0];
    int32_t i = 1;
    if (leadIn) {
        draw(perspRegister(start.u, start.v), perspSegmentStep(start, rounded[1], 1), 2);
        start = rounded[i++];
    }
    for (; i < rounding; ++i) {
        draw(perspRegister(start.u, start.v), perspSegmentStep(start, rounded[i], 4), 16);
        start = rounded[i];
    }
    if (remainder) {
        const Real reciprocal = SpanReciprocals[remainder];
        draw(perspRegister(start.u, start.v), perspRegister(U::round((u[rounding] - U::real(start.u)) * reciprocal),
                                                            U::round((v[rounding] - U::real(start.v)) * reciprocal)),
             remainder);
    }
}

// ---- the walk of the 16 × 16 span loops ------------------------------------------------------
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
        draw(perspRegister(u, v), perspRegister((uR - u) / remainder, (vR - v) / remainder), remainder);
    }
}

}  // namespace kx
