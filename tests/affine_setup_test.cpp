// The affine setup's per-vertex values: the Gouraud fog lane and its limits by the three lights.
#include <gtest/gtest.h>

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
