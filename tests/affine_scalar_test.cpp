// The scalar affine members: plain and dithered sampling, unlit and face-lit, with and without
// depth.
#include <gtest/gtest.h>

#include "rasterizers/packed_uv.h"
#include "tests/textured_test_support.h"

namespace {

struct AffineScalar : ::testing::Test {
    kxtest::TestFrame frame{32, 32, 0};
    std::unique_ptr<host::Material> material = host::makeTexturedMaterial(128, kxtest::positionTexel);
    std::unique_ptr<host::Polygon> polygon;

    // A right triangle over rows 0..size-1 whose texture coordinate is (u0 + x/scale, v0 + y/scale).
    void draw(kx::TriangleRasterizer entry, double size, double z = 10, double u0 = 0, double v0 = 0,
              double scale = 128, double light = 31) {
        polygon = host::makePolygon(&material->record,
                                    {{.x = 0, .y = 0, .z = z, .u = u0, .v = v0},
                                     {.x = 0, .y = size, .z = z, .u = u0, .v = v0 + size / scale},
                                     {.x = size, .y = size, .z = z, .u = u0 + size / scale, .v = v0 + size / scale}},
                                    light, light, light);
        kxtest::drawTriangle(entry, *polygon);
    }
};

TEST(AffineDitherOffsets, Bytes02And82) {
    // Byte 0x02: u 2/256 texel right, v 168/256 texel down.
    EXPECT_EQ(kx::ditherOffsetU(0x02), 2);
    EXPECT_EQ(kx::ditherOffsetV(0x02), 168);
    // Byte 0x82: u 126/256 texel left, v 216/256 texel up.
    EXPECT_EQ(kx::ditherOffsetU(0x82), -126);
    EXPECT_EQ(kx::ditherOffsetV(0x82), -216);
    // On a sample at texel (5.5, 9.5): 0x02 reads (5, 10), 0x82 reads (5, 8) ...
    const uint32_t at = (((9u << 8) | 0x80) << 16) | ((5u << 8) | 0x80);
    EXPECT_EQ(kx::ditheredTexelIndex128(at, 0x02), 10u * 128 + 5);
    EXPECT_EQ(kx::ditheredTexelIndex128(at, 0x82), 8u * 128 + 5);
    // ... and at texel (5.0, 9.0) 0x82 steps u into column 4.
    const uint32_t whole = ((9u << 8) << 16) | (5u << 8);
    EXPECT_EQ(kx::ditheredTexelIndex128(whole, 0x82), 8u * 128 + 4);
    // Offsets wrap with the texture: v just below 0 reads row 127.
    EXPECT_EQ(kx::ditheredTexelIndex128(0x00100010, 0x82), 127u * 128 + 127);
}

TEST_F(AffineScalar, PlainSamplingReadsTheTexelUnderTheCoordinate) {
    // A texture magnified 4 times: pixel x shows texel (x / 4 + 3) of row (y / 4 + 5).
    draw(kx::memberEntry(kx::MemberId::AffineUnlit), 24, 10, 3.0 / 128, 5.0 / 128, 512);
    for (int32_t y = 1; y < 24; y += 5)
        for (int32_t x = 0; x < y; x += 3) {
            // Row y is drawn with the edge values one row below its top: v = 5 + (y + 1) / 4.
            const int32_t v = 5 + (y + 1) / 4, u = 3 + x / 4;
            ASSERT_EQ(frame.pixel(x, y), kxtest::positionTexel(u, v)) << x << "," << y;
        }
}

TEST_F(AffineScalar, DitheredMembersCoverTheSameGeometryWithJitteredTexels) {
    draw(kx::memberEntry(kx::MemberId::AffineUnlit), 24, 10, 3.0 / 128, 5.0 / 128, 512);
    const std::vector<uint16_t> plain = frame.frame;
    frame.fill(0);
    draw(kx::memberEntry(kx::MemberId::AffineUnlitDither), 24, 10, 3.0 / 128, 5.0 / 128, 512);
    int differing = 0;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const uint16_t p = plain[size_t(kxtest::kGuardWords) + size_t(y) * frame.strideWords + x];
            const uint16_t q = frame.pixel(x, y);
            ASSERT_EQ(p == 0, q == 0) << "geometry differs at " << x << "," << y;
            if (p == q) continue;
            ++differing;
            // Up to half a texel in u and one texel in v away from the plain sample.
            EXPECT_LE(std::abs((p >> 11) - (q >> 11)), 1) << x << "," << y;
            EXPECT_LE(std::abs(((p >> 6) & 31) - ((q >> 6) & 31)), 1) << x << "," << y;
        }
    EXPECT_GT(differing, 20);
}

