// The x87 side of the perspective members. Their setup and span arithmetic is specified as x87
// work: values held on the register stack, rounded to single precision only where they are
// stored, quotients turned into integers by a rounding store or a conversion. `Ext` is such a
// register value (long double is the x87 register format on both targets); `float` is a stored
// value.
//
// Precision: the host's control word is not trusted. A rasterizer computes at 53-bit (double)
// precision with round to nearest, the state a Windows process starts in and so the one a Windows
// host hands a device that sets none of its own, whatever the host has set since; it puts the
// host's control word (and MXCSR, see DrawPrecision) back as it found them. At that precision every
// x87 operation of these members gives the double-precision result, so the x87 form is the
// reference and SSE2 doubles can stand in for it (float_units.h).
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

inline uint32_t mxcsr() {
    uint32_t m;
    asm volatile("stmxcsr %0" : "=m"(m));
    return m;
}
inline void loadMxcsr(uint32_t m) { asm volatile("ldmxcsr %0" : : "m"(m)); }

// Control word fields: precision control in bits 8-9 (2 = 53 bits), rounding control in bits
// 10-11 (0 = to nearest). The exception masks stay as the host set them.
inline constexpr uint16_t kPrecisionAndRounding = 0x0F00;
inline constexpr uint16_t kDoubleNearest = 0x0200;
// MXCSR fields: denormals are zero (bit 6), rounding control (bits 13-14, 0 = to nearest), flush
// to zero (bit 15). The SSE2 fast paths must not inherit a host's flushing or rounding; the
// exception masks and flags stay as the host set them.
inline constexpr uint32_t kMxcsrRoundingAndFlush = 0xE040;

// From construction to destruction: the x87 unit at 53-bit precision, round to nearest; the SSE
// unit rounding to nearest without flushing denormals. The host's control word and MXCSR are
// restored exactly.
struct DrawPrecision {
    uint16_t savedControl;
    uint32_t savedMxcsr;
    bool controlChanged, mxcsrChanged;
    DrawPrecision() : savedControl(controlWord()), savedMxcsr(mxcsr()) {
        const uint16_t control = static_cast<uint16_t>((savedControl & ~kPrecisionAndRounding) | kDoubleNearest);
        const uint32_t m = savedMxcsr & ~kMxcsrRoundingAndFlush;
        controlChanged = control != savedControl;
        mxcsrChanged = m != savedMxcsr;
        if (controlChanged) loadControlWord(control);
        if (mxcsrChanged) loadMxcsr(m);
    }
    ~DrawPrecision() {
        if (controlChanged) loadControlWord(savedControl);
        if (mxcsrChanged) loadMxcsr(savedMxcsr);
    }
    DrawPrecision(const DrawPrecision&) = delete;
    DrawPrecision& operator=(const DrawPrecision&) = delete;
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
