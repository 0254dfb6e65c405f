// Outlines, polylines and the two line drawers.
#include <gtest/gtest.h>

#include <random>

#include "host/engine_host.h"
#include "primitives/lines.h"
#include "primitives/renderers.h"
#include "tests/raster_test_frame.h"

namespace {

using namespace kx;

using Renderer = int32_t(KX_CDECL*)(PolygonRecord*, int32_t);
constexpr uint16_t kBackground = 0x0841;
constexpr uint16_t kWhite = 0xFFDF;  // 0xFFFF lit at full light
constexpr kx::LightTriple kFull{31 << 16, 31 << 16, 31 << 16};

struct Lines : ::testing::Test {
    kxtest::TestFrame frame{16, 8, kBackground};
    std::unique_ptr<host::Material> material = host::makeMaterial(0xFFFF);

    void line(host::VertexPlacement current, host::VertexPlacement previous, bool depth = false) {
        const VertexRecord c = host::makeVertex(current), p = host::makeVertex(previous);
        if (depth) kx::drawLineDepth(&c, &p, &material->record, kFull);
        else kx::drawLine(&c, &p, &material->record, kFull);
    }
    std::vector<std::pair<int32_t, int32_t>> drawn() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
                if (frame.pixel(x, y) != kBackground) out.push_back({x, y});
        return out;
    }
    using Pixels = std::vector<std::pair<int32_t, int32_t>>;
};

TEST_F(Lines, HorizontalEdgeDrawsLeftEndNotRightEitherWay) {
    const Lines::Pixels expected = {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}};
    line({2, 5}, {7, 5});
    EXPECT_EQ(drawn(), expected);
    frame.fill(kBackground);
    line({7.9, 5.5}, {2.2, 5.1});  // fractions cleared
    EXPECT_EQ(drawn(), expected);
    EXPECT_EQ(frame.pixel(2, 5), kWhite);
}

TEST_F(Lines, EdgeWithinOnePixelDrawsThatPixel) {
    line({3.2, 4.7}, {3.9, 4.1});
    EXPECT_EQ(drawn(), (Lines::Pixels{{3, 4}}));
}

TEST_F(Lines, RightAndBottomLimits) {
    line({16, 1}, {16, 6});  // entirely on the column ClipLimitX
    line({3, 8}, {12, 8});   // entirely on the row ClipLimitY
    EXPECT_EQ(drawn(), Lines::Pixels{});

    line({2, 8}, {2, 3});  // starts on row ClipLimitY: one row higher
    EXPECT_EQ(drawn(), (Lines::Pixels{{2, 4}, {2, 5}, {2, 6}, {2, 7}}));
    frame.fill(kBackground);
    line({10, 0}, {16, 7});  // steep, ending on ClipLimitX: pulled back into column 15
    Lines::Pixels steep = drawn();
    EXPECT_EQ(steep.size(), 7u);
    for (auto [x, y] : steep) EXPECT_LE(x, 15);
    frame.fill(kBackground);
    line({4, 2}, {16, 8});  // shallow, ending on both limits
    EXPECT_EQ(drawn().size(), 12u);
    EXPECT_TRUE(frame.guardsIntact());
}

// A diagonal (|dy| = dx) ending on ClipLimitX is not pulled back: only a steeper one is, so the
// diagonal keeps its pixels (x0 + k, y0 + k).
TEST_F(Lines, ADiagonalEndingOnTheRightLimitKeepsItsPixels) {
    for (bool depth : {false, true}) {
        frame.fill(kBackground);
        frame.fillDepth(0);
        line({10, 1}, {16, 7}, depth);
        EXPECT_EQ(drawn(), (Lines::Pixels{{10, 1}, {11, 2}, {12, 3}, {13, 4}, {14, 5}, {15, 6}})) << depth;
        frame.fill(kBackground);
        line({16, 1}, {10, 7}, depth);  // rising the other way, the right end first
        EXPECT_EQ(drawn(), (Lines::Pixels{{15, 2}, {14, 3}, {13, 4}, {12, 5}, {11, 6}, {10, 7}})) << depth;
    }
}

