// The arithmetic of the float perspective walk: the precision it runs at and its conversions on
// both float units, the texel register, and how a row is cut into runs (short spans, lead-in,
// segments, remainder).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "perspective/spans.h"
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

// 53-bit precision and round to nearest on the x87 unit, round to nearest without flushing on the
// SSE unit, whatever the host set; the host's words come back exactly.
TEST(PerspectiveX87, DrawPrecisionSetsDoubleNearestAndRestoresTheHostsWords) {
    const uint16_t entryControl = kx::x87::controlWord();
    const uint32_t entryMxcsr = kx::x87::mxcsr();
    const std::pair<uint16_t, uint32_t> hosts[] = {
        {0x037F, 0x1F80}, {0x027F, 0x1F80}, {0x007F, 0x9FC0}, {0x0C7F, 0x3F80}, {0x047F, 0x5F80}};
    for (const auto& [control, mxcsr] : hosts) {
        kx::x87::loadControlWord(control);
        kx::x87::loadMxcsr(mxcsr);
        {
            const kx::x87::DrawPrecision precision;
            EXPECT_EQ(kx::x87::controlWord(), 0x027F) << std::hex << control;
            EXPECT_EQ(kx::x87::mxcsr() & ~0x3Fu, 0x1F80u) << std::hex << mxcsr;
            // 1/3 on the x87 stack is its double rounding.
            volatile Ext one = 1.0L;
            volatile Ext third = one / 3.0L;
            EXPECT_EQ(third, Ext(1.0 / 3.0));
            // A denormal double survives the SSE unit.
            volatile double tiny = 1e-310;
            volatile double half = tiny * 0.5;
            EXPECT_NE(half, 0.0);
        }
        EXPECT_EQ(kx::x87::controlWord(), control);
        EXPECT_EQ(kx::x87::mxcsr() & ~0x3Fu, mxcsr & ~0x3Fu);
        kx::x87::loadControlWord(entryControl);
        kx::x87::loadMxcsr(entryMxcsr);
    }
}

// The conversions of the two units agree everywhere, also where a 32-bit conversion has no result.
TEST(PerspectiveX87, BothUnitsConvertAlike) {
    const kx::x87::DrawPrecision precision;
    const double values[] = {0.0,          0.5,          1.5,        -2.5,         2147483647.4, 2147483647.6,
                             -2147483648.0, -2147483648.6, 3e9,       -3e9,          1e15,         -1e19,
                             1e30,         8388607.4999, 8388607.5, 8388606.5,    -0.49,        NAN,
                             INFINITY,     -INFINITY};
    for (double x : values) {
        EXPECT_EQ(kx::Sse2Unit::round(x), kx::X87Unit::round(x)) << x;
        EXPECT_EQ(kx::Sse2Unit::truncate(x), kx::X87Unit::truncate(x)) << x;
        EXPECT_EQ(kx::Sse2Unit::roundBiased(x), kx::X87Unit::roundBiased(x)) << x;
    }
}

