// Primitives outside the contract (vertices beyond an edge of the viewport, view depths that are
// zero, negative or NaN) may draw anything or nothing, but never write outside the frame or the
// DepthBuffer nor touch the texture: guard words around all three must survive every renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "primitives/renderers.h"
#include "primitives/triangle_guard.h"
#include "tests/textured_test_support.h"

namespace {

// Feeds the listed renderers triangles that leave the viewport or carry unusable view depths, and
// checks after each call that the guard words are unchanged. The fixture owns the frame, the block
// with both textures and the material; useRenderMode must run before a draw, since it also points
// the material at the matching texels. One test covers the textured tables, a second the solid,
// point and line renderers. The last calls triangleInsideFrame directly, with clip limits it
// writes into the shared kx::raster and resets at the end.
constexpr int32_t kSize = 24;

struct OutsideTheContract : ::testing::Test {
    kxtest::TestFrame frame{kSize, kSize, 0};
    // Both textures in one block with guard words before, between and after.
    std::vector<uint16_t> textureBlock = std::vector<uint16_t>(3 * kxtest::kGuardWords + 128 * 128 + 16 * 16, kxtest::kGuard);
    std::unique_ptr<host::Material> material = host::makeMaterial(0x7BEF, 0, 255);

    uint16_t* texels128() { return &textureBlock[kxtest::kGuardWords]; }
    // Two guard runs and the 128 × 128 texels come first, so the middle run guards both the end of
    // the large texture and the start of the small one.
    uint16_t* texels16() { return &textureBlock[2 * kxtest::kGuardWords + 128 * 128]; }

