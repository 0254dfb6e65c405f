// The dithered perspective members: q in a common fixed point, the edges and their restart at
// the middle vertex, the end divisions, spans drawn from their nearer end with linear or rational
// stepping, the dither and depth rules, coordinates outside the integer range, and the texels they
// sample against the exact perspective-correct ones.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "entry/cpu_features.h"
#include "rasterizers/dithered_perspective_entries.h"
#include "rasterizers/dithered_perspective_spans.h"
#include "tests/textured_test_support.h"

namespace {

using kx::MemberId;

constexpr std::array<MemberId, 8> kMembers = {
    MemberId::PerspUnlitDither,   MemberId::PerspUnlitDitherDepth,   MemberId::PerspFlatDither,
    MemberId::PerspFlatDitherDepth, MemberId::Persp16UnlitDither, MemberId::Persp16UnlitDitherDepth,
    MemberId::Persp16FlatDither,  MemberId::Persp16FlatDitherDepth,
};

std::string nameOf(MemberId id) { return std::string(kx::memberOf(id).name); }
int32_t textureSize(MemberId id) { return kx::featuresOf(id).texture == kx::TextureSize::Texels16 ? 16 : 128; }
uint8_t renderMode(MemberId id) {
    const kx::MemberFeatures& f = kx::featuresOf(id);
    return static_cast<uint8_t>(RenderPerspective | RenderDither | (f.light == kx::Light::Face ? RenderLit : 0) |
                                (f.texture == kx::TextureSize::Texels16 ? RenderSmallTexture : 0));
}

// ---- arithmetic --------------------------------------------------------------------------------

TEST(DitheredPerspectiveArithmetic, ProductsShareOneFixedPointWithTheLargestInBit30) {
    // Depths 2, 3, 5: qT = 15, qN = 10, qP = 6, the largest scaled into [2^30, 2^31).
    const kx::CommonQ q = kx::commonFixedQ({15.0f, 10.0f, 6.0f});
    EXPECT_EQ(q.exponent, 3);
    EXPECT_EQ(q.q[0], 15 << 27);
    EXPECT_EQ(q.q[1], 10 << 27);
    EXPECT_EQ(q.q[2], 6 << 27);
    // A depth ratio of 20000 leaves the far vertex exactly at 65536; beyond 2^24 it is raised to it.
    const kx::CommonQ far = kx::commonFixedQ({20000.0f, 20000.0f, 1.0f});
    EXPECT_EQ(far.q[0], 1310720000);
    EXPECT_EQ(far.q[2], 65536);
    EXPECT_EQ(kx::commonFixedQ({1e9f, 1e9f, 1.0f}).q[2], 65536);
    EXPECT_GE(kx::commonFixedQ({1e9f, 1e9f, 1.0f}).q[0], 1 << 30);
}

TEST(DitheredPerspectiveArithmetic, QRowStepRoundsToNearestAndTheDivisorNeverReachesZero) {
    EXPECT_EQ(kx::qRowStep(0, 10, 4), 3);    // 2.5 rounds away from zero
    EXPECT_EQ(kx::qRowStep(0, -10, 4), -3);
    EXPECT_EQ(kx::qRowStep(0, 9, 4), 2);     // 2.25
    EXPECT_EQ(kx::qRowStep(7, 7, 9), 0);
    // Depths 1, 1 and 20000 over a 9-row edge: the rounded step overshoots the far vertex's 65536.
    int32_t q = 1310720000;
    const int32_t step = kx::qRowStep(q, 65536, 9);
    for (int row = 0; row < 9; ++row) q += step;
    EXPECT_EQ(q, 65534);
    EXPECT_EQ(kx::qDivisor(q), 1);
    EXPECT_EQ(kx::qDivisor(65536 * 3 + 5), 3);
    EXPECT_EQ(kx::qDivisor(0x7FFF0000), 0x7FFF);
}

TEST(DitheredPerspectiveArithmetic, ShiftsStepsAndTableEnds) {
    // Bit lengths of whole-repeat counts; outside 0..255 that of the magnitude.
    EXPECT_EQ(kx::bitLength(128), 8);
    EXPECT_EQ(kx::bitLength(-1), 1);
    EXPECT_EQ(kx::bitLength(-32768), 16);
    EXPECT_EQ(kx::bitLength(1000), 10);
    // Linear steps: ((end − start) × 256 / w) × 256, truncated toward zero ...
    EXPECT_EQ(kx::linearStep(0, 65536, 3), uint32_t(5592405 * 256));
    EXPECT_EQ(kx::linearStep(65536, 0, 3), uint32_t(-5592405 * 256));
    // ... and across more than 128 repeats still the step modulo one repeat.
    EXPECT_EQ(kx::linearStep(0, 200 * 65536 + 32768, 2), uint32_t(100 * 65536 + 16384) << 16);
    EXPECT_TRUE(kx::stepsLinearly(1 << 30, (1 << 30) + 5));
    EXPECT_TRUE(kx::stepsLinearly(0x40000000 + (1 << 22) - 1, 0x40000000));
    EXPECT_FALSE(kx::stepsLinearly(0x40000000 + (1 << 22), 0x40000000));
}

TEST(DitheredPerspectiveArithmetic, CoordinatesInTheIntegerRangeStayAndOthersMoveByWholeRepeats) {
    int32_t inside[3] = {0, 65536 * 255 + 65535, 12345};
    kx::wrapIntoRange(inside, 65536);
    EXPECT_EQ(inside[0], 0);
    EXPECT_EQ(inside[1], 65536 * 255 + 65535);
    int32_t negative[3] = {-3 * 65536 + 100, -65536, 2 * 65536};
    kx::wrapIntoRange(negative, 65536);
    EXPECT_EQ(negative[0], 100);
    EXPECT_EQ(negative[1], 2 * 65536);
    EXPECT_EQ(negative[2], 5 * 65536);
    int32_t large[3] = {300 * 65536 + 7, 301 * 65536, 302 * 65536};
    kx::wrapIntoRange(large, 65536);
    EXPECT_EQ(large[0], 7);
    EXPECT_EQ(large[2], 2 * 65536);
    // 16 × 16 members move by their repeat of 8192.
    int32_t small[3] = {-1, 8192, 100};
    kx::wrapIntoRange(small, 8192);
    EXPECT_EQ(small[0], 8191);
    EXPECT_EQ(small[1], 16384);
}

// ---- drawing -----------------------------------------------------------------------------------

// The x87 environment: control word and tag word (0xFFFF: every register empty, no MMX state).
struct FpuState {
    uint16_t control, tag;
};
FpuState fpuState() {
    uint16_t env[14];
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));
    return {env[0], env[4]};
}

