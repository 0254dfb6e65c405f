// Edge arithmetic: the slope of an edge over whole rows, the row step of an interpolant, and the
// rules by which the general setup case makes per-pixel steps from the two edges' row steps.
#pragma once

#include <cstdint>

#include "raster/raster_state.h"
#include "rasterizers/fixed_point.h"

namespace kx {

// Slope of an edge that moves dx whole pixels over n ≥ 1 rows.
inline Fixed EdgeSlope(int32_t dx, int32_t n) {
    if (n == 1) return fromInt(dx);
    if (n == 2) return fromRaw(wrapMul(dx, 32768));
    if (n <= 31 && dx >= -31 && dx <= 31) return fromRaw(reciprocalEntry(dx, n));
    return fromRaw(divFraction(dx, n));
}

// Step of an interpolant that changes by delta over n ≥ 1 rows or pixels.
constexpr int32_t RowStep(int32_t delta, int32_t n) {
    if (delta == 0 || n == 1) return delta;
    if (n == 2) return delta >> 1;
    return delta / n;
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
