// The affine setup's per-vertex values: the Gouraud fog lane and its limits by the three lights.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "host/engine_host.h"
#include "rasterizers/affine_fog.h"
#include "tests/raster_test_frame.h"
#include "tests/textured_test_support.h"

namespace {

// Half way to the far distance the fog level is 15.0; each light in turn lowers it to 30 − light
// where the two would pass 30, whichever light is the brightest. A light above 30 leaves a negative
// level: the end makes it 0, but the next light's comparison is unsigned, and where level + light
// is still negative it takes it as passing 30 (the level becomes 30 − that light).
TEST(AffineSetupFog, EachLightLimitsTheFogLaneInTurn) {
    kxtest::TestFrame frame{8, 8};
    kxtest::FogScene fog(31, 31, 31);
    struct Case { double red, green, blue; int32_t lane; };
    const Case cases[] = {
        {0, 0, 0, 15 * 256},    {20, 3, 1, 10 * 256},  {1, 20, 3, 10 * 256},   {3, 1, 20, 10 * 256},
        {18, 20, 16, 10 * 256}, {20, 18, 16, 10 * 256}, {16, 18, 20, 10 * 256}, {15, 15, 15, 15 * 256},
        {0, 0, 31, 0},          {31, 0, 0, 30 * 256},   {0, 31, 0, 30 * 256},   {0, 31, 6, 0},   {12, 29.5, 4, 128},
    };
    for (const Case& c : cases) {
        VertexRecord v = host::makeVertex({.red = c.red, .green = c.green, .blue = c.blue, .viewDepth = 55.0f});
        EXPECT_EQ(kx::vertexFogLane(&v), c.lane) << c.red << " " << c.green << " " << c.blue;
    }
}

}  // namespace

namespace {

// The three-vertex fog lanes equal the one-vertex rule for every kind of depth and light: before
// and at the fog start, at and beyond the far distance (t = 0 and t < 0), the distance limits of
// 2^31 both ways, NaN, and random 32-bit lights that pass 30.0 in every order.
TEST(AffineSetupFog, ThreeVertexLanesEqualTheOneVertexRule) {
    kxtest::TestFrame frame{8, 8};
    kxtest::FogScene fog(31, 31, 31);
    std::mt19937 random(77);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float depths[] = {5.0f,  10.0f,  10.000001f, 55.0f, 99.99f, 100.0f,        100.5f,        1e6f,
                            -1e6f, 3e38f, -3e38f,     inf,   -inf,   2147483520.0f, -2147483520.0f, nan};
    struct Scene { float start, scale, far; };
    const Scene scenes[] = {
        {10.0f, 1.0f / 90.0f, 100.0f}, {-1e38f, 1.0f / 90.0f, 100.0f}, {-1e38f, 1e30f, 100.0f}, {0.0f, 1.0f / 3.0f, 3.0f},
        {-1e38f, 1.0f / 65536.0f, 0.0f},  // t = −depth: the limits at ±2147483520 themselves
        {0.0f, 0.0f, inf},                // t = ∞ × 0: NaN
    };
    std::uniform_int_distribution<int32_t> level(0, 31 * 65536 + 65535), any(INT32_MIN, INT32_MAX);
    for (const Scene& scene : scenes) {
        kx::raster.fogStart = scene.start, kx::raster.fogScale = scene.scale, kx::raster.fogFar = scene.far;
        for (int32_t trial = 0; trial < 3000; ++trial) {
            VertexRecord v[3]{};
            for (VertexRecord& x : v) {
                x.viewDepth = trial % 2 ? depths[random() % std::size(depths)]
                                        : std::uniform_real_distribution<float>(-20.0f, 120.0f)(random);
                auto light = [&] { return trial % 7 == 0 ? any(random) : level(random); };
                x.vertexRed = light(), x.vertexGreen = light(), x.vertexBlue = light();
            }
            const std::array<int32_t, 3> lanes = kx::vertexFogLanes(&v[0], &v[1], &v[2]);
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(lanes[k], kx::vertexFogLane(&v[k]))
                    << "depth " << v[k].viewDepth << " lights " << v[k].vertexRed << " " << v[k].vertexGreen << " "
                    << v[k].vertexBlue << " start " << scene.start << " scale " << scene.scale;
            }
        }
    }
    // The limits of t themselves, with no light to hide them: t = −2147483520 counts as INT32_MIN.
    kx::raster.fogStart = -1e38f, kx::raster.fogScale = 1.0f / 65536.0f, kx::raster.fogFar = 0.0f;
    for (float depth : {2147483520.0f, -2147483520.0f, 2147483392.0f, -2147483392.0f}) {
        VertexRecord dark[3]{};
        dark[0].viewDepth = dark[1].viewDepth = dark[2].viewDepth = depth;
        EXPECT_EQ(kx::vertexFogLanes(&dark[0], &dark[1], &dark[2])[1], kx::vertexFogLane(&dark[1])) << depth;
    }
    kx::raster.fogOn = 0;
    VertexRecord v[3]{};
    v[0].viewDepth = v[1].viewDepth = v[2].viewDepth = 55.0f;
    EXPECT_EQ(kx::vertexFogLanes(&v[0], &v[1], &v[2]), (std::array<int32_t, 3>{0, 0, 0})) << "fog off";
}

}  // namespace