struct DitheredPerspective : ::testing::Test {
    kxtest::TestFrame frame{320, 240, 0};
    std::unique_ptr<host::Material> material;
    std::unique_ptr<host::Polygon> polygon;

    void useTexture(MemberId id, uint16_t (*texel)(int32_t, int32_t) = kxtest::positionTexel) {
        material = host::makeTexturedMaterial(textureSize(id), texel, renderMode(id));
    }
    void draw(MemberId id, const std::vector<host::VertexPlacement>& v, double light = 31) {
        polygon = host::makePolygon(&material->record, v, light, light, light);
        kxtest::drawTriangle(kx::memberEntry(id), *polygon);
    }
    void clear() {
        frame.fill(0);
        frame.fillDepth(0);
    }
    std::vector<uint16_t> pixels() {
        std::vector<uint16_t> out;
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x) out.push_back(frame.pixel(x, y));
        return out;
    }
};

// A placement at a whole pixel with screen depth 4000 / camera depth (larger is nearer), or the
// screen depth given.
host::VertexPlacement at(double x, double y, double u, double v, double depth, double z = 0) {
    return {.x = x, .y = y, .z = z ? z : 4000.0 / depth, .u = u, .v = v, .viewDepth = static_cast<float>(depth)};
}

TEST_F(DitheredPerspective, EveryRotationOfTheVerticesDrawsTheSameAndTheOtherOrientationNothing) {
    for (MemberId id : kMembers) {
        useTexture(id);
        const auto a = at(5, 3, 0.1, 0.2, 2), b = at(2, 50, 0.3, 0.9, 9), c = at(80, 40, 1.4, 0.7, 4);
        clear();
        draw(id, {a, b, c});
        const std::vector<uint16_t> first = pixels();
        EXPECT_GT(frame.countNot(0), 1000) << nameOf(id);
        for (const auto& order : {std::vector{b, c, a}, std::vector{c, a, b}}) {
            clear();
            draw(id, order);
            EXPECT_EQ(pixels(), first) << nameOf(id);
        }
        clear();
        draw(id, {a, c, b});
        EXPECT_EQ(frame.countNot(0), 0) << nameOf(id);
        EXPECT_TRUE(frame.guardsIntact()) << nameOf(id);
    }
}

