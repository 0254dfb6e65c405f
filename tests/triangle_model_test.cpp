// The shared triangle model: vertex order, edge slopes, steps, setup cases, the fill rule.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/engine_host.h"
#include "rasterizers/triangle_model.h"
#include "tests/raster_test_frame.h"

namespace {

using kx::Fixed;
using kx::fromInt;
using kx::fromRaw;

// A family that counts coverage: every pixel it visits is incremented by one.
struct CountEachPixel {
    static void span(kx::SpanState& s, int32_t first, int32_t end) {
        auto* row = reinterpret_cast<uint16_t*>(s.frameRow);
        for (int32_t x = first; x < end; ++x) ++row[x];
    }
};
using CoverageFamily = kx::SpanOnlyFamily<CountEachPixel>;

struct TriangleModel : ::testing::Test {
    kxtest::TestFrame frame{40, 32, 0};
    std::unique_ptr<host::Material> material = host::makeMaterial(0xFFFF);

    void draw(const std::vector<host::VertexPlacement>& v) {
        auto polygon = host::makePolygon(&material->record, v);
        kx::rasterizeTriangle<CoverageFamily>(polygon->record(), &polygon->vertices[0], &polygon->vertices[1],
                                              &polygon->vertices[2]);
    }
    // Covered columns of a row as [first, end), or {0, 0} when empty; fails on holes or overdraw.
    std::pair<int32_t, int32_t> rowSpan(int32_t y) {
        int32_t first = -1, end = -1;
        for (int32_t x = 0; x < frame.width; ++x) {
            const uint16_t p = frame.pixel(x, y);
            EXPECT_LE(p, 1) << "overdraw at " << x << "," << y;
            if (p && first < 0) first = x;
            if (p) end = x + 1;
        }
        if (first < 0) return {0, 0};
        for (int32_t x = first; x < end; ++x) EXPECT_EQ(frame.pixel(x, y), 1) << "hole at " << x << "," << y;
        return {first, end};
    }
};

TEST(TriangleModelSteps, EdgeSlopeFromTableAndByDivision) {
    kxtest::TestFrame frame{4, 4};
    EXPECT_EQ(kx::EdgeSlope(-5, 3).raw, -109226);          // table
    EXPECT_EQ(kx::EdgeSlope(-500, 300).raw, -109226);      // division
    EXPECT_EQ(kx::EdgeSlope(-5, 1), fromInt(-5));
    EXPECT_EQ(kx::EdgeSlope(-5, 2).raw, -5 * 32768);
    EXPECT_EQ(kx::EdgeSlope(32, 1).raw, 0x200000);
    EXPECT_EQ(kx::EdgeSlope(40, 7).raw, (40 * 65536) / 7);  // outside the table's columns
    // Rows 1 and 2 included: the table's entries there are the shift forms, which a short edge
    // takes from the table.
    for (int32_t d = -31; d <= 31; ++d)
        for (int32_t j = 1; j <= 31; ++j) {
            ASSERT_EQ(kx::EdgeSlope(d, j).raw, (d * 65536) / j) << d << "/" << j;
            if (j <= 2) {
                ASSERT_EQ(kx::reciprocalEntry(d, j), d * (65536 / j)) << d << "/" << j;
            }
        }
}

TEST(TriangleModelSteps, RowStepCases) {
    struct Case { int32_t delta, n, step; };
    const Case cases[] = {{-3, 2, -2}, {-3, 3, -1}, {3, 2, 1}, {0, 5, 0}, {7, 1, 7}, {-7, 1, -7}, {10, 4, 2}, {-10, 4, -2}};
    for (const Case& c : cases) EXPECT_EQ(kx::RowStep(c.delta, c.n), c.step) << c.delta << " over " << c.n;
}

TEST(TriangleModelSteps, FixDivSaturatesAndTruncates) {
    struct Case { int32_t a, b, q; };
    const Case cases[] = {
        {0, 5, 0},                     // a = 0: a
        {12345, 0, 12345},             // b = 0: a
        {0x10000, 0x20000, 0x8000},    // 1 / 2
        {-0x10000, 0x30000, -0x5555},  // truncated toward zero
        {0x10000, -0x30000, -0x5555},  // every sign of dividend and divisor
        {-0x10000, -0x30000, 0x5555},
        {0x8000, 1, INT32_MAX},        // |a| >> 15 = 1 ≥ |b|: saturate, same sign
        {-0x8000, 1, INT32_MIN},       // opposite signs
        {0x8000, -1, INT32_MIN},
        {-0x8000, -1, INT32_MAX},
        {0x7FFF, 1, 0x7FFF0000},       // just below the saturation limit
        {INT32_MIN, 0x7FFFFFFF, -65536},  // |a| >> 15 = 0x10000 < |b|: divides, 64-bit dividend
    };
    for (const Case& c : cases) EXPECT_EQ(kx::FixDiv(fromRaw(c.a), fromRaw(c.b)).raw, c.q) << c.a << " / " << c.b;
}

// (a × 65536) / b takes a 32-bit division while a × 65536 fits in 32 bits: the quotient must be
// the low 32 bits of the 64-bit one on both sides of that limit and for every kind of divisor.
TEST(TriangleModelSteps, FractionDivisionIsThe64BitQuotientOnBothSidesOfThe32BitLimit) {
    const int32_t numerators[] = {0, 1, -1, 7, -7, 32766, -32766, 32767, -32767, 32768, -32768, 32769, -32769,
                                  65535, -65536, 0x7FFFFFFF, INT32_MIN};
    const int32_t divisors[] = {1, -1, 2, -2, 3, -3, 7, 31, 32767, -32768, 65536, 0x7FFFFFFF, INT32_MIN};
    for (int32_t a : numerators)
        for (int32_t b : divisors) {
            const int64_t q = (int64_t{a} * 65536) / b;
            EXPECT_EQ(kx::divFraction(a, b), static_cast<int32_t>(static_cast<uint64_t>(q))) << a << " / " << b;
        }
}

TEST(TriangleModelSteps, OrderIsARotationWithTheStatedTies) {
    VertexRecord a{}, b{}, c{};
    auto order = [&](int32_t ya, int32_t yb, int32_t yc) {
        a.screenY = ya, b.screenY = yb, c.screenY = yc;
        const kx::OrderedVertices o = kx::orderVertices(&a, &b, &c);
        return std::vector<const VertexRecord*>{o.top, o.next, o.previous};
    };
    using V = std::vector<const VertexRecord*>;
    EXPECT_EQ(order(0, 1, 2), (V{&a, &b, &c}));
    EXPECT_EQ(order(1, 0, 2), (V{&b, &c, &a}));
    EXPECT_EQ(order(2, 1, 0), (V{&c, &a, &b}));
    EXPECT_EQ(order(5, 5, 5), (V{&a, &b, &c}));   // a wins every tie
    EXPECT_EQ(order(5, 2, 2), (V{&c, &a, &b}));   // c wins a tie against b above a
    EXPECT_EQ(order(5, 5, 2), (V{&c, &a, &b}));
    EXPECT_EQ(order(5, 2, 5), (V{&b, &c, &a}));
    EXPECT_EQ(order(0x50000, 0x5FFFF, 0x50001), (V{&a, &b, &c}));  // full 16.16 rows compared
}

TEST_F(TriangleModel, CounterClockwiseDrawsRowsTenToNineteenOtherOrderNothing) {
    draw({{10, 10}, {5, 20}, {15, 20}});
    for (int32_t y = 0; y < frame.height; ++y) {
        const auto span = rowSpan(y);
        if (y < 10 || y >= 20) EXPECT_EQ(span, (std::pair{0, 0})) << "row " << y;
        else EXPECT_EQ(span, (std::pair{10 - (y - 9 + 1) / 2, 10 + (y - 9) / 2})) << "row " << y;
    }
    EXPECT_EQ(rowSpan(10), (std::pair{9, 10}));  // edges one row step below the top: 9.5 and 10.5
    EXPECT_EQ(rowSpan(19), (std::pair{5, 15}));
    frame.fill(0);
    draw({{10, 10}, {15, 20}, {5, 20}});
    EXPECT_EQ(frame.countNot(0), 0);
    EXPECT_TRUE(frame.guardsIntact());
}

TEST_F(TriangleModel, RightTriangleFillsOneToFourPixels) {
    draw({{0, 0}, {0, 4}, {4, 4}});
    for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(rowSpan(y), (std::pair{0, y + 1})) << "row " << y;
    EXPECT_EQ(rowSpan(4), (std::pair{0, 0}));
    EXPECT_EQ(frame.countNot(0), 1 + 2 + 3 + 4);
}

TEST_F(TriangleModel, DegenerateTrianglesDrawNothing) {
    const std::vector<std::vector<host::VertexPlacement>> cases = {
        {{2, 5}, {9, 5}, {20, 5}},    // one row
        {{10, 3}, {10, 3}, {4, 9}},   // N on the top row at T's column
        {{10, 3}, {14, 3}, {4, 9}},   // N on the top row right of T
        {{3, 3}, {5, 9}, {3, 3}},     // P on the top row at T's column
        {{0, 0}, {4, 4}, {8, 8}},     // collinear
        {{5, 5}, {5, 5}, {5, 5}},     // a point
        {{0, 0}, {4, 4}, {0, 4}},     // clockwise
    };
    for (const auto& c : cases) draw(c);
    EXPECT_EQ(frame.countNot(0), 0);
}

TEST_F(TriangleModel, FlatTopAndFlatBottomCases) {
    draw({{12, 2}, {2, 2}, {7, 12}});  // N on the top row, left of T: one run of 10 rows
    EXPECT_EQ(rowSpan(2), (std::pair{2, 11}));  // 2.5 and 11.5
    EXPECT_EQ(rowSpan(10), (std::pair{6, 7}));
    EXPECT_EQ(rowSpan(11), (std::pair{0, 0}));
    EXPECT_EQ(frame.countNot(0), 9 + 8 + 7 + 6 + 5 + 4 + 3 + 2 + 1);
    frame.fill(0);
    draw({{20, 20}, {30, 30}, {30, 20}});  // P on the top row: one run of 10 rows from T down to N
    EXPECT_EQ(rowSpan(20), (std::pair{21, 30}));
    EXPECT_EQ(rowSpan(28), (std::pair{29, 30}));
    EXPECT_EQ(rowSpan(29), (std::pair{0, 0}));
}

// A family with one interpolant kept raw in `uv` and the dither word, recording for every row
// (with or without pixels) the left-edge value and the dither word of the row.
struct RecordingFamily {
    struct Row { uint32_t value, dither; };
    static inline std::vector<Row> rows;
    static inline int32_t pixelStep = 0;
    static constexpr bool kDepth = false;
    static constexpr bool kDither = true;
    static constexpr int kChannels = 1;
    static constexpr std::array<kx::PixelStepRule, 1> kRules = {kx::PixelStepRule::Fraction};
    static void begin(kx::SpanState&, const PolygonRecord*) {}
    static void load(const kx::SpanState&, const PolygonRecord*, const VertexRecord* v, kx::Channels<1>& c) { c[0] = v->texU; }
    static void publishStart(kx::SpanState& s, const kx::Channels<1>& c) { s.uv = uint32_t(c[0]); }
    static void publishRowSteps(kx::SpanState& s, const kx::Channels<1>& c) { s.uvRowStep = uint32_t(c[0]); }
    static void publishPixelSteps(kx::SpanState&, const kx::Channels<1>& c) { pixelStep = c[0]; }
    struct Rows {
        static constexpr bool kDepth = false;
        static constexpr bool kDither = true;
        static void stepAccumulators(kx::SpanState& s) {
            s.uv += s.uvRowStep;
            rows.push_back({s.uv, s.ditherRow});
        }
        static void drawSpan(kx::SpanState&, int32_t, int32_t) {}
    };
    static void span(kx::SpanState& s) { kx::walkSpans<Rows>(s); }
};

// The interpolant walks down the left edge with its row step, takes a new step (not a new value)
// where the left edge turns at the middle vertex, and the dither word starts from the top row's
// seed and steps on every row, through both runs.
TEST_F(TriangleModel, InterpolantAndDitherCarryAcrossTheMiddleVertex) {
    kx::raster.rowDitherBase = kx::RowDitherSeeds + 3;  // camera vertical origin 3
    for (const bool leftLonger : {false, true}) {
        RecordingFamily::rows.clear();
        // T (10,2) with u = 1, N to the lower left, P to the right; N or P is the lowest vertex.
        const std::vector<host::VertexPlacement> v = {
            {10, 2, 0, 1.0}, {2, leftLonger ? 22.0 : 9.0, 0, 5.0}, {30, leftLonger ? 9.0 : 22.0, 0, 3.0}};
        auto polygon = host::makePolygon(&material->record, v);
        kx::rasterizeTriangle<RecordingFamily>(polygon->record(), &polygon->vertices[0], &polygon->vertices[1],
                                               &polygon->vertices[2]);
        const int32_t uT = 0x10000, uN = 5 * 0x10000, uP = 3 * 0x10000;
        const int32_t h1 = leftLonger ? 20 : 7, h2 = leftLonger ? 7 : 20;
        const int32_t eL = kx::RowStep(uN - uT, h1), eR = kx::RowStep(uP - uT, h2);
        const kx::Fixed d = kx::EdgeSlope(30 - 10, h2) - kx::EdgeSlope(2 - 10, h1);
        EXPECT_EQ(RecordingFamily::pixelStep, kx::FixDiv(kx::fromRaw(eR - eL), d).raw);
        ASSERT_EQ(RecordingFamily::rows.size(), 20u);  // rows 2 … 21
        uint32_t value = uint32_t(uT), dither = kx::RowDitherSeeds[(2 + 3) % 8];
        for (int32_t r = 0; r < 20; ++r) {
            const int32_t step = (leftLonger || r < h1) ? eL : kx::RowStep(uP - uN, h2 - h1);
            value += uint32_t(step);
            EXPECT_EQ(RecordingFamily::rows[r].value, value) << "row " << r << (leftLonger ? ", left edge longer" : "");
            EXPECT_EQ(RecordingFamily::rows[r].dither, dither) << "row " << r;
            dither ^= dither >> 6;
        }
        EXPECT_EQ(RecordingFamily::rows[19].dither, kx::RowDitherSeeds[(5 + 19) % 8]);  // walks the sequence
    }
}

// A family with a state record of its own and an edge hook: it logs every edge the setup hands
// it and every run, each run with the value its own field holds by then.
struct EdgeLoggingFamily {
    struct State : kx::SpanState {
        float lastEdgeRows;  // written by the edge hook, read by the span routine
    };
    static constexpr bool kDepth = false;
    static constexpr bool kDither = false;
    static constexpr int kChannels = 0;
    static inline std::vector<std::string> log;
    static inline const VertexRecord* vertices = nullptr;
    static void begin(State& s, const PolygonRecord*) { EXPECT_EQ(s.lastEdgeRows, 0.0f) << "state starts zeroed"; }
    static void edge(State& s, kx::Edge side, const VertexRecord* from, const VertexRecord* to, int32_t rows) {
        const char* names = "abc";
        log.push_back(std::string(side == kx::Edge::Left ? "L " : "R ") + names[from - vertices] + names[to - vertices] +
                      " " + std::to_string(rows));
        s.lastEdgeRows = static_cast<float>(rows);
    }
    static void span(State& s) { log.push_back("run " + std::to_string(s.rows) + " after " + std::to_string(int(s.lastEdgeRows))); }
};

// The edges of each setup case, as a family that carries values along both edges sees them: the
// new edge at the middle vertex is announced before the second run, on the side that turns.
TEST_F(TriangleModel, EdgeHookSeesTheEdgesOfEachCase) {
    struct Case {
        const char* name;
        std::vector<host::VertexPlacement> v;  // a is the top vertex T, b is N, c is P
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"N on the top row", {{10, 5}, {2, 5}, {6, 15}}, {"L bc 10", "R ac 10", "run 10 after 10"}},
        {"P on the top row", {{2, 5}, {6, 15}, {10, 5}}, {"L ab 10", "R cb 10", "run 10 after 10"}},
        {"left edge turns", {{10, 2}, {2, 10}, {12, 20}},
         {"L ab 8", "R ac 18", "run 8 after 18", "L bc 10", "run 10 after 10"}},
        {"right edge turns", {{10, 2}, {2, 20}, {14, 10}},
         {"L ab 18", "R ac 8", "run 8 after 8", "R cb 10", "run 10 after 10"}},
        {"both end together", {{10, 2}, {2, 12}, {14, 12}}, {"L ab 10", "R ac 10", "run 10 after 10"}},
    };
    for (const Case& c : cases) {
        EdgeLoggingFamily::log.clear();
        auto polygon = host::makePolygon(&material->record, c.v);
        EdgeLoggingFamily::vertices = polygon->vertices.data();
        kx::rasterizeTriangle<EdgeLoggingFamily>(polygon->record(), &polygon->vertices[0], &polygon->vertices[1],
                                                 &polygon->vertices[2]);
        EXPECT_EQ(EdgeLoggingFamily::log, c.log) << c.name;
    }
}