    // Setting the low bit keeps zero out of both textures: texels 0 and 1 both hold 1.
    void SetUp() override {
        for (int32_t i = 0; i < 128 * 128; ++i) texels128()[i] = uint16_t(i | 1);
        for (int32_t i = 0; i < 16 * 16; ++i) texels16()[i] = uint16_t(i | 1);
    }
    // One pass checks all three guard runs; the last is read backwards from the end of the block.
    bool textureGuardsIntact() const {
        for (int32_t i = 0; i < kxtest::kGuardWords; ++i) {
            if (textureBlock[i] != kxtest::kGuard || textureBlock[kxtest::kGuardWords + 128 * 128 + i] != kxtest::kGuard ||
                textureBlock[textureBlock.size() - 1 - i] != kxtest::kGuard)
                return false;
        }
        return true;
    }
    // Mode and texel pointer change together, so a mode with RenderSmallTexture gets the 16 × 16
    // texels and any other mode the 128 × 128 ones.
    void useRenderMode(uint8_t mode) {
        material->record.renderMode = mode;
        material->descriptor.texels = (mode & RenderSmallTexture) ? texels16() : texels128();
    }
};

struct Shape {
    const char* what;
    host::VertexPlacement a, b, c;
};

// One coordinate still fits in signed 16.16, but the distance from -kFar to kFar does not: 40000 ×
// 65536 is above INT32_MAX.
constexpr double kFar = 20000;  // pixels: rows and columns far outside every table
// Each shape runs down its left side and then to the right, one winding throughout. The depth
// cases keep their vertices inside the 24 × 24 viewport and spoil only the first vertex's depth,
// so nothing but the depth breaks the contract.
const Shape kShapes[] = {
    {"beyond the left edge", {.x = -8, .y = 2, .z = 50}, {.x = -8, .y = 20, .z = 50}, {.x = 12, .y = 20, .z = 50}},
    {"beyond the right edge", {.x = 12, .y = 2, .z = 50}, {.x = 12, .y = 20, .z = 50}, {.x = kSize + 8, .y = 20, .z = 50}},
    {"beyond the top edge", {.x = 4, .y = -8, .z = 50}, {.x = 4, .y = 20, .z = 50}, {.x = 20, .y = 20, .z = 50}},
    {"beyond the bottom edge", {.x = 4, .y = 4, .z = 50}, {.x = 4, .y = kSize + 8, .z = 50}, {.x = 20, .y = kSize + 8, .z = 50}},
    {"far beyond every edge", {.x = -kFar, .y = -kFar, .z = 50}, {.x = -kFar, .y = kFar, .z = 50}, {.x = kFar, .y = kFar, .z = 50}},
    {"NaN view depth", {.x = 2, .y = 2, .z = 50, .viewDepth = std::numeric_limits<float>::quiet_NaN()},
     {.x = 2, .y = 20, .z = 50, .u = 3, .viewDepth = 1}, {.x = 20, .y = 20, .z = 50, .v = 3, .viewDepth = 1}},
    {"zero view depth", {.x = 2, .y = 2, .z = 50, .viewDepth = 0}, {.x = 2, .y = 20, .z = 50, .u = 3, .viewDepth = 1},
     {.x = 20, .y = 20, .z = 50, .v = 3, .viewDepth = 1}},
    {"negative view depth", {.x = 2, .y = 2, .z = 50, .viewDepth = -4}, {.x = 2, .y = 20, .z = 50, .u = 3, .viewDepth = 1},
     {.x = 20, .y = 20, .z = 50, .v = 3, .viewDepth = 1}},
    {"infinite view depth", {.x = 2, .y = 2, .z = 50, .viewDepth = std::numeric_limits<float>::infinity()},
     {.x = 2, .y = 20, .z = 50, .u = 3, .viewDepth = 1}, {.x = 20, .y = 20, .z = 50, .v = 3, .viewDepth = 1}},
};

const PrimitiveFn kTextured[] = {kx::DispatchTable0, kx::DispatchTable1, kx::DispatchTable2, kx::DispatchTable3,
                                 kx::DispatchTable4, kx::DispatchTable5, kx::DispatchTable6, kx::DispatchTable7};
// A failure prints only the index into this list, so its order identifies the renderer: 8 is
// PointsFlat, 12 is OutlineFlat.
const PrimitiveFn kOthers[] = {
    kx::SolidFlat, kx::SolidFlatDepth, kx::SolidSmooth, kx::SolidSmoothDepth, kx::SolidFlatTranslucent,
    kx::SolidFlatTranslucentDepth, kx::SolidSmoothTranslucent, kx::SolidSmoothTranslucentDepth,
    kx::PointsFlat, kx::PointsFlatDepth, kx::PointsSmooth, kx::PointsSmoothDepth,
    kx::OutlineFlat, kx::OutlineFlatDepth, kx::OutlineSmooth, kx::OutlineSmoothDepth,
    kx::PolylineFlat, kx::PolylineFlatDepth, kx::PolylineSmooth, kx::PolylineSmoothDepth,
};

TEST_F(OutsideTheContract, TexturedPolygonsStayInsideFrameDepthAndTexture) {
    for (const Shape& shape : kShapes) {
        auto polygon = host::makePolygon(&material->record, {shape.a, shape.b, shape.c}, 20, 20, 20);
        for (int table = 0; table < 8; ++table) {
            for (int column = 0; column < 16; ++column) {
                useRenderMode(uint8_t(column | RenderDoubleSided));
                for (int32_t reversed : {0, 1}) {
                    kTextured[table](polygon->record(), reversed);
                    // Stop at the first damage: guard words stay overwritten, so later checks
                    // would blame renderers that did nothing.
                    ASSERT_TRUE(frame.guardsIntact()) << shape.what << ", table " << table << ", column " << column;
                    ASSERT_TRUE(textureGuardsIntact()) << shape.what << ", table " << table << ", column " << column;
                }
            }
        }
    }
}

TEST_F(OutsideTheContract, SolidPolygonsPointsAndLinesStayInsideFrameAndDepth) {
    useRenderMode(RenderDoubleSided);
    // 128 lies between the ends 0 and 255, so the translucent renderers do not get an extreme
    // opacity.
    material->record.opacity = 128;
    for (const Shape& shape : kShapes) {
        auto polygon = host::makePolygon(&material->record, {shape.a, shape.b, shape.c}, 20, 20, 20);
        for (size_t i = 0; i < std::size(kOthers); ++i) {
            for (int32_t reversed : {0, 1}) {
                kOthers[i](polygon->record(), reversed);
                ASSERT_TRUE(frame.guardsIntact()) << shape.what << ", renderer " << i;
            }
        }
    }
}

// The guard keeps every triangle of the contract: vertices anywhere inside the viewport, on its
// right and bottom limits included, and positive depths.
TEST(TriangleGuard, KeepsTrianglesInsideTheContractAndRefusesTheOthers) {
    // No frame is opened here, so the limits are set by hand, in 16.16. Width 24 and height 16
    // differ, so mixing up the axes would show.
    kx::raster.ClipLimitX = kSize << 16;
    kx::raster.ClipLimitY = 16 << 16;
    auto v = [](double x, double y, float depth = 1) { return host::makeVertex({.x = x, .y = y, .viewDepth = depth}); };
    const VertexRecord inside = v(3, 4), corner = v(0, 0), limit = v(kSize, 16), smallDepth = v(5, 5, 1e-6f);
    EXPECT_TRUE(kx::triangleInsideFrame(&inside, &corner, &limit, true));
    EXPECT_TRUE(kx::triangleInsideFrame(&smallDepth, &corner, &limit, true));
    // 1 / 65536 is the smallest 16.16 step: the right case has raw x 24 × 65536 + 1 = 1572865, one
    // above the limit. Positions must be refused even without perspective; the depth cases need it
    // set.
    const struct { const char* what; VertexRecord vertex; bool perspective; } refused[] = {
        {"left", v(-1.0 / 65536, 4), false},
        {"right", v(kSize + 1.0 / 65536, 4), false},
        {"top", v(3, -1.0 / 65536), false},
        {"bottom", v(3, 16 + 1.0 / 65536), false},
        {"NaN depth", v(3, 4, std::numeric_limits<float>::quiet_NaN()), true},
        {"zero depth", v(3, 4, 0), true},
        {"negative depth", v(3, 4, -1), true},
        {"infinite depth", v(3, 4, std::numeric_limits<float>::infinity()), true},
    };
    // The bad vertex takes each of the three argument places in turn, so a check missing for one
    // parameter cannot hide behind the others.
    for (const auto& r : refused) {
        EXPECT_FALSE(kx::triangleInsideFrame(&inside, &r.vertex, &limit, r.perspective)) << r.what;
        EXPECT_FALSE(kx::triangleInsideFrame(&r.vertex, &inside, &limit, r.perspective)) << r.what;
        EXPECT_FALSE(kx::triangleInsideFrame(&inside, &limit, &r.vertex, r.perspective)) << r.what;
    }
    // Affine members do not read the view depth: any value is theirs to ignore.
    const VertexRecord nan = v(3, 4, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(kx::triangleInsideFrame(&inside, &nan, &limit, false));
    // The limits are global and would carry over into later tests. The checks above are EXPECTs,
    // so a failed one still reaches this reset.
    kx::raster = kx::RasterLayer{};
}

}  // namespace