// Camera depth and screen depth set apart: equal camera depths step every span linearly, and the
// screen depth alone turns the spans. With u and v on a texel corner, each pixel shows the sign of
// its dither offsets, so the dither word of every pixel can be read back.
TEST_F(DitheredPerspective, SpansRunFromTheNearerEndWithTheirOwnDitherSeeds) {
    const MemberId id = MemberId::PerspUnlitDither;
    useTexture(id);
    for (bool nearerRight : {false, true}) {
        const double zLeft = nearerRight ? 100 : 300, zRight = nearerRight ? 300 : 100;
        const double u = 40.0 / 128, v = 20.0 / 128;
        auto p = [&](double x, double y, double z) {
            return host::VertexPlacement{.x = x, .y = y, .z = z, .u = u, .v = v, .viewDepth = 7.0f};
        };
        frame.fill(0);
        draw(id, {p(3, 0, zLeft), p(3, 40, zLeft), p(90, 40, zRight)});
        uint32_t row = kx::RowDitherSeeds[0];
        int32_t checked = 0;
        for (int32_t y = 0; y < 40; ++y, row ^= row >> 6) {
            int32_t first = -1, end = -1;
            for (int32_t x = 0; x < frame.width; ++x)
                if (frame.pixel(x, y)) {
                    if (first < 0) first = x;
                    end = x + 1;
                }
            if (first < 0) continue;
            uint32_t d = nearerRight ? kx::ColumnDitherSeedsAlt[end & 7] : kx::ColumnDitherSeeds[first & 7];
            d ^= row & 0xFF;
            for (int32_t k = 0; k < end - first; ++k, d ^= d >> 6) {
                const int32_t x = nearerRight ? end - 1 - k : first + k;
                const uint8_t b = static_cast<uint8_t>(d);
                const int32_t column = 40 - (kx::perspectiveDitherU(b) < 0), texelRow = 20 - (kx::perspectiveDitherV(b) < 0);
                ASSERT_EQ(frame.pixel(x, y), kxtest::positionTexel(column, texelRow))
                    << (nearerRight ? "right to left" : "left to right") << " at " << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 1500);
    }
}

// Screen depths on both sides of 0x80000000 (depths around 32768): T and N at 0x7FFF0000, P at
// 0x80010000, two units nearer as the depth buffer takes z (unsigned). By hand, X = (yN − yT) ×
// (zP − zN) − (yP − yN) × (zN − zT) = (40 × 65536) × 0x20000 − 0 > 0 with the wrap-around
// difference 0x20000: the spans run right to left, from P's side, where the camera is nearer too,
// so they step rationally toward the far end. (The exact difference of the signed values,
// −0xFFFE0000, would turn them the other way, to linear stepping from the far end.) Every member
// draws the triangle as it draws the same one with its depths moved below 0x80000000 by one
// constant, and not as with the depth order turned.
TEST_F(DitheredPerspective, ScreenDepthsStraddlingTheSignBitTurnSpansTowardTheNearerEnd) {
    const std::vector<host::VertexPlacement> v = {at(3, 0, 0.1, 0.2, 9), at(3, 40, 0.3, 1.1, 9), at(90, 40, 1.6, 0.9, 2)};
    auto drawWithDepths = [&](MemberId id, uint32_t zT, uint32_t zN, uint32_t zP) {
        polygon = host::makePolygon(&material->record, v, 31, 31, 31);
        polygon->vertices[0].screenZ = static_cast<int32_t>(zT);
        polygon->vertices[1].screenZ = static_cast<int32_t>(zN);
        polygon->vertices[2].screenZ = static_cast<int32_t>(zP);
        clear();
        kxtest::drawTriangle(kx::memberEntry(id), *polygon);
        return pixels();
    };
    for (MemberId id : kMembers) {
        useTexture(id);
        // The direction flag of the polygon drawn last.
        auto rightToLeft = [&] {
            const VertexRecord* r = polygon->vertices.data();
            return kx::spansRunRightToLeft(&r[0], &r[1], &r[2]);
        };
        const std::vector<uint16_t> straddling = drawWithDepths(id, 0x7FFF0000, 0x7FFF0000, 0x80010000);
        EXPECT_EQ(rightToLeft(), 1u);
        EXPECT_GT(frame.countNot(0), 1500) << nameOf(id);
        EXPECT_EQ(straddling, drawWithDepths(id, 0x3FFF0000, 0x3FFF0000, 0x40010000)) << nameOf(id);
        EXPECT_EQ(rightToLeft(), 1u);
        EXPECT_NE(straddling, drawWithDepths(id, 0x40010000, 0x40010000, 0x3FFF0000)) << nameOf(id);
        EXPECT_EQ(rightToLeft(), 0u);
    }
}

// K = |Δu| × n × q(start) × q(end) in single precision, multiplied in the order written. For this
// span the written order, ((53251 × 118) × q(start)) × q(end), rounds to 0x68A20000, while
// 53251 × ((118 × q(start)) × q(end)) rounds to 0x68A1FFFF: LogTable index 0x44 against 0x43, so
// the rational increments of u differ.
TEST_F(DitheredPerspective, RationalNumeratorsMultiplyInTheWrittenOrder) {
    const int32_t qStart = 1182904598, qEnd = 823389268, n = 118, du = 53251;
    const float k = kx::RationalStepper::numerator(du, n, qStart, qEnd);
    EXPECT_EQ(std::bit_cast<uint32_t>(k), 0x68A20000u);
    const float otherOrder = float(du) * (float(n) * float(qStart) * float(qEnd));
    EXPECT_EQ(std::bit_cast<uint32_t>(otherOrder), 0x68A1FFFFu);
    EXPECT_EQ(kx::RationalStepper::numerator(-du, n, qStart, qEnd), k);  // the sign is kept apart

    const kx::RationalStepper stepper({0, 0, qStart}, {du, 0, qEnd}, n);
    const int32_t e = kx::RationalStepper::exponent(float(n) * float(qStart) * (float(n) * float(qStart) - float(qStart - qEnd)));
    EXPECT_EQ(stepper.baseU, 2048 - kx::RationalStepper::logOf(k) + 256 * e);
    ASSERT_NE(kx::RationalStepper::logOf(k), kx::RationalStepper::logOf(otherOrder));
    EXPECT_NE(kx::expEntry(stepper.baseU + stepper.a),
              kx::expEntry(2048 - kx::RationalStepper::logOf(otherOrder) + 256 * e + stepper.a));
}

// The depth written at column x is z + (x − first) × zPixelStep whichever way the span runs: the
// DepthBuffer holds what the affine member of the same triangle writes.
TEST_F(DitheredPerspective, DepthMembersWriteTheAffineDepthsAndRejectEqualDepth) {
    for (MemberId id : {MemberId::PerspUnlitDitherDepth, MemberId::PerspFlatDitherDepth,
                        MemberId::Persp16UnlitDitherDepth, MemberId::Persp16FlatDitherDepth}) {
        for (bool nearerRight : {false, true}) {
            material = kxtest::solidTexture(textureSize(id), 0x4321, renderMode(id));
            const double dL = nearerRight ? 9 : 2, dR = nearerRight ? 2 : 9;
            const std::vector<host::VertexPlacement> v = {at(4, 2, 0, 0, dL), at(6, 60, 0, 1, dL), at(92, 30, 1, 1, dR)};
            frame.fill(0);
            frame.fillDepth(0);
            draw(textureSize(id) == 16 ? MemberId::Affine16UnlitDitherDepth : MemberId::AffineUnlitDitherDepth, v);
            const std::vector<uint16_t> affineDepth = frame.depth;
            frame.fill(0);
            frame.fillDepth(0);
            draw(id, v);
            EXPECT_EQ(frame.depth, affineDepth) << nameOf(id);
            EXPECT_GT(frame.countNot(0), 2000) << nameOf(id);

            // Equal stored depth rejects every pixel; one less lets every pixel through.
            frame.fill(0);
            draw(id, v);
            EXPECT_EQ(frame.countNot(0), 0) << nameOf(id) << " drew at equal depth";
            for (uint16_t& d : frame.depth)
                if (d != kxtest::kGuard && d != 0) --d;
            draw(id, v);
            EXPECT_GT(frame.countNot(0), 2000) << nameOf(id);
            EXPECT_EQ(frame.depth, affineDepth) << nameOf(id);
            EXPECT_TRUE(frame.guardsIntact()) << nameOf(id);
        }
    }
}

TEST_F(DitheredPerspective, TransparentTexelsLeavePixelAndDepthAndFaceLightGoesThroughTheLightTable) {
    for (MemberId id : kMembers) {
        const std::vector<host::VertexPlacement> v = {at(4, 2, 0, 0, 2), at(6, 60, 0, 1, 2), at(92, 30, 1, 1, 9)};
        material = kxtest::solidTexture(textureSize(id), 0, renderMode(id));
        frame.fill(0x1234);
        frame.fillDepth(3);
        draw(id, v);
        EXPECT_EQ(frame.countNot(0x1234), 0) << nameOf(id);
        EXPECT_EQ(frame.depthAt(30, 30), 3) << nameOf(id);

        const uint16_t colour = (20 << 11) | (10 << 6) | 17;
        material = kxtest::solidTexture(textureSize(id), colour, renderMode(id));
        frame.fill(0);
        polygon = host::makePolygon(&material->record, v, 9, 20, 31);
        kxtest::drawTriangle(kx::memberEntry(id), *polygon);
        const bool lit = kx::featuresOf(id).light == kx::Light::Face;
        EXPECT_EQ(frame.pixel(30, 30), lit ? kxtest::litPixel(colour, 9, 20, 31) : colour) << nameOf(id);
    }
}

// ---- sampled against exact texels --------------------------------------------------------------

// The exact perspective-correct texture coordinates of a triangle of whole-pixel vertices, in
// texels of a size × size texture.
struct ExactTriangle {
    std::array<host::VertexPlacement, 3> v;
    int32_t size;

    std::pair<double, double> at(double x, double y) const {
        const auto &a = v[0], &b = v[1], &c = v[2];
        const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        const double lb = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / det;
        const double lc = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / det;
        const double wa = (1 - lb - lc) / a.viewDepth, wb = lb / b.viewDepth, wc = lc / c.viewDepth;
        const double w = wa + wb + wc;
        return {size * (wa * a.u + wb * b.u + wc * c.u) / w, size * (wa * a.v + wb * b.v + wc * c.v) / w};
    }

    // The columns [first, last] of the triangle on row y.
    std::pair<double, double> row(double y) const {
        double first = 1e30, last = -1e30;
        for (int i = 0; i < 3; ++i) {
            const auto &p = v[i], &q = v[(i + 1) % 3];
            if (y < std::min(p.y, q.y) || y > std::max(p.y, q.y)) continue;
            const double x = p.y == q.y ? q.x : p.x + (y - p.y) / (q.y - p.y) * (q.x - p.x);
            first = std::min({first, x, p.y == q.y ? p.x : x});
            last = std::max({last, x, p.y == q.y ? p.x : x});
        }
        return {first, last};
    }
};

// Distance in texels from [lo, hi] to the texel interval [t, t + 1) of a texel read back modulo m.
double distanceToTexel(double lo, double hi, int32_t sampled, int32_t m) {
    const double t = sampled + m * std::round(((lo + hi) / 2 - sampled - 0.5) / m);
    return std::max({0.0, t - hi, lo - (t + 1)});
}

// The error the method leaves beyond its sampling positions and the dither (see measure): the
// LogTable and ExpTable hold logarithms to 1/256, so each rational increment is off by at most
// 2^(1/256) − 1 ≈ 0.3 % (the two tables' halves of it), about a tenth of a texel over a span that
// crosses 40 texels; q enters the end divisions with 15 bits. Half a texel leaves room for that and
// catches a wrong step or a wrong end value, which cost texels.
constexpr double kMaxError = 0.5;
constexpr double kMeanError = 0.05;

struct Accuracy {
    double max = 0, sum = 0;
    int64_t count = 0;
    double mean() const { return count ? sum / double(count) : 0; }
};

// The error of every drawn pixel, in texels, beyond what the method's sampling positions and the
// dither allow: a span row y is drawn with its edges one row below (y + 1), and a pixel at column x
// samples somewhere between x − 1 and x + 2 (left or right corner, with the edges' fractions; not
// beyond the triangle's edges on that row), moved by the dither up to a quarter texel. A perfect
// sampler of that kind scores 0.
void measure(kxtest::TestFrame& frame, const ExactTriangle& t, Accuracy& out) {
    const int32_t m = std::min(t.size, 32);  // what a position texel keeps of its coordinates
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            const uint16_t p = frame.pixel(x, y);
            if (p == 0) continue;
            const auto [first, last] = t.row(y + 1);
            const double from = std::clamp(x - 1.0, first, last), to = std::clamp(x + 2.0, first, last);
            const auto [u0, v0] = t.at(from, y + 1);
            const auto [u1, v1] = t.at(to, y + 1);
            const double eu = distanceToTexel(std::min(u0, u1) - 0.25, std::max(u0, u1) + 0.25, p >> 11, m);
            const double ev = distanceToTexel(std::min(v0, v1) - 0.25, std::max(v0, v1) + 0.25, (p >> 6) & 31, m);
            const double e = std::max(eu, ev);
            out.max = std::max(out.max, e);
            out.sum += e;
            ++out.count;
        }
}