// Two triangles sharing an edge neither overlap nor leave a gap: a convex quad split into two
// triangles along either diagonal fills every pixel of its interior exactly once. In every row the
// two halves meet exactly at the shared diagonal, computed once from its upper vertex.
TEST_F(TriangleModel, QuadSplitIntoTwoTrianglesFillsItsInteriorExactlyOnce) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int32_t quads = 0, meetings = 0;
    for (int32_t trial = 0; trial < 500; ++trial) {
        const double cx = 12 + 16 * unit(random), cy = 10 + 12 * unit(random), r = 3 + 7 * unit(random);
        const double base = 6.28 * unit(random);
        std::vector<host::VertexPlacement> q;
        for (int32_t k = 0; k < 4; ++k) {  // decreasing angles: counter-clockwise on a y-down screen
            const double angle = base - k * 1.5708 + 0.5 * (unit(random) - 0.5);
            q.push_back({std::floor(cx + r * std::cos(angle)), std::floor(cy + r * std::sin(angle))});
        }
        bool convex = true;
        for (int32_t k = 0; k < 4; ++k) {
            const auto &p0 = q[k], &p1 = q[(k + 1) % 4], &p2 = q[(k + 2) % 4];
            convex = convex && (p1.x - p0.x) * (p2.y - p1.y) - (p1.y - p0.y) * (p2.x - p1.x) < 0;
        }
        if (!convex) continue;
        ++quads;
        const int32_t i0 = trial & 1;  // either diagonal
        frame.fill(0);
        draw({q[i0], q[(i0 + 2) % 4], q[(i0 + 3) % 4]});
        std::vector<std::pair<int32_t, int32_t>> a;
        for (int32_t y = 0; y < frame.height; ++y) a.push_back(rowSpan(y));
        frame.fill(0);
        draw({q[i0], q[(i0 + 1) % 4], q[(i0 + 2) % 4]});
        std::vector<std::pair<int32_t, int32_t>> b;
        for (int32_t y = 0; y < frame.height; ++y) b.push_back(rowSpan(y));
        draw({q[i0], q[(i0 + 2) % 4], q[(i0 + 3) % 4]});
        for (int32_t y = 0; y < frame.height; ++y) {
            rowSpan(y);  // no pixel twice, no hole inside a row of the whole quad
            const bool both = a[y].second > a[y].first && b[y].second > b[y].first;
            if (both) {
                ++meetings;
                EXPECT_TRUE(a[y].second == b[y].first || b[y].second == a[y].first) << "row " << y;
            }
        }
        ASSERT_FALSE(HasFailure()) << "quad (" << q[0].x << "," << q[0].y << ") (" << q[1].x << "," << q[1].y << ") ("
                                   << q[2].x << "," << q[2].y << ") (" << q[3].x << "," << q[3].y << ")";
    }
    EXPECT_GT(quads, 200);
    EXPECT_GT(meetings, 1000);
    EXPECT_TRUE(frame.guardsIntact());
}

}  // namespace

