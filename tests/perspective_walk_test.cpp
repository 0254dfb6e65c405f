// The arithmetic of the float perspective walk: x87 precision and conversions, the texel register,
// and how a row is cut into runs (short spans, lead-in, segments, remainder).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "perspective/walk.h"

namespace {

using kx::PerspRow;
using kx::x87::Ext;

TEST(PerspectiveX87, RoundingBiasRoundsToNearestEvenAndWrapsOutsideItsRange) {
    struct Case {
        Ext value;
        int64_t rounded;
    };
    const Case cases[] = {
        {0.4L, 0}, {0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {1000.75L, 1001}, {8388606.7L, 8388607}, {-0.3L, 0},
        // Outside [0, 2^23) the bias would give a wrong value: the same rounding, kept whole.
        {-0.6L, -1}, {-100.5L, -100}, {-65536.2L, -65536}, {9000000.4L, 9000000}, {1e12L, 1000000000000},
    };
    for (const Case& c : cases) EXPECT_EQ(kx::x87::roundBiased(c.value), c.rounded) << double(c.value);
    // Wrapped to the 16 bits of a coordinate, a negative value is its positive twin a repeat up.
    EXPECT_EQ(uint16_t(kx::x87::roundBiased(-300.2L)), uint16_t(kx::x87::roundBiased(65536.0L - 300.2L)));
}

TEST(PerspectiveX87, TruncationGoesTowardZeroAndNonFiniteGivesZero) {
    EXPECT_EQ(kx::x87::truncateToInteger(1.9L), 1);
    EXPECT_EQ(kx::x87::truncateToInteger(-1.9L), -1);
    EXPECT_EQ(kx::x87::truncateToInteger(-70000.5L), -70000);
    EXPECT_EQ(kx::x87::truncateToInteger(NAN), 0);
    EXPECT_EQ(kx::x87::truncateToInteger(INFINITY), 0);
}

TEST(PerspectiveX87, ExtendedPrecisionSetsPrecisionAndRoundingAndRestoresTheHostsWord) {
    const uint16_t entry = kx::x87::controlWord();
    for (uint16_t host : {uint16_t(0x027F), uint16_t(0x007F), uint16_t(0x0C7F)}) {
        kx::x87::loadControlWord(host);
        {
            const kx::x87::ExtendedPrecision precision;
            EXPECT_EQ(kx::x87::controlWord(), 0x037F) << std::hex << host;
            // 1/3 in 64 bits differs from its 53-bit rounding.
            volatile Ext third = 1.0L / 3.0L;
            EXPECT_NE(third, Ext(1.0 / 3.0));
        }
        EXPECT_EQ(kx::x87::controlWord(), host);
    }
    kx::x87::loadControlWord(entry);
}

// The runs a walk draws: (count) per call, and the texel coordinates of every pixel.
struct Recorded {
    std::vector<int32_t> runs;
    std::vector<uint32_t> registers;
};
template <bool Small>
Recorded walk(const PerspRow& row, int32_t width, bool leadIn = false) {
    Recorded r;
    auto draw = [&](uint32_t reg, uint32_t step, int32_t count) {
        r.runs.push_back(count);
        for (int32_t i = 0; i < count; ++i, reg += step) r.registers.push_back(reg);
    };
    if constexpr (Small) kx::walkPerspectiveSmall(row, width, draw);
    else kx::walkPerspective(row, width, leadIn, draw);
    return r;
}

// q 1 → 4 across the span, u from 0 to 100 texels.
constexpr PerspRow kReceding{1.0L, 0.0L, 0.0L, 0.25L, 25.0L, 12.5L};

TEST(PerspectiveWalk, ShortSpansLeadInSegmentsAndRemainder) {
    struct Case {
        int32_t width;
        bool leadIn;
        std::vector<int32_t> runs;
    };
    const Case cases[] = {
        {1, false, {1}},          {15, false, {15}},      {16, false, {16}},       {17, false, {17}},
        {20, true, {20}},         {21, false, {16, 5}},   {21, true, {2, 16, 3}},  {34, true, {2, 16, 16}},
        {32, false, {16, 16}},    {40, false, {16, 16, 8}}, {300, true, {2, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                                                   16, 16, 16, 16, 16, 16, 16, 16, 10}},
    };
    for (const Case& c : cases) {
        const Recorded r = walk<false>(kReceding, c.width, c.leadIn);
        EXPECT_EQ(r.runs, c.runs) << "width " << c.width << (c.leadIn ? " with lead-in" : "");
        EXPECT_EQ(int32_t(r.registers.size()), c.width);
    }
}

TEST(PerspectiveWalk, SmallTextureLoopsCutShortSpansAtSixteenWithoutLeadIn) {
    const std::pair<int32_t, std::vector<int32_t>> cases[] = {
        {1, {1}}, {16, {16}}, {17, {16, 1}}, {33, {16, 16, 1}}, {48, {16, 16, 16}}};
    for (const auto& [width, runs] : cases) EXPECT_EQ(walk<true>(kReceding, width).runs, runs) << width;
}

TEST(PerspectiveWalk, EqualQStepsLinearlyAndWrapsEveryRepeat) {
    // q = 1 at both ends, u from 0 to 256 texels over 128 pixels: texel column 2x modulo 128.
    const PerspRow flat{1.0L, 0.0L, 0.0L, 1.0L, 256.0L, 64.0L};
    for (bool leadIn : {false, true}) {
        const Recorded r = walk<false>(flat, 128, leadIn);
        for (int32_t x = 0; x < 128; ++x) {
            const uint32_t index = kx::perspTexelIndex128(r.registers[x]);
            EXPECT_EQ(index % 128, uint32_t(2 * x) % 128) << "pixel " << x;
            EXPECT_EQ(index / 128, uint32_t(x / 2) % 128) << "pixel " << x;
        }
    }
    // The same span on a 16 × 16 texture wraps every 16 texels.
    const Recorded r = walk<true>(flat, 128);
    for (int32_t x = 0; x < 128; ++x) EXPECT_EQ(kx::perspTexelIndex16(r.registers[x]) % 16, uint32_t(2 * x) % 16);
}

TEST(PerspectiveWalk, SegmentEndsComeFromDivisionsNotFromSteps) {
    // Pixel 16k + 16 of a long span starts a segment at the rounded quotient of that position.
    const Recorded r = walk<false>(kReceding, 64);
    for (int32_t k = 1; k < 4; ++k) {
        const Ext t = 16.0L * k / 64;
        const Ext q = 1.0L + (0.25L - 1.0L) * t, uq = 25.0L * t;
        const int64_t expected = std::llround(double(uq * 512 / q));
        EXPECT_NEAR(double(r.registers[16 * k] >> 16), double(expected % 65536), 1.0) << k;
    }
}

}  // namespace