// Spans of 1, 15, 16, 17 and many pixels, one of them ending in the frame's last column: each row
// of a receding rectangle covers exactly its width, nothing outside is touched, and the texels are
// the exact ones (within the dither jitter) at both ends of each row.
TEST_F(DitheredPerspective, SpansOfEveryWidthUpToTheFramesLastColumn) {
    for (MemberId id : kMembers) {
        useTexture(id);
        const int32_t size = textureSize(id);
        for (int32_t width : {1, 15, 16, 17, 60, 320}) {
            for (bool nearerRight : {false, true}) {
                const double x1 = frame.width, x0 = x1 - width;
                const double dL = nearerRight ? 6 : 1.5, dR = nearerRight ? 1.5 : 6;
                // u runs over 20 texels, v over 30.
                const double u1 = 20.0 / size, v1 = 30.0 / size;
                Accuracy accuracy;
                const std::array<host::VertexPlacement, 3> lower = {at(x0, 10, 0, 0, dL), at(x0, 40, 0, v1, dL),
                                                                    at(x1, 40, u1, v1, dR)};
                const std::array<host::VertexPlacement, 3> upper = {at(x0, 10, 0, 0, dL), at(x1, 40, u1, v1, dR),
                                                                    at(x1, 10, u1, 0, dR)};
                std::vector<int32_t> covered(40, 0);
                for (const auto& tri : {lower, upper}) {
                    clear();
                    draw(id, {tri.begin(), tri.end()});
                    ASSERT_TRUE(frame.guardsIntact()) << nameOf(id) << " width " << width;
                    for (int32_t y = 0; y < frame.height; ++y)
                        for (int32_t x = 0; x < frame.width; ++x)
                            if (frame.pixel(x, y)) {
                                ASSERT_TRUE(y >= 10 && y < 40 && x >= x0) << x << "," << y;
                                ++covered[y];
                            }
                    measure(frame, {tri, size}, accuracy);
                }
                for (int32_t y = 10; y < 40; ++y)
                    ASSERT_EQ(covered[y], width) << nameOf(id) << " row " << y << " width " << width;
                EXPECT_LE(accuracy.max, kMaxError) << nameOf(id) << " width " << width;
            }
        }
    }
}