// ---- the setup's values against the rules, computed apart with 64-bit arithmetic -------------

namespace rules {

int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int32_t minus(int32_t a, int32_t b) { return low32(int64_t{a} - b); }
int32_t slope(int32_t dx, int32_t n) { return n == 2 ? low32(int64_t{dx} * 32768) : low32(int64_t{dx} * 65536 / n); }
int32_t rowStep(int32_t delta, int32_t n) { return n == 2 ? (delta >> 1) : low32(int64_t{delta} / n); }
int32_t fraction(int32_t a, int32_t b) {  // FixDiv
    if (a == 0 || b == 0) return a;
    if ((std::llabs(a) >> 15) >= std::llabs(b)) return (a < 0) == (b < 0) ? INT32_MAX : INT32_MIN;
    return low32(int64_t{a} * 65536 / b);
}
int32_t pixelStep(kx::PixelStepRule rule, int32_t eL, int32_t eR, int32_t d) {
    const int32_t delta = minus(eR, eL);
    if (delta == 0) return 0;
    switch (rule) {
    case kx::PixelStepRule::Fraction: return fraction(delta, d);
    case kx::PixelStepRule::Lane: return static_cast<int16_t>(low32(int64_t{delta} * 65536 / d));
    case kx::PixelStepRule::Depth: return (d >> 6) != 0 ? low32(int64_t{delta} / (d >> 6) * 1024) : delta;
    }
    return 0;
}

}  // namespace rules

