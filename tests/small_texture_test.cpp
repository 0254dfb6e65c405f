// The small-texture members: the coordinate shift and 16 × 16 address, screen-door translucency,
// the depth rules, and Gouraud lookups with the dithered green level kept inside the LightTable.
#include <gtest/gtest.h>

#include "rasterizers/affine_setup.h"
#include "rasterizers/small_texture_spans.h"
#include "tests/textured_test_support.h"

namespace {

struct SmallTexture : ::testing::Test {
    kxtest::TestFrame frame{32, 32, 0};
    std::unique_ptr<host::Material> material = host::makeTexturedMaterial(16, kxtest::positionTexel, RenderSmallTexture);
    std::unique_ptr<host::Polygon> polygon;

    // A right triangle over rows 0..size-1 with one texture coordinate and one light everywhere.
    void drawFlat(kx::TriangleRasterizer entry, double size, double z = 10, double u = 0, double v = 0,
                  double green = 31, double red = 31, double blue = 31) {
        polygon = host::makePolygon(&material->record,
                                    {{.x = 0, .y = 0, .z = z, .u = u, .v = v, .red = red, .green = green, .blue = blue},
                                     {.x = 0, .y = size, .z = z, .u = u, .v = v, .red = red, .green = green, .blue = blue},
                                     {.x = size, .y = size, .z = z, .u = u, .v = v, .red = red, .green = green, .blue = blue}});
        kxtest::drawTriangle(entry, *polygon);
    }
    // The dither byte of pixel (x, y) of a triangle whose top row is 0.
    static uint8_t ditherByte(int32_t x, int32_t y, int32_t first) {
        uint32_t row = kx::RowDitherSeeds[0];
        for (int32_t i = 0; i < y; ++i) row ^= row >> 6;
        uint32_t d = kx::ColumnDitherSeeds[first & 7] ^ (row & 0xFF);
        for (int32_t i = first; i < x; ++i) d ^= d >> 6;
        return static_cast<uint8_t>(d);
    }
};

TEST_F(SmallTexture, HalfARepeatIsColumnEightAndOneRepeatWraps) {
    using Family = kx::AffineFamily<kx::featuresOf(kx::MemberId::Affine16Unlit), kx::lanes::Sse2>;
    VertexRecord v = host::makeVertex({.u = 0.5, .v = 1.0});
    kx::Channels<Family::kChannels> c{};
    Family::load(Family::State{}, nullptr, &v, c);
    EXPECT_EQ(c[0], 4096);
    EXPECT_EQ(kx::uvLane(c[0]), 0x0800u);
    EXPECT_EQ(kx::texelIndex16(kx::packUV(c[0], c[1])), 8u) << "column 8 of row 0";

    drawFlat(kx::memberEntry(kx::MemberId::Affine16Unlit), 8, 10, 0.5, 1.0);
    EXPECT_EQ(frame.pixel(1, 5), kxtest::positionTexel(8, 0));
    drawFlat(kx::memberEntry(kx::MemberId::Affine16Unlit), 8, 10, 1.0, 0.5 + 1.0 / 16);
    EXPECT_EQ(frame.pixel(1, 5), kxtest::positionTexel(0, 9));
}

TEST_F(SmallTexture, ScreenDoorAgainstTheOpacity) {
    for (auto entry : {kx::memberEntry(kx::MemberId::Affine16UnlitTranslucent), kx::memberEntry(kx::MemberId::Affine16FlatTranslucentDepth), kx::memberEntry(kx::MemberId::Affine16SmoothTranslucent)}) {
        material->record.opacity = 0;
        frame.fill(0);
        drawFlat(entry, 24);
        EXPECT_EQ(frame.countNot(0), 0) << "opacity 0 draws nothing";

        // A pixel shows where its dither byte is below the opacity; at 255 only a byte of 255
        // would stay closed.
        // An opacity equal to the dither byte of a drawn pixel closes that pixel.
        const uint8_t equalByte = ditherByte(5, 12, 0);
        for (int opacity : {128, 255, int(equalByte)}) {
            material->record.opacity = static_cast<uint8_t>(opacity);
            frame.fill(0);
            frame.fillDepth(0);
            drawFlat(entry, 24);
            int32_t closed = 0, open = 0;
            for (int32_t y = 0; y < 24; ++y)
                for (int32_t x = 0; x <= y; ++x) {
                    const bool door = ditherByte(x, y, 0) >= opacity;
                    ASSERT_EQ(frame.pixel(x, y) == 0, door) << x << "," << y << " opacity " << opacity;
                    closed += door, open += !door;
                }
            if (opacity == equalByte) {
                EXPECT_EQ(frame.pixel(5, 12), 0) << "a dither byte equal to the opacity is closed";
            }
            if (opacity == 128) {
                EXPECT_GT(closed, 50);
            }
            EXPECT_GT(open, 50);
        }
    }
}

TEST_F(SmallTexture, OnlyAffine16UnlitDepthDrawsAtEqualDepth) {
    for (const auto& m : kx::Members) {
        if (m.features.span != kx::SpanFamily::Small || !m.features.usesDepth()) continue;
        material->record.opacity = 255;
        frame.fill(0);
        frame.fillDepth(50);
        drawFlat(kxtest::namedEntry(m.name), 24, 50);
        const bool drew = frame.countNot(0) > 0;
        EXPECT_EQ(drew, m.name == "Affine16UnlitDepth") << m.name;
        drawFlat(kxtest::namedEntry(m.name), 24, 51);
        EXPECT_GT(frame.countNot(0), 0) << m.name << " draws a nearer triangle";
        int32_t written = 0;
        for (int32_t x = 0; x < 20; ++x) written += frame.depthAt(x, 20) == 51;
        EXPECT_GT(written, 15) << m.name;
    }
}

struct SmallGouraud : SmallTexture {
    // Green sub-table rows that show their own row number, blue row 0 a marker: a lookup that
    // strays past green row 31 would read 0x1F.
    void markGreenRows() {
        uint8_t* table = kx::raster.LightTable;
        for (int row = 0; row < 32; ++row)
            for (int c = 0; c < 32; ++c) table[1024 + 32 * row + c] = static_cast<uint8_t>(row & 31);
        for (int c = 0; c < 32; ++c) table[2048 + c] = 0x1F;
        for (auto& t : material->texels) t = static_cast<uint16_t>((31 << 11) | (7 << 6) | 31);
    }
};

TEST_F(SmallGouraud, GreenLaneTenAndAHalfIsDitheredBetweenRowsTenAndEleven) {
    markGreenRows();
    drawFlat(kx::memberEntry(kx::MemberId::Affine16Smooth), 24, 10, 0, 0, 10.5);
    int32_t ten = 0, eleven = 0;
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x <= y; ++x) {
            const int green = (frame.pixel(x, y) >> 6) & 31;
            const int expected = ditherByte(x, y, 0) < 0x80 ? 10 : 11;
            ASSERT_EQ(green, expected) << x << "," << y;
            ten += green == 10, eleven += green == 11;
        }
    EXPECT_GT(ten, 50);
    EXPECT_GT(eleven, 50);
}