// Where every vertex has the same camera depth, perspective mapping is affine mapping: each pixel
// samples the plain affine member's texel or, moved by the dither's quarter texel, a neighbour.
TEST_F(DitheredPerspective, OneCameraDepthSamplesAsTheAffineMember) {
    for (MemberId id : kMembers) {
        useTexture(id);
        // Magnified: under half a texel per pixel step.
        const std::vector<host::VertexPlacement> v = {at(10, 4, 0.1, 0.2, 5), at(2, 200, 0.3, 0.9, 5),
                                                      at(300, 150, 0.8, 0.7, 5)};
        clear();
        draw(textureSize(id) == 16 ? MemberId::Affine16Unlit : MemberId::AffineUnlit, v);
        const std::vector<uint16_t> affine = pixels();
        clear();
        draw(id, v);
        const std::vector<uint16_t> perspective = pixels();
        const int32_t m = std::min(textureSize(id), 32);
        int32_t same = 0, drawn = 0;
        for (size_t i = 0; i < affine.size(); ++i) {
            ASSERT_EQ(affine[i] == 0, perspective[i] == 0) << nameOf(id) << " pixel " << i;
            if (affine[i] == 0) continue;
            ++drawn;
            same += affine[i] == perspective[i];
            auto apart = [m](int32_t a, int32_t b) { return std::min((a - b + m) % m, (b - a + m) % m); };
            ASSERT_LE(apart(affine[i] >> 11, perspective[i] >> 11), 1) << nameOf(id) << " pixel " << i;
            ASSERT_LE(apart((affine[i] >> 6) & 31, (perspective[i] >> 6) & 31), 1) << nameOf(id) << " pixel " << i;
        }
        EXPECT_GT(drawn, 20000) << nameOf(id);
        EXPECT_GT(same, drawn / 2) << nameOf(id);
    }
}

// The edge that ends at the middle vertex is rebuilt from it for the rows below, on the left
// (the middle vertex N above P) and on the right (P above N).
TEST_F(DitheredPerspective, EdgesRestartAtTheMiddleVertex) {
    for (MemberId id : kMembers) {
        useTexture(id);
        const int32_t size = textureSize(id);
        for (bool middleLeft : {true, false}) {
            // A receding triangle whose middle vertex is the far one.
            const std::array<host::VertexPlacement, 3> tri =
                middleLeft ? std::array{at(160, 2, 0.5, 0, 1.5), at(4, 80, 0, 2.5, 12), at(300, 230, 1.2, 0.4, 2)}
                           : std::array{at(160, 2, 0.5, 0, 1.5), at(20, 230, 0, 0.6, 2), at(316, 90, 2.2, 2.5, 12)};
            clear();
            draw(id, {tri.begin(), tri.end()});
            Accuracy accuracy;
            measure(frame, {tri, size}, accuracy);
            EXPECT_GT(accuracy.count, 20000) << nameOf(id);
            EXPECT_LE(accuracy.max, kMaxError) << nameOf(id) << (middleLeft ? " middle vertex left" : " right");
            EXPECT_LE(accuracy.mean(), kMeanError) << nameOf(id);
        }
    }
}

// Receding planes (floors, walls on either side, steep inclines turned about the view axis),
// seeded, through every member and its affine counterpart.
struct Plane {
    std::array<host::VertexPlacement, 4> corner;  // (0, 0), (1, 0), (1, 1), (0, 1) of the plane
};

std::vector<Plane> recedingPlanes(uint32_t seed, int32_t width, int32_t height) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    auto range = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    const double f = width * 0.6, cx = width / 2.0, cy = height / 2.0;
    std::vector<Plane> planes;
    for (int kind = 0; kind < 4; ++kind) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            // Corner (s, t) lies at o + s·a + t·b in camera space.
            std::array<double, 3> o{}, a{}, b{};
            const double z0 = range(1.8, 3), length = range(5, 60);
            if (kind == 0) {  // floor
                const double half = range(0.5, 1.2), below = range(0.8, 1.5);
                o = {-half, -below, z0}, a = {2 * half, 0, 0}, b = {0, 0, length};
            } else if (kind == 1 || kind == 2) {  // wall on the left or on the right
                const double side = (kind == 1 ? -1 : 1) * range(0.9, 1.5), half = range(0.4, 0.9);
                o = {side, -half, z0}, a = {0, 2 * half, 0}, b = {0, 0, length};
            } else {  // a low, steep floor turned about the view axis
                const double half = range(0.3, 0.8), below = range(0.15, 0.4), turn = range(-1.0, 1.0);
                const double c = std::cos(turn), sn = std::sin(turn);
                o = {-half * c + below * sn, -half * sn - below * c, z0}, a = {2 * half * c, 2 * half * sn, 0},
                b = {0, 0, length};
            }
            const double u0 = range(0, 2), v0 = range(0, 2), su = range(1, 3), sv = range(1, 3) * length / 10;
            Plane plane;
            bool inside = true;
            for (int i = 0; i < 4; ++i) {
                const double s = (i == 1 || i == 2) ? 1 : 0, t = i >= 2 ? 1 : 0;
                const double px = o[0] + s * a[0] + t * b[0], py = o[1] + s * a[1] + t * b[1],
                             pz = o[2] + s * a[2] + t * b[2];
                const double x = std::round(cx + f * px / pz), y = std::round(cy - f * py / pz);
                inside = inside && x >= 0 && x <= width - 1 && y >= 0 && y <= height - 1;
                plane.corner[i] = at(x, y, u0 + s * su, v0 + t * sv, pz);
            }
            if (!inside) continue;
            planes.push_back(plane);
            break;
        }
    }
    return planes;
}