// Three channels, one per rule (texture, a 16-bit light lane, and a full 32-bit lane value that
// takes the lane rule past its 32-bit quotients), plus depth; it records what the setup publishes
// and the edges of each run.
struct StepRecordingFamily {
    static constexpr bool kDepth = true;
    static constexpr bool kDither = false;
    static constexpr int kChannels = 3;
    static constexpr std::array<kx::PixelStepRule, 3> kRules = {kx::PixelStepRule::Fraction, kx::PixelStepRule::Lane,
                                                                kx::PixelStepRule::Lane};
    struct Run { int32_t rows, xLeft, xLeftStep, xRight, xRightStep; };
    static inline std::vector<std::array<int32_t, 4>> rowSteps;
    static inline std::array<int32_t, 4> start{}, pixel{};
    static inline std::vector<Run> runs;
    static void begin(kx::SpanState&, const PolygonRecord*) {}
    static void load(const kx::SpanState&, const PolygonRecord*, const VertexRecord* v, kx::Channels<3>& c) {
        c = {v->texU, v->vertexRed & 0xFFFF, v->vertexGreen};
    }
    static void publishStart(kx::SpanState&, const kx::Channels<3>& c) { start = {c[0], c[1], c[2], 0}; }
    static void publishRowSteps(kx::SpanState&, const kx::Channels<3>& c) { rowSteps.push_back({c[0], c[1], c[2], 0}); }
    static void publishPixelSteps(kx::SpanState&, const kx::Channels<3>& c) { pixel = {c[0], c[1], c[2], 0}; }
    static void span(kx::SpanState& s) {
        // Depth is published after the family's channels: its values are those the run starts with.
        if (runs.empty()) start[3] = s.z.raw;
        runs.push_back({s.rows, s.xLeft.raw, s.xLeftStep.raw, s.xRight.raw, s.xRightStep.raw});
        rowSteps.back()[3] = s.zRowStep.raw;
        pixel[3] = s.zPixelStep.raw;
    }
};

