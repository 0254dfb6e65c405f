// The LightTable: the three zones, the clamp to 1..30, the shade colour at level 0, the sine
// shaping, thresholds outside (0, 1), and rebuilding through the raster control codes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "support/raster_fixture.h"

namespace {

using kxtest::RasterFixture;

class LightTablesTest : public RasterFixture {
protected:
    void build(int32_t red, int32_t green, int32_t blue) {
        instance().shadeRed = red;
        instance().shadeGreen = green;
        instance().shadeBlue = blue;
        kx::BuildLightTables();
    }
    // Entry [level][c] of the sub-table of colour 0 (red), 1 (green) or 2 (blue).
    int entry(int colour, int level, int c) { return kx::raster.LightTable[1024 * colour + 32 * level + c]; }
};

TEST_F(LightTablesTest, BlackShadeMatchesTheRampItIsKnownBy) {
    build(0, 0, 0);
    struct Case { int level, c, expected; };
    const Case cases[] = {
        {23, 0, 1}, {23, 1, 1}, {23, 2, 1}, {23, 3, 2}, {23, 31, 30},
        {16, 31, 21}, {16, 16, 11},
        {24, 0, 3}, {24, 31, 30},
        {28, 0, 19}, {28, 16, 25},
    };
    for (int colour = 0; colour < 3; ++colour) {
        for (const Case& k : cases)
            EXPECT_EQ(entry(colour, k.level, k.c), k.expected) << "colour " << colour << " level " << k.level << " c " << k.c;
        for (int c = 0; c < 32; ++c) {
            EXPECT_EQ(entry(colour, 0, c), 1) << c;
            EXPECT_EQ(entry(colour, 31, c), 30) << c;
        }
        for (int c = 2; c < 32; ++c) EXPECT_EQ(entry(colour, 23, c), c - 1) << c;
    }
}

TEST_F(LightTablesTest, HalfGreyShadeStartsAtSixteen) {
    build(32768, 32768, 32768);
    for (int colour = 0; colour < 3; ++colour)
        for (int c = 0; c < 32; ++c) {
            EXPECT_EQ(entry(colour, 0, c), 16) << c;
            EXPECT_EQ(entry(colour, 1, c), c < 16 ? 15 : 16) << c;
        }
}

TEST_F(LightTablesTest, WhiteShadeIsThirtyAtLevelZeroAndTheBrightZoneIgnoresTheShade) {
    build(0, 0, 0);
    const std::vector<uint8_t> black(kx::raster.LightTable, kx::raster.LightTable + 3072);
    build(65536, 65536, 65536);
    for (int colour = 0; colour < 3; ++colour) {
        for (int c = 0; c < 32; ++c) EXPECT_EQ(entry(colour, 0, c), 30) << c;
        for (int level = 24; level < 32; ++level)
            for (int c = 0; c < 32; ++c)
                EXPECT_EQ(entry(colour, level, c), black[1024 * colour + 32 * level + c]) << level << " " << c;
    }
}

TEST_F(LightTablesTest, EachSubTableUsesItsOwnShadeComponent) {
    build(65536, 0, 32768);
    EXPECT_EQ(entry(0, 0, 5), 30);
    EXPECT_EQ(entry(1, 0, 5), 1);
    EXPECT_EQ(entry(2, 0, 5), 16);
}

TEST_F(LightTablesTest, EveryEntryStaysWithinOneToThirty) {
    const int32_t shades[] = {0, 65536, -65536, 0x7FFFFFFF, INT32_MIN, 200000};
    for (int32_t shade : shades)
        for (int32_t shaping : {0, 1}) {
            kx::raster.lightShaping = shaping;
            build(shade, shade, shade);
            for (int i = 0; i < 3072; ++i) {
                ASSERT_GE(kx::raster.LightTable[i], 1) << shade << " " << i;
                ASSERT_LE(kx::raster.LightTable[i], 30) << shade << " " << i;
            }
        }
}

// With shaping on and T = 0.75, level 16 (sin ≈ 0.7248) still darkens and level 17 (≈ 0.7588)
// brightens. The brightening zone does not depend on the shade, the darkening zone does.
TEST_F(LightTablesTest, SineShapingMovesTheZoneBoundaryBetweenLevelsSixteenAndSeventeen) {
    kx::raster.lightShaping = 1;
    const double i16 = std::sin(16 * 0.03225806451612903 * 3.1415926 * 0.5);
    const double i17 = std::sin(17 * 0.03225806451612903 * 3.1415926 * 0.5);
    ASSERT_LT(i16, 0.75);
    ASSERT_GT(i17, 0.75);
    build(0, 0, 0);
    // Darkening at 16 with a black shade: out = 8c × ((s + 128) >> 8), s = i / T × 65536.
    const int s16 = static_cast<int>(1.0 / 0.75 * static_cast<float>(i16) * 65536);
    EXPECT_EQ(entry(0, 16, 31), (248 * ((s16 + 128) >> 8)) >> 11);
    EXPECT_EQ(entry(0, 16, 31), 29);
    std::vector<uint8_t> black(kx::raster.LightTable, kx::raster.LightTable + 1024);
    build(65536, 65536, 65536);
    bool row16Differs = false;
    for (int c = 0; c < 32; ++c) {
        row16Differs |= entry(0, 16, c) != black[32 * 16 + c];
        EXPECT_EQ(entry(0, 17, c), black[32 * 17 + c]) << c;
    }
    EXPECT_TRUE(row16Differs);
    // The linear ramp at level 16 is a different one.
    kx::raster.lightShaping = 0;
    build(0, 0, 0);
    EXPECT_EQ(entry(0, 16, 31), 21);
}

// Thresholds at or beyond the ends build a one-zone ramp without dividing by zero.
TEST_F(LightTablesTest, ThresholdsOutsideTheOpenRangeBuildOneZone) {
    struct Case { float threshold; int level0c16, level31c16, level31c0; };
    const Case cases[] = {
        // At or above 1: darkening everywhere; full light is the unchanged colour.
        {1.0f, 1, 16, 1},
        {2.5f, 1, 16, 1},
        {INFINITY, 1, 16, 1},
        // At or below 0 (or NaN): brightening everywhere; level 0 is the unchanged colour.
        {0.0f, 16, 30, 30},
        {-3.0f, 16, 30, 30},
        {-INFINITY, 16, 30, 30},
        {NAN, 16, 30, 30},
    };
    for (const Case& k : cases) {
        kx::raster.lightThreshold = k.threshold;
        build(0, 0, 0);
        EXPECT_EQ(entry(0, 0, 16), k.level0c16) << k.threshold;
        EXPECT_EQ(entry(0, 31, 16), k.level31c16) << k.threshold;
        EXPECT_EQ(entry(0, 31, 0), k.level31c0) << k.threshold;
        for (int i = 0; i < 3072; ++i) ASSERT_TRUE(kx::raster.LightTable[i] >= 1 && kx::raster.LightTable[i] <= 30);
    }
}

TEST_F(LightTablesTest, ControlCodesSetTheParametersAndRebuild) {
    build(0, 0, 0);
    EXPECT_EQ(kx::RasterControl(8, 5, nullptr, 0), 1);
    EXPECT_EQ(kx::raster.lightShaping, 1);
    EXPECT_NE(entry(0, 16, 31), 21) << "the table was not rebuilt with the sine ramp";
    EXPECT_EQ(kx::RasterControl(8, 0, nullptr, 0), 1);
    EXPECT_EQ(kx::raster.lightShaping, 0);
    EXPECT_EQ(entry(0, 16, 31), 21);

    uint32_t half = std::bit_cast<uint32_t>(0.5f);
    EXPECT_EQ(kx::RasterControl(9, 0, &half, 3), 0);
    EXPECT_EQ(kx::raster.lightThreshold, 0.75f);
    EXPECT_EQ(kx::RasterControl(9, 0, &half, 4), 1);
    EXPECT_EQ(kx::raster.lightThreshold, 0.5f);
    // T = 0.5: level 16 (0.516) now brightens, so its top entry is 30 instead of 21.
    EXPECT_EQ(entry(0, 16, 31), 30);

    int32_t answer = 0;
    EXPECT_EQ(kx::RasterQuery(18, &answer, 4), 1);
    EXPECT_EQ(static_cast<uint32_t>(answer), half);
    EXPECT_EQ(kx::RasterQuery(17, &answer, 4), 1);
    EXPECT_EQ(answer, 0);
}

// The parameters live through a close and the next installation.
TEST_F(LightTablesTest, ParametersAreKeptAcrossOpens) {
    kx::RasterControl(8, 1, nullptr, 0);
    uint32_t third = std::bit_cast<uint32_t>(0.33f);
    kx::RasterControl(9, 0, &third, 4);
    kx::ReleaseRasterLayer();
    ASSERT_EQ(kx::installRasterLayer(record(), 1024, 768, 16, 0), 1);
    EXPECT_EQ(kx::raster.lightShaping, 1);
    EXPECT_EQ(kx::raster.lightThreshold, 0.33f);
}

TEST_F(LightTablesTest, NoTableOrNoEngineBuildsNothing) {
    uint8_t* table = kx::raster.LightTable;
    kx::raster.LightTable = nullptr;
    kx::BuildLightTables();  // must not crash
    kx::raster.LightTable = table;
    kx::engine = nullptr;
    table[0] = 0;
    kx::BuildLightTables();
    EXPECT_EQ(table[0], 0);
    kx::engine = &instance();
}

}  // namespace