TEST_F(DitheredPerspective, SampledTexelsStayWithinTheMethodsBoundOnRecedingPlanes) {
    for (MemberId id : kMembers) {
        useTexture(id);
        const int32_t size = textureSize(id);
        const MemberId affine = MemberId(kx::memberIndex("Affine" + nameOf(id).substr(5)));
        Accuracy perspective, counterpart;
        for (uint32_t seed = 1; seed <= 6; ++seed)
            for (const Plane& plane : recedingPlanes(seed, frame.width, frame.height)) {
                const auto& c = plane.corner;
                for (const std::array<host::VertexPlacement, 3>& tri :
                     {std::array{c[0], c[2], c[1]}, std::array{c[0], c[3], c[2]}}) {
                    for (auto order : {tri, std::array{tri[0], tri[2], tri[1]}}) {
                        clear();
                        draw(id, {order.begin(), order.end()});
                        if (frame.countNot(0) == 0) continue;  // the other orientation
                        measure(frame, {order, size}, perspective);
                        clear();
                        draw(affine, {order.begin(), order.end()});
                        measure(frame, {order, size}, counterpart);
                    }
                }
            }
        std::printf("%-24s max %.3f mean %.4f texels over %lld pixels; %s max %.3f mean %.4f\n", nameOf(id).c_str(),
                    perspective.max, perspective.mean(), static_cast<long long>(perspective.count),
                    nameOf(affine).c_str(), counterpart.max, counterpart.mean());
        EXPECT_GT(perspective.count, 100000) << nameOf(id);
        EXPECT_LE(perspective.max, kMaxError) << nameOf(id);
        EXPECT_LE(perspective.mean(), kMeanError) << nameOf(id);
        // The planes recede enough that affine mapping is far outside that bound.
        EXPECT_GT(counterpart.mean(), 20 * kMeanError) << nameOf(affine);
    }
}

// ---- the faults of the integer method --------------------------------------------------------

// A far vertex whose q is 65536 is overshot by the rounded edge step; on the edge's last row q
// shifted right 16 is 0. The division uses 1 there, where the quotient is the far vertex's own
// coordinate. With one screen depth the spans run left to right and step linearly from the far
// end, so the first pixel of that row shows the far vertex's texel.
TEST_F(DitheredPerspective, AFarVertexOvershotByTheEdgeStepNeverDividesByZero) {
    for (MemberId id : kMembers) {
        useTexture(id);
        const int32_t size = textureSize(id);
        for (double farDepth : {16384.0, 19000.0, 20000.0, 21000.0, 40000.0})
            for (int32_t rows : {8, 9, 10, 17}) {
                const double uFar = 7.5 / size, vFar = 11.5 / size;
                clear();
                draw(id, {at(0, 0, 0.5, 0.5, 1, 50), at(0, rows, uFar, vFar, farDepth, 50), at(rows, rows, 0.9, 0.7, 1, 50)});
                ASSERT_TRUE(frame.guardsIntact()) << nameOf(id);
                EXPECT_EQ(frame.pixel(0, rows - 1), kxtest::positionTexel(7, 11))
                    << nameOf(id) << " depth " << farDepth << " rows " << rows;
                // Drawn from the near end, the same triangle reaches the same division.
                clear();
                draw(id, {at(0, 0, 0.5, 0.5, 1, 200), at(0, rows, uFar, vFar, farDepth, 10), at(rows, rows, 0.9, 0.7, 1, 200)});
                EXPECT_EQ(frame.countNot(0), rows * (rows + 1) / 2) << nameOf(id);
            }
    }
}

// A tiled floor whose coordinates lie repeats below 0 or beyond the integer range draws exactly as
// the same floor moved into the first repeats: the texels wrap as those of the affine members.
TEST_F(DitheredPerspective, NegativeAndLargeCoordinatesWrapByWholeRepeats) {
    for (MemberId id : kMembers) {
        useTexture(id);
        auto floor = [&](double shiftU, double shiftV) {
            clear();
            draw(id, {at(10, 5, 0.2 + shiftU, 0.3 + shiftV, 8), at(2, 60, 0.1 + shiftU, 2.9 + shiftV, 1.5),
                      at(94, 58, 3.3 + shiftU, 2.7 + shiftV, 1.6)});
            return pixels();
        };
        const std::vector<uint16_t> inRange = floor(0, 0);
        EXPECT_GT(frame.countNot(0), 2000) << nameOf(id);
        for (auto [su, sv] : {std::pair{-3.0, 0.0}, {0.0, -7.0}, {-1.0, -1.0}, {3000.0, 0.0}, {5000.0, 3000.0},
                              {-5000.0, 32000.0}})
            EXPECT_EQ(floor(su, sv), inRange) << nameOf(id) << " shifted by " << su << ", " << sv;
    }
}

// Beyond the host's contract (coordinates spanning thousands of repeats within one triangle,
// camera depths of 0, negative, infinite or not a number) the members may draw anything, but only
// inside the frame, and with no undefined arithmetic (the sanitizer build runs this too).
TEST_F(DitheredPerspective, InputsOutsideTheContractStayInsideTheFrame) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::array<float, 3> depths[] = {{1, 2, 3}, {0, 1, 2}, {-1, 5, 2}, {inf, 1, 1}, {nan, 1, 2}, {1e-30f, 1e30f, 1}};
    const std::array<double, 3> spreads[] = {{0, 0.5, 1}, {0, 1000, -1000}, {-20000, 20000, 0.5}};
    for (MemberId id : kMembers) {
        useTexture(id);
        for (const auto& d : depths)
            for (const auto& c : spreads) {
                clear();
                draw(id, {{.x = 10, .y = 3, .z = 100, .u = c[0], .v = c[2], .viewDepth = d[0]},
                          {.x = 1, .y = 230, .z = 50, .u = c[1], .v = c[0], .viewDepth = d[1]},
                          {.x = 319, .y = 120, .z = 10, .u = c[2], .v = c[1], .viewDepth = d[2]}});
                ASSERT_TRUE(frame.guardsIntact()) << nameOf(id);
            }
    }
}

