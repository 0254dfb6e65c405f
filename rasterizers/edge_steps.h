// Edge arithmetic: the slope of an edge over whole rows, the row step of an interpolant, and the
// rules by which the general setup case makes per-pixel steps from the two edges' row steps.
#pragma once

#include <cstdint>

#include "raster/raster_state.h"
#include "rasterizers/fixed_point.h"

namespace kx {

// Slope of an edge that moves dx whole pixels over n ≥ 1 rows.
// The table's rows 1 and 2 hold dx × 65536 and dx × 32768 too, so a short edge takes the table
// whatever its rows, with one test that small triangles always pass.
inline Fixed EdgeSlope(int32_t dx, int32_t n) {
    if (static_cast<uint32_t>(n) <= 31 && static_cast<uint32_t>(dx + 31) <= 62) return fromRaw(reciprocalEntry(dx, n));
    if (n == 1) return fromInt(dx);
    if (n == 2) return fromRaw(wrapMul(dx, 32768));
    return fromRaw(divFraction(dx, n));
}

// Step of an interpolant that changes by delta over n ≥ 1 rows or pixels. The setup takes the
// steps of all its channels over one n: the division and the shift are both made and one of them
// chosen by a mask, since which applies changes from triangle to triangle (n = 1 and delta = 0
// need no case of their own: the division gives delta and 0).
constexpr int32_t RowStep(int32_t delta, int32_t n) {
    const int32_t quotient = delta / n, half = delta >> 1;
    const int32_t halves = -static_cast<int32_t>(n == 2);
    return (half & halves) | (quotient & ~halves);
}

// How a channel's per-pixel step is made from its left and right row steps in the general case.
enum class PixelStepRule {
    Fraction,  // texture coordinates: FixDiv(eR - eL, D)
    Depth,     // depth: (Δ / (D >> 6)) × 1024, or Δ when D >> 6 is 0
    Lane,      // 16-bit colour and light lanes: low 16 bits of (Δ × 65536) / D
};

constexpr int32_t generalPixelStep(PixelStepRule rule, int32_t eLeft, int32_t eRight, Fixed slopeDifference) {
    const int32_t delta = wrapSub(eRight, eLeft);
    if (delta == 0) return 0;
    const int32_t d = slopeDifference.raw;
    switch (rule) {
    case PixelStepRule::Fraction: return FixDiv(fromRaw(delta), slopeDifference).raw;
    case PixelStepRule::Depth: {
        const int32_t s = d >> 6;
        return s != 0 ? wrapMul(delta / s, 1024) : delta;
    }
    case PixelStepRule::Lane: return static_cast<int16_t>(divFraction(delta, d));
    }
    return 0;
}

}  // namespace kx
