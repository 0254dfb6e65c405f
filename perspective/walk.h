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
template <class U, class Row, class Draw>
[[gnu::always_inline]] inline void walkPerspective(const Row& row, int32_t width, bool leadIn, Draw&& draw) {
    using Real = typename U::Real;
    const RowValues<Real> r(row);
    const Real scale = Real(PerspScale);
    if (width <= ShortSpanMax) {
        const BiasedQuotients left = U::quotients(r.leftQ, r.leftUQ, r.leftVQ);
        const Real kR = scale / r.rightQ;
        const Real uR = r.rightUQ * kR, vR = r.rightVQ * kR;
        const Real reciprocal = SpanReciprocals[width];
        draw(perspRegister(left.u, left.v),
             perspRegister(U::round((uR - Real(left.u)) * reciprocal), U::round((vR - Real(left.v)) * reciprocal)),
             width);
        return;
    }
    const Real share = Real(SegmentScale) / width;
    const Real dQ = (r.rightQ - r.leftQ) * share, dUQ = (r.rightUQ - r.leftUQ) * share,
               dVQ = (r.rightVQ - r.leftVQ) * share;
    // The walk's position and the quotients at it are plain locals (no closure holds them), so
    // that they can stay in registers across the pixels.
    Real q = r.leftQ, uq = r.leftUQ, vq = r.leftVQ;
    BiasedQuotients start = U::quotients(q, uq, vq), end;
    const int32_t rest = leadIn ? width - 2 : width;
    int32_t segments = rest >> 4;
    // Each division is issued before the pixels in front of it are drawn, so that it completes
    // while they are: the end of the first segment before the lead-in, each next end before the
    // segment that precedes it.
    if (leadIn) {
        const Real eighth = 0.125;
        q += dQ * eighth, uq += dUQ * eighth, vq += dVQ * eighth;
        end = U::quotients(q, uq, vq);
        const uint32_t reg = perspRegister(start.u, start.v),
                       step = perspRegister(perspDifference(end.u, start.u) >> 1, perspDifference(end.v, start.v) >> 1);
        start = end;
        q += dQ, uq += dUQ, vq += dVQ;
        end = U::quotients(q, uq, vq);
        draw(reg, step, 2);
    } else {
        q += dQ, uq += dUQ, vq += dVQ;
        end = U::quotients(q, uq, vq);
    }
    for (; segments > 0; --segments) {
        const uint32_t reg = perspRegister(start.u, start.v),
                       step = perspRegister(perspDifference(end.u, start.u) >> 4, perspDifference(end.v, start.v) >> 4);
        start = end;
        if (segments > 1) {
            q += dQ, uq += dUQ, vq += dVQ;
            end = U::quotients(q, uq, vq);
        }
        draw(reg, step, 16);
    }
    const int64_t u = start.u, v = start.v;
    if (const int32_t remainder = rest & 15) {
        const Real kR = scale / r.rightQ;
        const Real reciprocal = SpanReciprocals[remainder];
        draw(perspRegister(u, v), perspRegister(U::round((r.rightUQ * kR - Real(u)) * reciprocal),
                                                U::round((r.rightVQ * kR - Real(v)) * reciprocal)),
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
