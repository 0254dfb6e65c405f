// The x87 side of the perspective members. Their setup and span arithmetic is specified as x87
// work: values held on the register stack in its precision, rounded to single precision only where
// they are stored, quotients turned into integers by a rounding store or a conversion. `Ext` is
// such a register value (long double is the x87 80-bit format on both targets); `float` is a
// stored value.
//
// The host's control word is not trusted for precision: a rasterizer sets 64-bit precision and
// round to nearest for the time it draws (ExtendedPrecision) and puts the host's word back, so the
// Windows and Linux libraries draw the same pixels whatever precision the host runs at.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace kx::x87 {

using Ext = long double;
static_assert(std::numeric_limits<Ext>::digits == 64, "the perspective arithmetic needs the x87 80-bit format");

inline uint16_t controlWord() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
inline void loadControlWord(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

// Control word fields: precision control in bits 8-9 (3 = 64 bits), rounding control in bits
// 10-11 (0 = to nearest). The exception masks stay as the host set them.
inline constexpr uint16_t kPrecisionAndRounding = 0x0F00;
inline constexpr uint16_t kExtendedNearest = 0x0300;

// 64-bit precision and round to nearest from construction to destruction; the host's control
// word is restored exactly.
struct ExtendedPrecision {
    uint16_t saved;
    bool changed;
    ExtendedPrecision() : saved(controlWord()) {
        const uint16_t wanted = static_cast<uint16_t>((saved & ~kPrecisionAndRounding) | kExtendedNearest);
        changed = wanted != saved;
        if (changed) loadControlWord(wanted);
    }
    ~ExtendedPrecision() {
        if (changed) loadControlWord(saved);
    }
    ExtendedPrecision(const ExtendedPrecision&) = delete;
    ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;
};

// A register value rounded to the nearest integer by the processor's conversion (a 64-bit
// integer store in the current rounding mode). NaN and values beyond 2^63 give the integer
// indefinite, 0x8000000000000000.
inline int64_t roundToInteger(Ext x) {
    int64_t r;
    asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

// RoundingBias: 2^23 added to x and the sum stored as a single-precision float, whose low 23 bits
// are then x rounded to the nearest integer, for x in [0, 2^23 - 0.5). Outside that range the
// bias gives a wrong value; there the same rounding comes from the conversion, and the whole
// integer is kept so that coordinates wrap around the texture like those inside the range.
inline constexpr Ext kRoundingBias = 8388608.0L;
inline int64_t roundBiased(Ext x) {
    if (x >= 0.0L && x < kRoundingBias - 0.5L) {
        const float stored = static_cast<float>(x + kRoundingBias);
        return static_cast<int64_t>(std::bit_cast<uint32_t>(stored) & 0x7FFFFF);
    }
    return roundToInteger(x);
}

// Truncation toward zero: the nearest integer, moved one toward zero where rounding went away
// from it. The same value as the conversion under the chopping rounding mode, without changing
// the control word twice per conversion. Values with no 64-bit integer (NaN, infinities, beyond
// ±2^62) give 0.
inline int64_t truncateToInteger(Ext x) {
    constexpr Ext limit = 4611686018427387904.0L;  // 2^62
    if (!(x > -limit && x < limit)) return 0;
    const int64_t nearest = roundToInteger(x);
    if (x >= 0 ? Ext(nearest) > x : Ext(nearest) < x) return x >= 0 ? nearest - 1 : nearest + 1;
    return nearest;
}

}  // namespace kx::x87
