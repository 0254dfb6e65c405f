// Point renderers: colour rule, culling on reversed, depth variants.
#include <gtest/gtest.h>

#include "host/engine_host.h"
#include "primitives/renderers.h"
#include "tests/raster_test_frame.h"

namespace {

using namespace kx;

using Renderer = int32_t(KX_CDECL*)(PolygonRecord*, int32_t);
constexpr uint16_t kBackground = 0x1234;

struct Points : ::testing::Test {
    kxtest::TestFrame frame{16, 8, kBackground};
};

TEST_F(Points, FlatUsesTheFaceLightSmoothEachVertexLight) {
    auto material = host::makeMaterial(0xFFDF);  // bit 5 set: ignored
    auto polygon = host::makePolygon(&material->record,
                                     {{2, 1, 0, 0, 0, 31, 10, 0}, {5.9, 3.5, 0, 0, 0, 4, 31, 20}}, 20, 7, 31);
    PointsFlat(polygon->record(), 0);
    const uint16_t face = kxtest::litPixel(0xFFDF, 20, 7, 31);
    EXPECT_EQ(frame.pixel(2, 1), face);
    EXPECT_EQ(frame.pixel(5, 3), face);  // screen positions truncated
    EXPECT_EQ(face & 0x20, 0);
    PointsSmooth(polygon->record(), 0);
    EXPECT_EQ(frame.pixel(2, 1), kxtest::litPixel(0xFFFF, 31, 10, 0));
    EXPECT_EQ(frame.pixel(5, 3), kxtest::litPixel(0xFFFF, 4, 31, 20));
    EXPECT_EQ(frame.countNot(kBackground), 2);
    EXPECT_TRUE(frame.guardsIntact());
}

TEST_F(Points, CountZeroAndClippedVerticesDrawNothing) {
    auto material = host::makeMaterial(0xFFFF);
    auto none = host::makePolygon(&material->record, {});
    // Only clip bits 0..5 hide a vertex; host bits 6 and 7 do not.
    auto flagged = host::makePolygon(&material->record, {{1, 1, 5, 0, 0, 0, 0, 0, 1.0f, 0x01},
                                                         {2, 2, 5, 0, 0, 0, 0, 0, 1.0f, 0x20},
                                                         {3, 3, 5, 0, 0, 0, 0, 0, 1.0f, 0xC0}});
    for (Renderer r : {PointsFlat, PointsFlatDepth, PointsSmooth, PointsSmoothDepth}) {
        EXPECT_EQ(r(none->record(), 0), 0);
        r(flagged->record(), 0);
    }
    EXPECT_EQ(frame.countNot(kBackground), 1);
    EXPECT_NE(frame.pixel(3, 3), kBackground);
}

TEST_F(Points, ReversedNeedsDoubleSided) {
    for (Renderer r : {PointsFlat, PointsFlatDepth, PointsSmooth, PointsSmoothDepth}) {
        frame.fill(kBackground);
        frame.fillDepth(0);
        auto single = host::makeMaterial(0xFFFF);
        auto polygon = host::makePolygon(&single->record, {{4, 4, 10, 0, 0, 31, 31, 31}});
        r(polygon->record(), 1);
        EXPECT_EQ(frame.countNot(kBackground), 0);
        auto twoSided = host::makeMaterial(0xFFFF, RenderDoubleSided);
        polygon->record()->material = &twoSided->record;
        r(polygon->record(), 1);
        EXPECT_EQ(frame.pixel(4, 4), 0xFFDF);
        EXPECT_EQ(frame.countNot(kBackground), 1);
    }
}

TEST_F(Points, DepthIsStrictlyGreaterFirstOfEqualWins) {
    auto material = host::makeMaterial(0xFFFF);
    auto polygon = host::makePolygon(&material->record, {{3, 2, 100, 0, 0, 31, 0, 0}, {3, 2, 100, 0, 0, 0, 31, 0},
                                                         {6, 2, 100, 0, 0, 0, 0, 31}});
    frame.depthRef(6, 2) = 101;
    PointsSmoothDepth(polygon->record(), 0);
    EXPECT_EQ(frame.pixel(3, 2), kxtest::litPixel(0xFFFF, 31, 0, 0));
    EXPECT_EQ(frame.depthAt(3, 2), 100);
    EXPECT_EQ(frame.pixel(6, 2), kBackground);  // nearer stored depth
    EXPECT_EQ(frame.depthAt(6, 2), 101);
}

TEST_F(Points, DepthBiasAndUnsignedSum) {
    auto biased = host::makeMaterial(0xFFFF, RenderDepthBias);
    auto polygon = host::makePolygon(&biased->record, {{1, 1, 1}});
    ASSERT_EQ(polygon->vertices[0].screenZ, 0x10000);
    PointsFlatDepth(polygon->record(), 0);
    EXPECT_EQ(frame.depthAt(1, 1), 256);

    // A sum with the top bit set is a large unsigned value: very near, it beats a stored 0x7FFF.
    auto plain = host::makeMaterial(0xFFFF);
    auto near = host::makePolygon(&plain->record, {{2, 1}});
    near->vertices[0].screenZ = int32_t(0x90000000u);
    frame.depthRef(2, 1) = 0x7FFF;
    PointsFlatDepth(near->record(), 0);
    EXPECT_EQ(frame.depthAt(2, 1), 0x9000);
    EXPECT_NE(frame.pixel(2, 1), kBackground);
    // And the bias can carry into the top bit: 0x7F010000 + 0xFF0000 = 0x80000000.
    auto carried = host::makePolygon(&biased->record, {{3, 1}});
    carried->vertices[0].screenZ = 0x7F010000;
    PointsSmoothDepth(carried->record(), 0);
    EXPECT_EQ(frame.depthAt(3, 1), 0x8000);
    EXPECT_TRUE(frame.guardsIntact());
}

// Vertices may lie exactly on the right and bottom limits with their clip flags clear (the
// transform's view volume includes those planes). Their pixel lies outside the frame: nothing is
// written for them, in the frame (its row padding, the row below, past the last row) or in the
// DepthBuffer, while every other inside vertex is drawn.
TEST_F(Points, VerticesOnTheRightAndBottomLimitsWriteNothingOutsideTheFrame) {
    auto material = host::makeMaterial(0xFFFF);
    auto right = host::makePolygon(&material->record, {{16, 0, 5}, {16, 3, 5}, {16.5, 7, 5}, {15, 7, 5}});
    for (Renderer r : {PointsFlat, PointsFlatDepth, PointsSmooth, PointsSmoothDepth}) {
        frame.fill(kBackground);
        frame.fillDepth(0);
        r(right->record(), 0);
        ASSERT_TRUE(frame.guardsIntact());
        EXPECT_EQ(frame.pixel(0, 1), kBackground);
        EXPECT_EQ(frame.pixel(0, 4), kBackground);
        EXPECT_EQ(frame.countNot(kBackground), 1);
        EXPECT_NE(frame.pixel(15, 7), kBackground);
    }
    auto bottom = host::makePolygon(&material->record, {{3, 8, 5}, {16, 8, 5}, {0, 0, 5}});
    for (Renderer r : {PointsFlat, PointsFlatDepth, PointsSmooth, PointsSmoothDepth}) {
        frame.fill(kBackground);
        frame.fillDepth(0);
        r(bottom->record(), 0);
        ASSERT_TRUE(frame.guardsIntact());
        EXPECT_EQ(frame.countNot(kBackground), 1);
        EXPECT_NE(frame.pixel(0, 0), kBackground);
    }
}

}  // namespace