// Processor state as on entry: x87 stack empty, control word unchanged, no MMX state left.
TEST_F(DitheredPerspective, LeaveTheProcessorStateAsTheyFoundIt) {
    const FpuState before = fpuState();
    for (MemberId id : kMembers) {
        useTexture(id);
        draw(id, {at(10, 5, 0.2, 0.3, 8), at(2, 60, 0.1, 2.9, 1.5), at(94, 58, 3.3, 2.7, 1.6)});
        const FpuState after = fpuState();
        EXPECT_EQ(after.control, before.control) << nameOf(id);
        EXPECT_EQ(after.tag, 0xFFFF) << nameOf(id);
    }
}

// ---- the fast span form against the plain one ----------------------------------------------------

// Spans of random ends drawn by drawSpan's forms (face light looked up lane by lane and by byte
// shuffles, the latter where the processor has them; the AVX2 form where it has that) and by
// drawSpanReference into copies of one row: every pixel and depth entry alike. The ends run over the whole q range (far ends at 65536, so
// that the stepper normalises many times), coordinate differences from 0 to many repeats (bases
// above the written ExpTable, where the fast form leaves the steps to the clamped ones), both
// directions, every dither seed and depths that pass and fail. One span in eight is steep: from
// near the nearest q to near the farthest over a few dozen pixels with coordinates 2^32 apart,
// which normalises the most. Even these take the lower base only to about −4100, not below the
// table's −8192, so no span reaches the hand-over in the middle of a span; it is kept for spans
// the generator does not make.
template <kx::MemberFeatures F>
void expectFastSpansEqualTheReference(uint32_t seed, kx::DitheredSpanRoutine avx2) {
    using Spans = kx::DitheredPerspectiveSpans<F>;
    constexpr int32_t kWidth = 320;
    std::mt19937 rng(seed);
    auto below = [&](uint32_t n) { return static_cast<int32_t>(rng() % n); };
    auto logUniform = [&](int32_t bits) { return static_cast<int32_t>(rng() >> (32 - 1 - below(bits))); };
    std::vector<uint16_t> texels(128 * 128);
    for (auto& t : texels) t = below(16) == 3 ? 0 : static_cast<uint16_t>(rng() | 1);
    int64_t rational = 0, clamped = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        kx::DitheredPerspectiveState s{};
        s.texels = texels.data();
        s.lightRowR = kx::raster.LightTable + 32 * below(32);
        s.lightRowG = kx::raster.LightTable + 1024 + 32 * below(32);
        s.lightRowB = kx::raster.LightTable + 2048 + 32 * below(32);
        s.ditherRow = rng();
        s.rightToLeft = rng() & 1;
        s.z = kx::fromRaw(static_cast<int32_t>(rng()));
        s.zPixelStep = kx::fromRaw(static_cast<int32_t>(rng()) >> below(24));
        auto end = [&](kx::DitheredPerspectiveEdge& e) {
            const int32_t pick = below(8);
            e.q = pick == 0 ? 65536 : pick == 1 ? 0x7FFFFFFF : std::max(65536, logUniform(31));
            e.u = static_cast<int32_t>(rng()) >> below(31);
            e.v = static_cast<int32_t>(rng()) >> below(31);
        };
        end(s.left);
        end(s.right);
        int32_t first = below(kWidth), w = 1 + below(kWidth - first);
        if (trial % 8 == 0) {
            kx::DitheredPerspectiveEdge& near = s.rightToLeft ? s.right : s.left;
            kx::DitheredPerspectiveEdge& far = s.rightToLeft ? s.left : s.right;
            near.q = 0x7FFFFFFF - below(1 << 24);
            far.q = 65536 + below(1 << 16);
            near.u = INT32_MIN + below(1 << 20), far.u = INT32_MAX - below(1 << 20);
            near.v = INT32_MAX - below(1 << 20), far.v = INT32_MIN + below(1 << 20);
            w = 16 + below(64);
            first = below(kWidth - w);
        }
        if (below(4) == 0) s.right.u = s.left.u;  // a zero difference counts as 1
        if (below(4) == 0) s.right.v = static_cast<int32_t>(static_cast<uint32_t>(s.left.v) ^ 0x80000000u);
        const kx::SpanEnd a{s.left.u, s.left.v, s.left.q}, b{s.right.u, s.right.v, s.right.q};
        const kx::SpanEnd& from = s.rightToLeft ? b : a;
        const kx::SpanEnd& to = s.rightToLeft ? a : b;
        if (!kx::stepsLinearly(from.q, to.q)) {
            ++rational;
            clamped += !Spans::tableCovers(kx::RationalStepper(from, to, w));
        }

        std::vector<uint16_t> frame[4], depth[4];
        frame[0].resize(kWidth);
        depth[0].resize(kWidth);
        for (auto& p : frame[0]) p = static_cast<uint16_t>(rng());
        // Stored depths at random, or in blocks of 12 nearest and farthest, so that whole groups
        // of eight pixels fail the test and others pass it.
        const bool blocks = below(3) == 0;
        for (int32_t x = 0; x < kWidth; ++x)
            depth[0][x] = blocks ? ((x / 12) % 2 ? 0xFFFF : 0) : static_cast<uint16_t>(rng());
        frame[3] = frame[2] = frame[1] = frame[0];
        depth[3] = depth[2] = depth[1] = depth[0];
        for (int form = 0; form < 4; ++form) {
            s.frameRow = reinterpret_cast<uint8_t*>(frame[form].data());
            s.depthRow = reinterpret_cast<uint8_t*>(depth[form].data());
            if (form == 0) Spans::drawSpanReference(s, first, first + w);
            else if (form == 1) Spans::template drawSpanWith<Spans::Lookup::Lanes>(s, first, first + w);
            else if (form == 2 && kx::hostShufflesBytes) Spans::template drawSpanWith<Spans::Lookup::Shuffles>(s, first, first + w);
            else if (form == 3 && avx2) avx2(s, first, first + w);
            else frame[form] = frame[0], depth[form] = depth[0];
        }
        for (int form = 1; form < 4; ++form) {
            ASSERT_EQ(frame[form], frame[0]) << "form " << form << " trial " << trial << " first " << first << " width " << w;
            ASSERT_EQ(depth[form], depth[0]) << "form " << form << " trial " << trial;
        }
    }
    // Both the unclamped steps and spans clamped from their start were reached.
    EXPECT_GT(rational - clamped, 1000);
    EXPECT_GT(clamped, 20);
}