// The runs a walk draws: (count) per call, and the texel coordinates of every pixel.
struct Recorded {
    std::vector<int32_t> runs;
    std::vector<uint32_t> registers;
};
template <bool Small, class U = kx::X87Unit>
Recorded walk(const PerspRow& row, int32_t width, bool leadIn = false) {
    const kx::x87::DrawPrecision precision;
    Recorded r;
    auto draw = [&](uint32_t reg, uint32_t step, int32_t count) {
        if (count == 0) return;  // a span without a remainder: nothing drawn
        r.runs.push_back(count);
        for (int32_t i = 0; i < count; ++i, reg += step) r.registers.push_back(reg);
    };
    if constexpr (Small) kx::walkPerspectiveSmall<U>(row, width, draw);
    else kx::walkPerspective<U>(row, width, leadIn, draw);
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

// A far end so far (q tiny, u·q huge) that its quotient has no 64-bit integer: the segments still
// step to it, with no overflow in the steps, and every pixel of the span is drawn.
TEST(PerspectiveWalk, SegmentEndsBeyondTheIntegerRangeStillGiveEveryPixel) {
    constexpr PerspRow farAway{1.0L, 100.0L, 50.0L, 1e-30L, 1e10L, -1e10L};
    for (const int32_t width : {21, 32, 37, 64}) {
        for (const bool leadIn : {false, true}) {
            const Recorded r = walk<false>(farAway, width, leadIn);
            EXPECT_EQ(r.registers.size(), size_t(width)) << width << (leadIn ? " with lead-in" : "");
        }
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


// The walks against a second, plain reading of their rules in double precision, pixel by pixel:
// u alone (v = 0, so no carries reach u) and v alone (u = 0). Short spans, the lead-in, every
// segment and the remainder; rows receding to the right and to the left, and one with equal q.
struct Span1D {
    double leftQ, leftC, rightQ, rightC;  // q and coordinate·q at both ends
};
constexpr float kReciprocals[24] = {1.0f,      1.0f,      0.5f,      0.333333f, 0.25f,     0.2f,      0.166667f, 0.142857f,
                                    0.125f,    0.111111f, 0.1f,      0.090909f, 0.083333f, 0.076923f, 0.071429f, 0.066667f,
                                    0.0625f,   0.058824f, 0.055556f, 0.052632f, 0.05f,     0.047619f, 0.045455f, 0.043478f};
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Each pixel's coordinate as the rules give it: in the u field (texels × 512) and in the v field
// (start and step with their two lowest bits dropped, texels × 128).
struct RuleCoordinates {
    std::vector<int64_t> u, v;
};
RuleCoordinates directRule(const Span1D& s, int32_t width, bool leadIn) {
    RuleCoordinates out;
    auto run = [&](int64_t start, int64_t step, int32_t count) {
        for (int32_t i = 0; i < count; ++i) out.u.push_back(start + i * step), out.v.push_back((start >> 2) + i * (step >> 2));
    };
    if (width <= 20) {
        const int64_t cL = std::llrint(s.leftC * (512 / s.leftQ));
        const double cR = s.rightC * (512 / s.rightQ);
        run(cL, std::llrint((cR - cL) * kReciprocals[width]), width);
        return out;
    }
    const double share = 16.0 / width, dQ = (s.rightQ - s.leftQ) * share, dC = (s.rightC - s.leftC) * share;
    double q = s.leftQ, c = s.leftC;
    int64_t start = std::llrint(c * (512 / q));
    int32_t rest = width;
    if (leadIn) {
        q += dQ * 2 / 16, c += dC * 2 / 16;
        const int64_t end = std::llrint(c * (512 / q));
        run(start, floorDiv(end - start, 2), 2);
        start = end, rest -= 2;
    }
    for (int32_t k = 0; k < rest / 16; ++k) {
        q += dQ, c += dC;
        const int64_t end = std::llrint(c * (512 / q));
        run(start, floorDiv(end - start, 16), 16);
        start = end;
    }
    if (const int32_t r = rest % 16)
        run(start, std::llrint((s.rightC * (512 / s.rightQ) - start) * kReciprocals[r]), r);
    return out;
}

// The same for the 16 × 16 span loops: truncation, no lead-in, short spans up to 16.
std::vector<int64_t> smallRule(const Span1D& s, int32_t width) {
    std::vector<int64_t> out;
    auto run = [&](int64_t start, int64_t step, int32_t count) {
        for (int32_t i = 0; i < count; ++i) out.push_back(start + i * step);
    };
    const float inverse = 1.0f / width;
    if (width <= 16) {
        const float cL = float(s.leftC * (512 / s.leftQ));
        run(int64_t(std::trunc(cL)), int64_t(std::trunc((s.rightC * (512 / s.rightQ) - cL) * inverse)), width);
        return out;
    }
    const double share = 16.0 * inverse, dQ = (s.rightQ - s.leftQ) * share, dC = (s.rightC - s.leftC) * share;
    double q = s.leftQ, c = s.leftC;
    int64_t start = int64_t(std::trunc(c * (512 / q)));
    for (int32_t k = 0; k < width / 16; ++k) {
        q += dQ, c += dC;
        const int64_t end = int64_t(std::trunc(c * (512 / q)));
        run(start, floorDiv(end - start, 16), 16);
        start = end;
    }
    if (const int32_t r = width % 16) run(start, (int64_t(std::trunc(s.rightC * (512 / s.rightQ))) - start) / r, r);
    return out;
}

TEST(PerspectiveWalk, EveryPixelIsWhereTheWalkRulesPutIt) {
    const Span1D spans[] = {
        {1.0, 0.0, 0.25, 25.0},       // receding: 0 → 100 texels
        {0.3125, 30.1, 1.0, 3.3},     // approaching: 96.3 → 3.3 texels
        {0.75, 3.3, 0.75, 60.1},      // equal q
        {1.0, 7.7, 0.0625, 0.03125},  // steep: 7.7 → 0.5 texels
    };
    for (const Span1D& s : spans) {
        for (int32_t width = 1; width <= 70; ++width) {
            for (bool leadIn : {false, true}) {
                if (leadIn && width <= 20) continue;
                const PerspRow uOnly{s.leftQ, s.leftC, 0.0L, s.rightQ, s.rightC, 0.0L};
                const PerspRow vOnly{s.leftQ, 0.0L, s.leftC, s.rightQ, 0.0L, s.rightC};
                const RuleCoordinates want = directRule(s, width, leadIn);
                const Recorded u = walk<false>(uOnly, width, leadIn), v = walk<false>(vOnly, width, leadIn);
                ASSERT_EQ(u.registers.size(), want.u.size());
                for (int32_t x = 0; x < width; ++x) {
                    EXPECT_EQ(u.registers[x] >> 16, uint32_t(want.u[x]) & 0xFFFF)
                        << "u, width " << width << (leadIn ? " lead-in" : "") << " pixel " << x << " q " << s.leftQ;
                    EXPECT_EQ(v.registers[x] & 0x3FFF, uint32_t(want.v[x]) & 0x3FFF)
                        << "v, width " << width << (leadIn ? " lead-in" : "") << " pixel " << x << " q " << s.leftQ;
                }
            }
            const PerspRow uOnly{s.leftQ, s.leftC, 0.0L, s.rightQ, s.rightC, 0.0L};
            const std::vector<int64_t> want = smallRule(s, width);
            const Recorded u = walk<true>(uOnly, width);
            ASSERT_EQ(u.registers.size(), want.size());
            for (int32_t x = 0; x < width; ++x)
                EXPECT_EQ(u.registers[x] >> 16, uint32_t(want[x]) & 0xFFFF)
                    << "16 x 16 u, width " << width << " pixel " << x << " q " << s.leftQ;
        }
    }
}

// Segment ends whose quotients lie on or within 2^-12 of a half (texels × 512), against the exact
// quotient rounded to nearest, ties to even. Each case places the quotients of u and v at the
// first two segment ends; the rest follow from the row. With q a power of two and a width whose
// 16 / width is exact, the walk's arithmetic is exact and the ties are true ties.
struct HalfwayCase {
    Ext leftQ, rightQ;
    int32_t width;
    bool leadIn;
    Ext u1, u2, v1, v2;  // quotients at the first and second segment end
};

Ext nearestEven(Ext x) {
    const Ext n = std::floor(x), f = x - n;
    if (f != 0.5L) return f < 0.5L ? n : n + 1;
    return std::fmod(n, 2.0L) == 0 ? n : n + 1;
}

TEST(PerspectiveWalk, SegmentEndsNearAHalfRoundToNearestEven) {
    const kx::x87::DrawPrecision precision;
    constexpr Ext e = 1.0L / 4096;
    // v's ends lie at 3.5 modulo 4, so that rounding up or down shows in the v field (v / 4).
    const HalfwayCase cases[] = {
        {1.0L, 1.0L, 64, false, 20001.5L, 20038.5L, 1199.5L, 1315.5L},  // ties, odd and even in turn
        {0.5L, 0.5L, 64, true, 3000.5L, 2971.5L, 803.5L, 931.5L},       // falling, after a lead-in
        {1.0L, 0.25L, 40, false, 10000.5L + e, 30001.5L - e, 2003.5L + e, 4003.5L - e},  // receding
        {0.25L, 1.0L, 36, true, 50000.5L + e, 40001.5L + e, 6003.5L + e, 5003.5L - e},   // approaching
    };
    for (const HalfwayCase& k : cases) {
        const int32_t first = k.leadIn ? 2 : 16;  // position of the first segment end
        auto qAt = [&](Ext p) { return k.leftQ + (k.rightQ - k.leftQ) * p / k.width; };
        // The line of c·q through the two placed quotients, extended to both edges.
        auto edges = [&](Ext c1, Ext c2, Ext& left, Ext& right) {
            const Ext a = c1 * qAt(first) / 512, b = c2 * qAt(first + 16) / 512, slope = (b - a) / 16;
            left = a - slope * first, right = a + slope * (k.width - first);
        };
        PerspRow row{k.leftQ, 0, 0, k.rightQ, 0, 0};
        edges(k.u1, k.u2, row.leftUQ, row.rightUQ);
        edges(k.v1, k.v2, row.leftVQ, row.rightVQ);

        std::vector<int32_t> starts;
        std::vector<uint32_t> registers;
        int32_t at = 0;
        kx::walkPerspective<kx::X87Unit>(row, k.width, k.leadIn, [&](uint32_t reg, uint32_t, int32_t count) {
            starts.push_back(at), registers.push_back(reg), at += count;
        });
        ASSERT_EQ(at, k.width);
        ASSERT_GE(starts.size(), 3u);
        // Every run after the first starts at a segment end.
        for (size_t i = 1; i < starts.size(); ++i) {
            const Ext p = starts[i], q = qAt(p);
            const Ext u = (row.leftUQ + (row.rightUQ - row.leftUQ) * p / k.width) * 512 / q;
            const Ext v = (row.leftVQ + (row.rightVQ - row.leftVQ) * p / k.width) * 512 / q;
            const Ext uf = u - std::floor(u), vf = v - std::floor(v);
            // Placed ends are within 2^-12 of a half; any end is a true tie or clear of one by far
            // more than the walk's rounding errors, so that its nearest integer is beyond doubt.
            if (p <= first + 16) {
                ASSERT_LT(std::fabs(uf - 0.5L), 0.001L) << "u placed near a half at " << p;
                ASSERT_LT(std::fabs(vf - 0.5L), 0.001L) << "v placed near a half at " << p;
            }
            ASSERT_TRUE(uf == 0.5L || std::fabs(uf - 0.5L) > 1e-9L) << "u " << double(u) << " at " << p;
            ASSERT_TRUE(vf == 0.5L || std::fabs(vf - 0.5L) > 1e-9L) << "v " << double(v) << " at " << p;
            const int64_t uWant = int64_t(nearestEven(u)), vWant = int64_t(nearestEven(v));
            EXPECT_EQ(registers[i] >> 16, uint32_t(uWant) & 0xFFFF)
                << "u " << double(u) << " at pixel " << p << ", width " << k.width << (k.leadIn ? " lead-in" : "");
            EXPECT_EQ(registers[i] & 0xFFFF, uint32_t(vWant >> 2) & 0x3FFF)
                << "v " << double(v) << " at pixel " << p << ", width " << k.width << (k.leadIn ? " lead-in" : "");
        }
    }
}

// Quotients at and around the ends of the rounding bias's range, where the SSE2 walk's quick check
// hands over to the conversion (below 0, and just below 2^23 - 0.5, where the biased single rounds
// up to 2^24): the left end's register and, over 40 pixels, every segment end's, as the x87 walk's.
TEST(PerspectiveWalk, Sse2QuotientsAroundTheBiasRangeAreTheX87s) {
    const kx::x87::DrawPrecision precision;
    // Just under 2^23 - 0.5: the biased sum of `below` is exact; that of `tie` rounds up to
    // 2^24 - 0.5, which as a single rounds to 2^24 (the conversion's 2^23 - 1 is not the word).
    const double below = 8388607.5 - 0x1p-29, tie = 8388607.5 - 0x1p-30;
    const double quotients[] = {-1.0,  -0.75, -0.5,   -0.3, -0.25,   -0.2,   -0.0,      0.0,       0.25,
                                0.5,   1.5,   65535.5, below, tie,   8388607.5, 8388608.0, 8388606.5};
    using Run = std::tuple<uint32_t, uint32_t, int32_t>;
    for (const double u : quotients) {
        for (const double v : {3.0, u}) {
            for (const int32_t width : {1, 40}) {
                // q = 1 at both ends: u·q × 512 / q is the quotient itself, the same all along.
                const PerspRow row{1.0L, Ext(u / 512), Ext(v / 512), 1.0L, Ext(u / 512), Ext(v / 512)};
                std::vector<Run> x87, sse2;
                auto into = [](std::vector<Run>& out) {
                    return [&out](uint32_t r, uint32_t s, int32_t c) { out.emplace_back(r, s, c); };
                };
                kx::walkPerspective<kx::X87Unit>(row, width, false, into(x87));
                kx::walkPerspective<kx::Sse2Unit>(row, width, false, into(sse2));
                EXPECT_EQ(sse2, x87) << "u " << u << " v " << v << " width " << width;
            }
        }
    }
    // Where the biased single rounds up to 2^24 its low bits are 0, one on from 2^23 - 1.
    for (const auto& [u, want] : {std::pair{below, 0xFFFFu}, std::pair{tie, 0u}}) {
        const PerspRow top{1.0L, Ext(u / 512), 0.0L, 1.0L, Ext(u / 512), 0.0L};
        uint32_t reg = 1;
        kx::walkPerspective<kx::Sse2Unit>(top, 1, false, [&](uint32_t r, uint32_t, int32_t) { reg = r; });
        EXPECT_EQ(reg >> 16, want) << u;
    }
}

// The walks on SSE2 doubles against the x87 reference, run by run, on rows as the row loop makes
// them (single-precision values and steps): receding, approaching and flat rows, coordinates far
// beyond one repeat and below zero, every width up to 300, with and without the lead-in.
TEST(PerspectiveWalk, Sse2DoublesWalkAsTheX87Reference) {
    std::mt19937 rng(530053);
    std::uniform_real_distribution<float> unit(0, 1);
    int64_t runs = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const float qL = 0.01f + 100 * unit(rng) * unit(rng), qR = (trial % 5 == 0) ? qL : 0.01f + 100 * unit(rng) * unit(rng);
        const float reach = trial % 3 == 0 ? 30000.0f : 300.0f;
        auto coordinate = [&](float q) { return (unit(rng) - 0.25f) * reach * q; };
        const kx::RowSum values[6] = {{qL, unit(rng) * 1e-3f}, {coordinate(qL), unit(rng)}, {coordinate(qL), -unit(rng)},
                                      {qR, -unit(rng) * 1e-3f}, {coordinate(qR), unit(rng)}, {coordinate(qR), unit(rng)}};
        const kx::SteppedRow row{values[0], values[1], values[2], values[3], values[4], values[5]};
        const int32_t width = 1 + static_cast<int32_t>(rng() % 300);
        const bool leadIn = rng() & 1;
        using Run = std::tuple<uint32_t, uint32_t, int32_t>;
        std::vector<Run> x87, sse2, x87Small, sse2Small;
        const kx::x87::DrawPrecision precision;
        auto into = [](std::vector<Run>& out) {
            return [&out](uint32_t reg, uint32_t step, int32_t count) { out.emplace_back(reg, step, count); };
        };
        kx::walkPerspective<kx::X87Unit>(row, width, leadIn, into(x87));
        kx::walkPerspective<kx::Sse2Unit>(row, width, leadIn, into(sse2));
        kx::walkPerspectiveSmall<kx::X87Unit>(row, width, into(x87Small));
        kx::walkPerspectiveSmall<kx::Sse2Unit>(row, width, into(sse2Small));
        ASSERT_EQ(sse2, x87) << "trial " << trial << " width " << width;
        ASSERT_EQ(sse2Small, x87Small) << "trial " << trial << " width " << width;
        // The row loop's packed stepping on SSE2 against the x87 one: the same stored values, and
        // the same runs walked from its lanes.
        kx::PerspEdges edges{};
        for (int side = 0; side < 2; ++side) {
            const kx::RowSum* v = values + 3 * side;
            kx::setPerspEdge(edges, side ? kx::Edge::Right : kx::Edge::Left,
                             {v[0].before, v[0].step, v[1].before, v[1].step, v[2].before, v[2].step});
        }
        kx::PerspEdges x87Edges = edges;
        const kx::PerspRowLanes lanes = kx::stepPerspRow<kx::Sse2Unit>(edges);
        kx::stepPerspRow<kx::X87Unit>(x87Edges);
        ASSERT_EQ(std::memcmp(&edges, &x87Edges, sizeof edges), 0) << "trial " << trial;
        std::vector<Run> fromLanes;
        kx::walkPerspective<kx::Sse2Unit>(lanes, width, leadIn, into(fromLanes));
        ASSERT_EQ(fromLanes, x87) << "trial " << trial << " width " << width;
        runs += int64_t(x87.size());
    }
    EXPECT_GT(runs, 20000);
}

}  // namespace