TEST_F(SmallGouraud, GreenRowIsClampedTo31) {
    markGreenRows();
    // Green 31.75: the dither byte lifts most pixels to row 32, which must read as row 31.
    drawFlat(kx::memberEntry(kx::MemberId::Affine16SmoothDepth), 24, 10, 0, 0, 31.75);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x <= y; ++x) ASSERT_EQ((frame.pixel(x, y) >> 6) & 31, 31) << x << "," << y;
}

TEST(SmallGouraudRows, EveryLaneStaysInsideItsSubTable) {
    EXPECT_EQ(kx::gouraudRow(0x0A80), 10u);
    EXPECT_EQ(kx::gouraudRow(0x1F80 + 0x80), 31u) << "31.5 + 0.5 would be row 32";
    EXPECT_EQ(kx::gouraudRow(-5), 0u) << "overshoot below level 0";
    EXPECT_EQ(kx::gouraudRow(static_cast<int16_t>(0xFFF0) + 0xFF), 0u);
    EXPECT_EQ(kx::gouraudRow(0x2400), 31u) << "overshoot past 31";
}

TEST_F(SmallGouraud, OvershootingLanesLookUpTheEdgeRows) {
    // Levels far outside 0..31 at the vertices (red and blue beyond 31, green below 0) make every
    // lane leave the range; each lookup must stay in its own sub-table.
    uint8_t* table = kx::raster.LightTable;
    for (int sub = 0; sub < 3; ++sub)
        for (int row = 0; row < 32; ++row)
            for (int c = 0; c < 32; ++c) table[1024 * sub + 32 * row + c] = static_cast<uint8_t>(row & 31);
    for (auto& t : material->texels) t = 0xFFFF;
    polygon = host::makePolygon(&material->record, {{.x = 0, .y = 0, .red = 60, .green = -12, .blue = 45},
                                                    {.x = 0, .y = 24, .red = 90, .green = -40, .blue = 31},
                                                    {.x = 24, .y = 24, .red = 40, .green = -3, .blue = 70}});
    kxtest::drawTriangle(kx::memberEntry(kx::MemberId::Affine16Smooth), *polygon);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x <= y; ++x) {
            const uint16_t p = frame.pixel(x, y);
            ASSERT_EQ(p >> 11, 31) << x << "," << y;
            ASSERT_EQ((p >> 6) & 31, 0) << x << "," << y;
            ASSERT_EQ(p & 31, 31) << x << "," << y;
        }
}

TEST_F(SmallTexture, DitheredSamplingMovesVByUpToATexel) {
    // A texture magnified 4 times: plain sampling reads row (v / 4), dithered sampling one row
    // above or below it, never more.
    auto draw = [&](kx::TriangleRasterizer entry) {
        polygon = host::makePolygon(&material->record, {{.x = 0, .y = 0, .u = 2.0 / 16, .v = 3.0 / 16},
                                                        {.x = 0, .y = 24, .u = 2.0 / 16, .v = 9.0 / 16},
                                                        {.x = 24, .y = 24, .u = 8.0 / 16, .v = 9.0 / 16}});
        kxtest::drawTriangle(entry, *polygon);
    };
    draw(kx::memberEntry(kx::MemberId::Affine16Unlit));
    const std::vector<uint16_t> plain = frame.frame;
    draw(kx::memberEntry(kx::MemberId::Affine16UnlitDither));
    int32_t moved = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == frame.frame[i]) continue;
        ++moved;
        EXPECT_LE(std::abs(((plain[i] >> 6) & 31) - ((frame.frame[i] >> 6) & 31)), 1);
        EXPECT_LE(std::abs((plain[i] >> 11) - (frame.frame[i] >> 11)), 1);
    }
    EXPECT_GT(moved, 50);
}

}  // namespace