// Random triangles, from a few pixels to edges of thousands of rows and columns, with random
// 32-bit interpolants: every edge slope, row step, pixel step and run equals the one the rules
// give. The span routines share this setup with their reference twins, so this is its check.
TEST(TriangleSetupValues, EveryStepEqualsTheRuleOnRandomTriangles) {
    kxtest::TestFrame frame{8, 40};
    auto material = host::makeMaterial(0xFFFF, RenderDepthBias);
    auto polygon = host::makePolygon(&material->record, {{0, 0}, {0, 0}, {0, 0}});
    std::mt19937 random(2024);
    auto any = [&] { return static_cast<int32_t>(random()); };
    int32_t general = 0, flat = 0, lanePast32Bits = 0, saturated = 0;
    for (int32_t trial = 0; trial < 40000; ++trial) {
        const int32_t rows = std::array{8, 40, 600, 30000}[trial % 4];  // rows and columns an edge may span
        const int32_t columns = std::array{8, 40, 600, 30000}[(trial / 4) % 4];
        std::uniform_int_distribution<int32_t> across(-columns, columns), down(0, rows);
        VertexRecord* v = polygon->vertices.data();
        const int32_t top = static_cast<int32_t>(random() % 40);
        for (int k = 0; k < 3; ++k) {
            // Rows at or below the top row (some on it: the flat cases), with random fraction bits.
            const int32_t row = (k == trial % 3) ? top : top + (random() % 5 == 0 ? 0 : down(random));
            v[k].screenY = row * 65536 + static_cast<int32_t>(random() & 0xFFFF);
            v[k].screenX = static_cast<int32_t>(static_cast<uint32_t>(std::clamp(across(random), -32768, 32767)) << 16) |
                           static_cast<int32_t>(random() & 0xFFFF);
            v[k].texU = any(), v[k].vertexRed = any(), v[k].vertexGreen = any(), v[k].screenZ = any();
            if (trial % 5 == 0) v[k].texU = any() >> 12;  // small texture deltas too
        }
        StepRecordingFamily::rowSteps.clear();
        StepRecordingFamily::runs.clear();
        kx::rasterizeTriangle<StepRecordingFamily>(polygon->record(), &v[0], &v[1], &v[2]);

        // The model: order, snap, case, then each value by the rules.
        const VertexRecord *a = &v[0], *b = &v[1], *c = &v[2], *T, *N, *P;
        if (b->screenY >= a->screenY) (c->screenY >= a->screenY) ? (T = a, N = b, P = c) : (T = c, N = a, P = b);
        else (c->screenY > b->screenY) ? (T = b, N = c, P = a) : (T = c, N = a, P = b);
        auto col = [](const VertexRecord* x) { return int32_t(int16_t(uint32_t(x->screenX) >> 16)); };
        auto row = [](const VertexRecord* x) { return int32_t(int16_t(uint32_t(x->screenY) >> 16)); };
        auto values = [](const VertexRecord* x) {
            return std::array<int32_t, 4>{x->texU, x->vertexRed & 0xFFFF, x->vertexGreen, rules::low32(int64_t{x->screenZ} + 0xFF0000)};
        };
        const int32_t h1 = row(N) - row(T), h2 = row(P) - row(T);
        const auto iT = values(T), iN = values(N), iP = values(P);
        auto steps = [](const std::array<int32_t, 4>& from, const std::array<int32_t, 4>& to, int32_t n) {
            std::array<int32_t, 4> out{};
            for (int i = 0; i < 4; ++i) out[i] = rules::rowStep(rules::minus(to[i], from[i]), n);
            return out;
        };
        using Run = StepRecordingFamily::Run;
        std::vector<Run> runs;
        std::vector<std::array<int32_t, 4>> rowSteps;
        std::array<int32_t, 4> start{}, pixel{};
        if (h1 == 0 || h2 == 0) {
            const bool nOnTop = h1 == 0;
            const VertexRecord *left = nOnTop ? N : T, *right = nOnTop ? T : P, *bottom = nOnTop ? P : N;
            const int32_t n = row(bottom) - row(left), width = col(right) - col(left);
            if (width > 0 && n > 0) {
                ++flat;
                runs.push_back({n, col(left) * 65536, rules::slope(col(bottom) - col(left), n), col(right) * 65536,
                                rules::slope(col(bottom) - col(right), n)});
                start = values(left);
                rowSteps.push_back(steps(values(left), values(bottom), n));
                pixel = steps(values(left), values(right), width);
            }
        } else {
            const int32_t sL = rules::slope(col(N) - col(T), h1), sR = rules::slope(col(P) - col(T), h2);
            const int32_t d = rules::minus(sR, sL);
            if (d > 0) {
                ++general;
                const auto eL = steps(iT, iN, h1), eR = steps(iT, iP, h2);
                start = iT;
                rowSteps.push_back(eL);
                const uint32_t wide = static_cast<uint32_t>(std::llabs(rules::minus(eR[2], eL[2])));
                lanePast32Bits += eR[2] != eL[2] && (wide >> 15) >= static_cast<uint32_t>(d);
                saturated += eR[0] != eL[0] && (std::llabs(rules::minus(eR[0], eL[0])) >> 15) >= d;
                for (int i = 0; i < 4; ++i)
                    pixel[i] = rules::pixelStep(i < 3 ? StepRecordingFamily::kRules[i] : kx::PixelStepRule::Depth, eL[i], eR[i], d);
                runs.push_back({std::min(h1, h2), col(T) * 65536, sL, col(T) * 65536, sR});
                if (h2 > h1) {
                    rowSteps.push_back(steps(iN, iP, h2 - h1));
                    runs.push_back({h2 - h1, 0, rules::slope(col(P) - col(N), h2 - h1), 0, sR});
                } else if (h1 > h2) {
                    runs.push_back({h1 - h2, 0, sL, col(P) * 65536, rules::slope(col(N) - col(P), h1 - h2)});
                }
            }
        }
        const auto& got = StepRecordingFamily::runs;
        ASSERT_EQ(got.size(), runs.size()) << "trial " << trial;
        for (size_t r = 0; r < runs.size(); ++r) {
            EXPECT_EQ(got[r].rows, runs[r].rows) << "trial " << trial << " run " << r;
            EXPECT_EQ(got[r].xLeftStep, runs[r].xLeftStep) << "trial " << trial << " run " << r;
            EXPECT_EQ(got[r].xRightStep, runs[r].xRightStep) << "trial " << trial << " run " << r;
            if (r == 0) {
                EXPECT_EQ(got[r].xLeft, runs[r].xLeft) << "trial " << trial;
                EXPECT_EQ(got[r].xRight, runs[r].xRight) << "trial " << trial;
            }
        }
        if (runs.empty()) continue;
        EXPECT_EQ(StepRecordingFamily::start, start) << "trial " << trial;
        EXPECT_EQ(StepRecordingFamily::pixel, pixel) << "trial " << trial;
        EXPECT_EQ(StepRecordingFamily::rowSteps, rowSteps) << "trial " << trial;
        ASSERT_FALSE(HasFailure()) << "trial " << trial;
    }
    // The fixture reaches the rare paths: lane quotients past 32 bits and saturated texture steps.
    EXPECT_GT(general, 10000);
    EXPECT_GT(flat, 1000);
    EXPECT_GT(lanePast32Bits, 100);
    EXPECT_GT(saturated, 100);
}