TEST_F(AffineScalar, TransparentTexelsLeavePixelAndDepthInDepthMembers) {
    for (auto entry : {kx::memberEntry(kx::MemberId::AffineUnlitDepth), kx::memberEntry(kx::MemberId::AffineUnlitDitherDepth), kx::memberEntry(kx::MemberId::AffineFlatDitherDepth)}) {
        for (auto& t : material->texels) t = 0;
        frame.fill(0x1234);
        frame.fillDepth(3);
        draw(entry, 20, 10);
        EXPECT_EQ(frame.countNot(0x1234), 0);
        EXPECT_EQ(frame.depthAt(2, 15), 3);
        EXPECT_TRUE(frame.guardsIntact());
        material = host::makeTexturedMaterial(128, kxtest::positionTexel);
    }
}

TEST_F(AffineScalar, EqualDepthIsRejectedAndNearerDepthDrawn) {
    for (auto entry : {kx::memberEntry(kx::MemberId::AffineUnlitDepth), kx::memberEntry(kx::MemberId::AffineUnlitDitherDepth), kx::memberEntry(kx::MemberId::AffineFlatDitherDepth)}) {
        frame.fill(0x1234);
        frame.fillDepth(40);
        draw(entry, 20, 40);
        EXPECT_EQ(frame.countNot(0x1234), 0) << "equal depth must not draw";
        draw(entry, 20, 41);
        EXPECT_NE(frame.pixel(2, 15), 0x1234);
        EXPECT_EQ(frame.depthAt(2, 15), 41);
        EXPECT_EQ(frame.depthAt(25, 15), 40) << "outside the triangle";
    }
}

TEST_F(AffineScalar, DepthBiasLiftsACoplanarPolygonOverAnUnbiasedOne) {
    frame.fillDepth(0);
    draw(kx::memberEntry(kx::MemberId::AffineUnlitDepth), 20, 40);
    for (auto& t : material->texels) t = 0x7FFF;
    material->record.renderMode = RenderDepthBias;
    draw(kx::memberEntry(kx::MemberId::AffineUnlitDepth), 20, 40);
    EXPECT_EQ(frame.pixel(2, 15), 0x7FFF);
    EXPECT_EQ(frame.depthAt(2, 15), 40 + 255);
}

TEST_F(AffineScalar, FaceLightThirtyOneWritesTheLightTableRow) {
    // A LightTable whose row 31 is not the identity: red row 31 maps c to c / 2, green row 31 to
    // 31 - c, blue row 31 to 7.
    uint8_t* table = kx::raster.LightTable;
    for (int c = 0; c < 32; ++c) {
        table[32 * 31 + c] = static_cast<uint8_t>(c / 2);
        table[1024 + 32 * 31 + c] = static_cast<uint8_t>(31 - c);
        table[2048 + 32 * 31 + c] = 7;
    }
    for (auto entry : {kx::memberEntry(kx::MemberId::AffineFlatDither), kx::memberEntry(kx::MemberId::AffineFlatDitherDepth)}) {
        for (auto& t : material->texels) t = static_cast<uint16_t>((20 << 11) | (5 << 6) | 9);
        frame.fill(0);
        draw(entry, 20, 10, 0, 0, 128, 31);
        EXPECT_EQ(frame.pixel(2, 15), (10 << 11) | (26 << 6) | 7);
    }
}

}  // namespace
