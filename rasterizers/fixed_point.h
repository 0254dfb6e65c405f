// The 16.16 fixed-point format of screen positions, edge slopes, depth and light levels: a signed
// 32-bit value with 16 fraction bits. Arithmetic wraps modulo 2^32 like the machine words it models;
// the raw shifts of the format live only in this file.
//
//   bit 31            16 15             0
//      [ integer part   | fraction       ]
#pragma once

#include <compare>
#include <cstdint>
#include <type_traits>

namespace kx {

struct Fixed {
    int32_t raw;
    friend constexpr bool operator==(Fixed, Fixed) = default;
    friend constexpr auto operator<=>(Fixed, Fixed) = default;
};

constexpr Fixed fromRaw(int32_t raw) { return Fixed{raw}; }
constexpr Fixed fromInt(int32_t n) { return Fixed{static_cast<int32_t>(static_cast<uint32_t>(n) << 16)}; }

// Integer part, truncated toward minus infinity (arithmetic shift).
constexpr int32_t whole(Fixed f) { return f.raw >> 16; }
// Bits 16..31 as an unsigned 16-bit number: the value a DepthBuffer entry holds.
constexpr uint16_t highBits(Fixed f) { return static_cast<uint16_t>(static_cast<uint32_t>(f.raw) >> 16); }
// The same value with its fraction cleared: the pixel it lies in, still in 16.16.
constexpr Fixed floorPixel(Fixed f) { return Fixed{static_cast<int32_t>(static_cast<uint32_t>(f.raw) & 0xFFFF0000u)}; }

constexpr Fixed operator+(Fixed a, Fixed b) {
    return Fixed{static_cast<int32_t>(static_cast<uint32_t>(a.raw) + static_cast<uint32_t>(b.raw))};
}
constexpr Fixed operator-(Fixed a, Fixed b) {
    return Fixed{static_cast<int32_t>(static_cast<uint32_t>(a.raw) - static_cast<uint32_t>(b.raw))};
}
constexpr Fixed& operator+=(Fixed& a, Fixed b) { return a = a + b; }
constexpr Fixed& operator-=(Fixed& a, Fixed b) { return a = a - b; }

// Wrapping 32-bit helpers for interpolants kept as plain words.
constexpr int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// (a × 65536) / b with a 64-bit dividend, truncated toward zero; the low 32 bits of the quotient.
// While a × 65536 fits in 32 bits the quotient does too, and a 32-bit division gives it.
constexpr int32_t divFraction(int32_t a, int32_t b) {
    if (a > -32768 && a < 32768) return (a * 65536) / b;
    return static_cast<int32_t>(static_cast<uint64_t>((static_cast<int64_t>(a) * 65536) / b));
}

// divFraction(a, b) where the quotient is known to fit in 32 bits (|a| < |b| × 2^15): the
// processor's one 64-by-32-bit division, with no test of a's size on the way (the compiler would
// make a 64-bit dividend a library call).
constexpr int32_t fittingFraction(int32_t a, int32_t b) {
#if defined(__i386__) || defined(__x86_64__)
    if (!std::is_constant_evaluated()) {
        int32_t quotient, remainder;
        asm("idivl %4"
            : "=a"(quotient), "=d"(remainder)
            : "a"(static_cast<int32_t>(static_cast<uint32_t>(a) << 16)), "d"(a >> 16), "rm"(b)
            : "cc");
        return quotient;
    }
#endif
    return divFraction(a, b);
}

constexpr uint32_t magnitudeOf(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// 16.16 division with saturation, used for per-pixel gradients.
constexpr Fixed FixDiv(Fixed a, Fixed b) {
    if (a.raw == 0 || b.raw == 0) return a;
    if ((magnitudeOf(a.raw) >> 15) >= magnitudeOf(b.raw))
        return Fixed{(a.raw < 0) == (b.raw < 0) ? INT32_MAX : INT32_MIN};
    return Fixed{fittingFraction(a.raw, b.raw)};
}

static_assert(whole(fromRaw(-1)) == -1 && highBits(fromRaw(-1)) == 0xFFFF);
static_assert(floorPixel(fromRaw(0x0003FFFF)) == fromInt(3));
static_assert(FixDiv(fromInt(1), fromInt(2)) == fromRaw(0x8000));
static_assert(FixDiv(fromRaw(0x7FFFFFFF), fromRaw(1)) == fromRaw(INT32_MAX));
static_assert(FixDiv(fromRaw(-0x10000), fromRaw(1)) == fromRaw(INT32_MIN));
static_assert(divFraction(32767, -1) == -32767 * 65536 && divFraction(-32767, 7) == -306774016);
static_assert(divFraction(32768, 3) == 715827882 && divFraction(-32768, -1) == INT32_MIN);

}  // namespace kx