TEST_F(Lines, DepthTestPassesOnEqualAndWritesDepth) {
    frame.depthRef(1, 2) = 50;  // equal: overwritten
    frame.depthRef(2, 2) = 51;  // nearer: kept
    frame.depthRef(3, 2) = 49;
    line({1, 2, 50}, {4, 2, 50}, true);
    EXPECT_EQ(frame.pixel(1, 2), kWhite);
    EXPECT_EQ(frame.pixel(2, 2), kBackground);
    EXPECT_EQ(frame.pixel(3, 2), kWhite);
    EXPECT_EQ(frame.depthAt(1, 2), 50);
    EXPECT_EQ(frame.depthAt(2, 2), 51);
    EXPECT_EQ(frame.depthAt(3, 2), 50);
    EXPECT_EQ(frame.depthAt(4, 2), 0);  // right end not drawn
}

TEST_F(Lines, DepthRunsAlongTheLineWithBias) {
    auto biased = host::makeMaterial(0xFFFF, RenderDepthBias);
    auto polygon = host::makePolygon(&biased->record, {{0, 0, 10}, {4, 0, 30}});
    PolylineFlatDepth(polygon->record(), 0);  // current = v1 (4,0): exchanged, runs from v0
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(frame.depthAt(x, 0), 10 + 5 * x + 255) << x;
}

TEST_F(Lines, ClosedOutlineDrawsItsEdgesLaterVertexAsCurrent) {
    // Edges (v2, v0), (v0, v1), (v1, v2): the vertical first edge runs from v0 down to v2 and the
    // horizontal last one from v1 to v2, so v2's pixel is the excluded end of both.
    auto polygon = host::makePolygon(&material->record, {{5, 1}, {1, 6}, {5, 6}});
    OutlineFlat(polygon->record(), 0);
    EXPECT_EQ(frame.pixel(5, 6), kBackground);
    for (int32_t y = 1; y < 6; ++y) EXPECT_EQ(frame.pixel(5, y), kWhite) << y;
    for (int32_t x = 1; x < 5; ++x) EXPECT_EQ(frame.pixel(x, 6), kWhite) << x;
    frame.fill(kBackground);
    PolylineFlat(polygon->record(), 0);  // no closing edge
    EXPECT_EQ(frame.pixel(5, 2), kBackground);
    EXPECT_EQ(frame.pixel(1, 6), kWhite);

    frame.fill(kBackground);
    auto single = host::makePolygon(&material->record, {{7, 3}});
    OutlineFlat(single->record(), 0);  // one degenerate edge: one pixel
    EXPECT_EQ(drawn(), (Lines::Pixels{{7, 3}}));
    PolylineFlat(single->record(), 0);
    auto none = host::makePolygon(&material->record, {});
    for (Renderer r : {OutlineFlat, OutlineSmooth, PolylineFlat, PolylineSmooth, OutlineFlatDepth}) r(none->record(), 0);
    EXPECT_EQ(drawn(), (Lines::Pixels{{7, 3}}));
}

TEST_F(Lines, TrivialRejectionOnASharedClipBit) {
    constexpr uint8_t kTop = 1u << 2, kLeft = 1u << 0;
    auto both = host::makePolygon(&material->record, {{4, -3, 0, 0, 0, 0, 0, 0, 1.0f, kTop},
                                                      {9, -1, 0, 0, 0, 0, 0, 0, 1.0f, kTop | kLeft}});
    PolylineFlat(both->record(), 0);
    OutlineFlat(both->record(), 0);
    EXPECT_EQ(drawn(), Lines::Pixels{});
    // One end outside, the other inside: drawn, as far as it lies in the viewport.
    auto one = host::makePolygon(&material->record, {{4, -3, 0, 0, 0, 0, 0, 0, 1.0f, kTop}, {4, 5}});
    PolylineFlat(one->record(), 0);
    EXPECT_EQ(drawn(), (Lines::Pixels{{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}}));
    EXPECT_TRUE(frame.guardsIntact());
}

