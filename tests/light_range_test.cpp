// Light levels over the whole 32-bit range: a face or vertex light outside 0..31 (a host's bad
// record) draws as the nearest level, row 0 or row 31, through every path that reads the
// LightTable, and never reads outside the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "primitives/renderers.h"
#include "rasterizers/light_level.h"
#include "tests/textured_test_support.h"

namespace {

using namespace kx;

using Renderer = int32_t(KX_CDECL*)(PolygonRecord*, int32_t);

struct LightCase {
    int32_t level;    // the host's 16.16 light
    int32_t nearest;  // the level inside 0..31 it draws as
};
constexpr LightCase kLightCases[] = {
    {0x200000, 0x1F0000},     // 32.0
    {0xFF0000, 0x1F0000},     // 255.0
    {INT32_MAX, 0x1F0000},
    {INT32_MIN, 0},
    {-1, 0},                  // just below 0
    {-0x10000, 0},
    {static_cast<int32_t>(0xFFFF0000u), 0},
};

// Sets every face and vertex light of the polygon to `level`.
void setLights(host::Polygon& polygon, int32_t level) {
    PolygonRecord* p = polygon.record();
    p->lightRed = p->lightGreen = p->lightBlue = level;
    for (VertexRecord& v : polygon.vertices) v.vertexRed = v.vertexGreen = v.vertexBlue = level;
}

TEST(LightRange, RowOfALevel) {
    EXPECT_EQ(lightRow(0x1FFFFF), 31u);
    EXPECT_EQ(lightRow(0x10000 * 7 + 0x8000), 7u);
    for (const LightCase& c : kLightCases) EXPECT_EQ(lightRow(c.level), lightRow(c.nearest)) << c.level;
}

// Points, outlines, polylines and solid polygons (kinds 1 to 10), with and without depth.
TEST(LightRange, UntexturedKindsDrawAsTheNearestLevel) {
    struct Named {
        const char* name;
        Renderer renderer;
    };
    const Named renderers[] = {
        {"PointsFlat", PointsFlat}, {"PointsFlatDepth", PointsFlatDepth}, {"PointsSmooth", PointsSmooth},
        {"PointsSmoothDepth", PointsSmoothDepth}, {"OutlineFlat", OutlineFlat},
        {"OutlineFlatDepth", OutlineFlatDepth}, {"OutlineSmooth", OutlineSmooth},
        {"OutlineSmoothDepth", OutlineSmoothDepth}, {"PolylineFlat", PolylineFlat},
        {"PolylineFlatDepth", PolylineFlatDepth}, {"PolylineSmooth", PolylineSmooth},
        {"PolylineSmoothDepth", PolylineSmoothDepth}, {"SolidFlat", SolidFlat}, {"SolidFlatDepth", SolidFlatDepth},
        {"SolidSmooth", SolidSmooth}, {"SolidSmoothDepth", SolidSmoothDepth},
        {"SolidFlatTranslucent", SolidFlatTranslucent}, {"SolidFlatTranslucentDepth", SolidFlatTranslucentDepth},
        {"SolidSmoothTranslucent", SolidSmoothTranslucent},
        {"SolidSmoothTranslucentDepth", SolidSmoothTranslucentDepth},
    };
    auto material = host::makeMaterial(0xFFFF, 0, 128);
    const std::vector<host::VertexPlacement> triangle = {{2, 1, 100}, {9, 14, 100}, {20, 3, 100}};
    for (const Named& r : renderers) {
        for (const LightCase& c : kLightCases) {
            SCOPED_TRACE(testing::Message() << r.name << " at light " << c.level);
            auto polygon = host::makePolygon(&material->record, triangle);
            kxtest::TestFrame expected(24, 16, 0x4210);
            setLights(*polygon, c.nearest);
            r.renderer(polygon->record(), 0);
            kxtest::TestFrame drawn(24, 16, 0x4210);
            setLights(*polygon, c.level);
            r.renderer(polygon->record(), 0);
            ASSERT_TRUE(drawn.guardsIntact());
            ASSERT_TRUE(drawn.frame == expected.frame) << "pixels differ from the nearest level";
            ASSERT_TRUE(drawn.depth == expected.depth) << "depths differ from the nearest level";
            ASSERT_GT(drawn.countNot(0x4210), 0) << "the case draws something";
        }
    }
}

// Every textured member: a face light outside 0..31 draws as the nearest level (no fog here, so
// the light reaches the pixels only through the LightTable rows); a vertex light outside the range
// touches nothing outside the frame and the depth buffer.
TEST(LightRange, TexturedMembersStayInsideTheTable) {
    const std::vector<host::VertexPlacement> triangle = {
        {2, 1, 100, 0, 0}, {11, 30, 100, 0.5, 2}, {40, 5, 100, 2, 0.5}};
    for (int m = 0; m < kMemberCount; ++m) {
        const Member& member = Members[m];
        if (member.features.light == Light::Unlit) continue;
        const int32_t size = member.features.texture == TextureSize::Texels16 ? 16 : 128;
        auto material = host::makeTexturedMaterial(size, kxtest::positionTexel, 0, 160);
        const TriangleRasterizer entry = memberEntry(static_cast<MemberId>(m));
        for (const LightCase& c : kLightCases) {
            SCOPED_TRACE(testing::Message() << member.name << " at light " << c.level);
            auto polygon = host::makePolygon(&material->record, triangle);
            kxtest::TestFrame expected(48, 32, 0x4210);
            setLights(*polygon, c.nearest);
            kxtest::drawTriangle(entry, *polygon);
            kxtest::TestFrame drawn(48, 32, 0x4210);
            setLights(*polygon, c.level);
            kxtest::drawTriangle(entry, *polygon);
            ASSERT_TRUE(drawn.guardsIntact());
            ASSERT_GT(expected.countNot(0x4210), 0) << "the case draws something";
            if (member.features.light == Light::Face) {
                ASSERT_TRUE(drawn.frame == expected.frame) << "pixels differ from the nearest level";
                ASSERT_TRUE(drawn.depth == expected.depth) << "depths differ from the nearest level";
            }
        }
    }
}

}  // namespace