TEST_F(DitheredPerspective, FastSpansEqualThePlainFormPixelForPixel) {
    using kx::featuresOf;
    // The AVX2 form of a member where the processor has it.
    auto avx2 = [](MemberId id) {
        return kx::hostSupportsAvx2() ? kx::DitheredPerspectiveAvx2Spans.span[static_cast<int>(id)] : nullptr;
    };
    expectFastSpansEqualTheReference<featuresOf(MemberId::PerspUnlitDither)>(1, avx2(MemberId::PerspUnlitDither));
    expectFastSpansEqualTheReference<featuresOf(MemberId::PerspUnlitDitherDepth)>(2, avx2(MemberId::PerspUnlitDitherDepth));
    expectFastSpansEqualTheReference<featuresOf(MemberId::PerspFlatDither)>(3, avx2(MemberId::PerspFlatDither));
    expectFastSpansEqualTheReference<featuresOf(MemberId::PerspFlatDitherDepth)>(4, avx2(MemberId::PerspFlatDitherDepth));
    expectFastSpansEqualTheReference<featuresOf(MemberId::Persp16UnlitDither)>(5, avx2(MemberId::Persp16UnlitDither));
    expectFastSpansEqualTheReference<featuresOf(MemberId::Persp16UnlitDitherDepth)>(6, avx2(MemberId::Persp16UnlitDitherDepth));
    expectFastSpansEqualTheReference<featuresOf(MemberId::Persp16FlatDither)>(7, avx2(MemberId::Persp16FlatDither));
    expectFastSpansEqualTheReference<featuresOf(MemberId::Persp16FlatDitherDepth)>(8, avx2(MemberId::Persp16FlatDitherDepth));
    // The spans follow the member's depth rule, also one that lets an equal depth pass (the SSE2
    // form only: the AVX2 form is built for the members alone).
    constexpr kx::MemberFeatures equalPasses = [] {
        kx::MemberFeatures f = featuresOf(MemberId::PerspFlatDitherDepth);
        f.depth = kx::Depth::PassGreaterOrEqual;
        return f;
    }();
    expectFastSpansEqualTheReference<equalPasses>(9, nullptr);
}

// Whole triangles through both forms of each member, the AVX2 one where the processor has it:
// receding planes drawn into the same frame and depth buffer in turn give the same pixels and
// depths.
TEST_F(DitheredPerspective, TheAvx2AndSse2FormsDrawTheSameTriangles) {
    if (!kx::hostSupportsAvx2()) GTEST_SKIP() << "the processor has no AVX2";
    for (MemberId id : kMembers) {
        useTexture(id);
        const int index = static_cast<int>(id);
        std::vector<uint16_t> result[2], depths[2];
        for (int form = 0; form < 2; ++form) {
            const kx::TriangleRasterizer entry =
                (form == 0 ? kx::DitheredPerspectiveSse2Entries : kx::DitheredPerspectiveAvx2Entries).entry[index];
            clear();
            for (uint32_t seed = 1; seed <= 4; ++seed)
                for (const Plane& plane : recedingPlanes(seed, frame.width, frame.height)) {
                    const auto& c = plane.corner;
                    for (const auto& tri : {std::array{c[0], c[2], c[1]}, std::array{c[0], c[3], c[2]},
                                            std::array{c[0], c[1], c[2]}, std::array{c[0], c[2], c[3]}}) {
                        polygon = host::makePolygon(&material->record, {tri.begin(), tri.end()}, 20, 25, 31);
                        kxtest::drawTriangle(entry, *polygon);
                    }
                }
            result[form] = pixels();
            depths[form] = frame.depth;
            EXPECT_GT(frame.countNot(0), 20000) << nameOf(id);
            EXPECT_TRUE(frame.guardsIntact()) << nameOf(id);
        }
        EXPECT_EQ(result[1], result[0]) << nameOf(id);
        EXPECT_EQ(depths[1], depths[0]) << nameOf(id);
    }
}

// Eight texels lit by byte shuffles, against one at a time, through rows whose 32 entries all
// differ, so that an entry taken from the wrong half or position shows.
TEST(DitheredPerspectiveLight, ShuffledLookupsTakeEachComponentsOwnEntry) {
    if (!kx::hostShufflesBytes) GTEST_SKIP() << "the processor has no byte shuffle";
    alignas(16) uint8_t rows[3][32];
    for (int c = 0; c < 32; ++c) rows[0][c] = static_cast<uint8_t>(31 - c), rows[1][c] = static_cast<uint8_t>(c ^ 21),
                                 rows[2][c] = static_cast<uint8_t>((c * 7 + 3) & 31);
    kx::SpanState s{};
    s.lightRowR = rows[0], s.lightRowG = rows[1], s.lightRowB = rows[2];
    for (uint32_t start = 0; start < 65536; start += 8) {
        alignas(16) uint16_t texel[8], lit[8];
        for (uint32_t j = 0; j < 8; ++j) texel[j] = static_cast<uint16_t>((start + j) * 40503u);  // every value once
        _mm_store_si128(reinterpret_cast<__m128i*>(lit),
                        kx::faceLitLanes(rows[0], rows[1], rows[2], _mm_load_si128(reinterpret_cast<const __m128i*>(texel))));
        for (int j = 0; j < 8; ++j) ASSERT_EQ(lit[j], kx::faceLitTexel(s, texel[j])) << std::hex << texel[j];
    }
}

}  // namespace