TEST_F(Lines, SmoothKindsTakeVertexZeroLightEvenWhenCulled) {
    auto polygon = host::makePolygon(&material->record, {{1, 1, 0, 0, 0, 31, 0, 9}, {6, 1, 0, 0, 0, 0, 31, 0}}, 5, 6, 7);
    OutlineSmooth(polygon->record(), 1);  // single-sided and reversed: culled after the copy
    EXPECT_EQ(drawn(), Lines::Pixels{});
    EXPECT_EQ(polygon->record()->lightRed, 31 << 16);
    EXPECT_EQ(polygon->record()->lightGreen, 0);
    EXPECT_EQ(polygon->record()->lightBlue, 9 << 16);

    polygon->record()->lightRed = 0;
    OutlineSmoothDepth(polygon->record(), 1);
    EXPECT_EQ(polygon->record()->lightRed, 31 << 16);
    PolylineSmooth(polygon->record(), 1);  // polylines ignore reversed
    EXPECT_EQ(frame.pixel(1, 1), kxtest::litPixel(0xFFFF, 31, 0, 9));
    EXPECT_EQ(frame.pixel(5, 1), kxtest::litPixel(0xFFFF, 31, 0, 9));

    auto twoSided = host::makeMaterial(0xFFFF, RenderDoubleSided);
    polygon->record()->material = &twoSided->record;
    frame.fill(kBackground);
    OutlineFlat(polygon->record(), 1);
    EXPECT_EQ(frame.pixel(2, 1), kxtest::litPixel(0xFFFF, 31, 0, 9));
}

// Lines whose end points lie outside the viewport without sharing a clip bit are clipped to it:
// the pixels drawn are exactly those of the same line drawn in a larger frame that lie inside the
// viewport, and nothing outside the frame or the DepthBuffer is written.
TEST(LineClipping, OutsideEndPointsAreClippedToTheViewport) {
    constexpr int32_t kOffsetX = 40, kOffsetY = 30, kW = 16, kH = 8;
    std::mt19937 random(77);
    std::uniform_real_distribution<double> coordX(-38, kW + 38), coordY(-28, kH + 28);
    auto material = host::makeMaterial(0xFFFF);
    int32_t drawnLines = 0;
    for (int32_t trial = 0; trial < 600; ++trial) {
        const bool depth = trial & 1;
        const host::VertexPlacement a{coordX(random), coordY(random), 7}, b{coordX(random), coordY(random), 9};
        // End points exactly on the right or bottom limit follow the limit rules instead.
        if (std::floor(a.x) == kW || std::floor(b.x) == kW || std::floor(a.y) == kH || std::floor(b.y) == kH) continue;
        std::vector<std::pair<int32_t, int32_t>> expected, got;
        {
            kxtest::TestFrame big{kW + 2 * kOffsetX, kH + 2 * kOffsetY, kBackground};
            const VertexRecord c = host::makeVertex({a.x + kOffsetX, a.y + kOffsetY, a.z}),
                               p = host::makeVertex({b.x + kOffsetX, b.y + kOffsetY, b.z});
            depth ? kx::drawLineDepth(&c, &p, &material->record, kFull) : kx::drawLine(&c, &p, &material->record, kFull);
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    if (big.pixel(x + kOffsetX, y + kOffsetY) != kBackground) expected.push_back({x, y});
        }
        kxtest::TestFrame small{kW, kH, kBackground};
        const VertexRecord c = host::makeVertex(a), p = host::makeVertex(b);
        depth ? kx::drawLineDepth(&c, &p, &material->record, kFull) : kx::drawLine(&c, &p, &material->record, kFull);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (small.pixel(x, y) != kBackground) got.push_back({x, y});
        ASSERT_EQ(got, expected) << "line (" << a.x << "," << a.y << ") to (" << b.x << "," << b.y << ")";
        ASSERT_TRUE(small.guardsIntact()) << "line (" << a.x << "," << a.y << ") to (" << b.x << "," << b.y << ")";
        drawnLines += !got.empty();
    }
    EXPECT_GT(drawnLines, 100);
}

}  // namespace
