// The vertex transform: matrix, clip bits in both projections, the projection itself, what is
// written with and without the clip test.
#include <gtest/gtest.h>

#include <cmath>

#include "camera_record.h"
#include "host/engine_host.h"
#include "raster/transform.h"

namespace {

// Identity: camera space equals object space.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The same with negative zeros off the diagonal of x and y, so that a negative zero object x or y
// stays a negative zero in camera space.
constexpr float kSignedIdentity[16] = {1, -0.0f, 0, 0, -0.0f, 1, 0, 0, -0.0f, -0.0f, 1, 0, -0.0f, -0.0f, 0, 1};

class TransformTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera.projection = ProjectionPerspective;
        camera.xScale = 640.0f * 65536;
        camera.yScale = 480.0f * 65536;
        camera.nearDistance = 1.0f;
        camera.farDistance = 100.0f;
        camera.depthOffset = 0.0f;
        camera.depthScale = 65536.0f;
    }
    VertexRecord at(float x, float y, float z, uint8_t flags = 0) {
        VertexRecord v{};
        v.objectX = x;
        v.objectY = y;
        v.objectZ = z;
        v.clipFlags = flags;
        v.screenX = v.screenY = v.screenZ = 0x5A5A5A5A;
        v.cameraX = v.cameraY = v.viewDepth = -7.0f;
        return v;
    }
    uint8_t clip(VertexRecord v, int32_t mode = 2) {
        kx::TransformVertices(&v, 1, kSignedIdentity, &camera, mode);
        return v.clipFlags & 0x3F;
    }
    CameraRecord camera{};
};

TEST_F(TransformTest, PerspectiveClipBits) {
    const float belowNear = std::nextafter(1.0f, 0.0f);
    struct Case { float x, y, z; uint8_t bits; };
    const Case cases[] = {
        {0, 0, 1, 0},             // on the near plane: inside
        {0, 0, belowNear, 0x10},  // just in front of it
        {2, 2, 2, 0},             // x = z, y = z: inside
        {std::nextafter(2.0f, 3.0f), 0, 2, 0x02},
        {0, std::nextafter(2.0f, 3.0f), 2, 0x08},
        {-0.5f, 0, 2, 0x01},
        {0, -0.5f, 2, 0x04},
        {-0.0f, 0, 2, 0x01},      // a negative zero counts as below 0
        {0, -0.0f, 2, 0x04},
        {0, 0, 100, 0},
        {0, 0, std::nextafter(100.0f, 200.0f), 0x20},
        {0, 0, -5, 0x10 | 0x02 | 0x08 | 0},  // negative z: nearer than near, and 0 > z
        {-1, -1, 500, 0x01 | 0x04 | 0x20},
    };
    for (const Case& k : cases) EXPECT_EQ(clip(at(k.x, k.y, k.z)), k.bits) << k.x << " " << k.y << " " << k.z;
}

TEST_F(TransformTest, ParallelClipBitsUseFloatComparisons) {
    camera.projection = ProjectionParallel;
    struct Case { float x, y, z; uint8_t bits; };
    const Case cases[] = {
        {0, 0, 1, 0}, {1, 1, 50, 0}, {1.5f, 0, 50, 0x02}, {0, 1.5f, 50, 0x08}, {-0.1f, 0, 50, 0x01},
        {0, -0.1f, 50, 0x04}, {-0.0f, -0.0f, 50, 0}, {0, 0, 0.5f, 0x10}, {0, 0, 101, 0x20}, {0, 0, -5, 0x10},
    };
    for (const Case& k : cases) EXPECT_EQ(clip(at(k.x, k.y, k.z)), k.bits) << k.x << " " << k.y << " " << k.z;
}

// A NaN object coordinate, or a camera scale that is NaN, infinite or negative, leaves a parallel
// vertex outside the view (its screen fields untouched) instead of at screen 0x80000000.
TEST_F(TransformTest, ParallelNonFiniteResultsAreClipped) {
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        const char* what;
        float x, y, z;
        float xScale, yScale, depthScale;
        uint8_t bits;
    };
    const float sx = 640.0f * 65536, sy = 480.0f * 65536;
    const Case cases[] = {
        // Through the matrix (its zeros included) a NaN reaches x, y and z, an infinite x NaN y and z.
        {"NaN x", nan, 0.5f, 50, sx, sy, 65536, 0x3F},
        {"NaN y", 0.5f, nan, 50, sx, sy, 65536, 0x3F},
        {"NaN z", 0.5f, 0.5f, nan, sx, sy, 65536, 0x3F},
        {"infinite x", inf, 0.5f, 50, sx, sy, 65536, 0x3E},
        {"NaN x scale", 0.5f, 0.5f, 50, nan, sy, 65536, 0x03},
        {"infinite y scale", 0.5f, 0.5f, 50, sx, inf, 65536, 0x08},
        {"negative x scale", 0.5f, 0.5f, 50, -sx, sy, 65536, 0x01},
        {"negative y scale", 0.5f, 0.5f, 50, sx, -sy, 65536, 0x04},
        {"x scale past 16.16", 1.0f, 0.5f, 50, 4.0e9f, sy, 65536, 0x02},
        {"NaN depth scale", 0.5f, 0.5f, 50, sx, sy, nan, 0x30},
        {"the same inside the view", 0.5f, 0.5f, 50, sx, sy, 65536, 0},
    };
    camera.projection = ProjectionParallel;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        camera.xScale = k.xScale, camera.yScale = k.yScale, camera.depthScale = k.depthScale;
        VertexRecord v = at(k.x, k.y, k.z);
        kx::TransformVertices(&v, 1, kIdentity, &camera, 2);
        EXPECT_EQ(v.clipFlags & 0x3F, k.bits);
        if (k.bits) {
            EXPECT_EQ(v.screenX, 0x5A5A5A5A);
            EXPECT_EQ(v.screenY, 0x5A5A5A5A);
            EXPECT_EQ(v.screenZ, 0x5A5A5A5A);
        } else {
            EXPECT_EQ(v.screenX, 320 * 65536);
        }
    }
}

TEST_F(TransformTest, PerspectiveProjection) {
    VertexRecord v = at(1, 0.5f, 2, 0xC0);
    kx::TransformVertices(&v, 1, kIdentity, &camera, 2);
    EXPECT_EQ(v.clipFlags, 0xC0) << "host bits 6 and 7 survive";
    EXPECT_EQ(v.cameraX, 1.0f);
    EXPECT_EQ(v.cameraY, 0.5f);
    EXPECT_EQ(v.viewDepth, 2.0f);
    EXPECT_EQ(v.screenX, 320 * 65536);
    EXPECT_EQ(v.screenY, 120 * 65536);
    // (D0 - z) / z × Ds + 256.0 with D0 = 0, Ds = 65536: -1.0 + 256.0.
    EXPECT_EQ(v.screenZ, 255 * 65536);

    // Rounding to nearest, ties to even: x × scale = 2.5 and 3.5.
    camera.xScale = 5.0f;
    VertexRecord tie = at(1, 0, 2);
    kx::TransformVertices(&tie, 1, kIdentity, &camera, 2);
    EXPECT_EQ(tie.screenX, 2);
    camera.xScale = 7.0f;
    kx::TransformVertices(&tie, 1, kIdentity, &camera, 2);
    EXPECT_EQ(tie.screenX, 4);
}

TEST_F(TransformTest, ParallelProjection) {
    camera.projection = ProjectionParallel;
    camera.depthScale = -65536.0f;
    VertexRecord v = at(0.25f, 0.5f, 1.0f);
    kx::TransformVertices(&v, 1, kIdentity, &camera, 2);
    EXPECT_EQ(v.screenX, 160 * 65536);
    EXPECT_EQ(v.screenY, 240 * 65536);
    EXPECT_EQ(v.screenZ, 257 * 65536);
}

TEST_F(TransformTest, MatrixRowsAndTranslation) {
    // x' = 2y + 1, y' = z + 0.5, z' = x + 3 (row-major, column 3 unread).
    const float m[16] = {0, 0, 1, 99, 2, 0, 0, 99, 0, 1, 0, 99, 1, 0.5f, 3, 99};
    VertexRecord v = at(4, 0.25f, 0.75f);
    kx::TransformVertices(&v, 1, m, &camera, 2);
    EXPECT_EQ(v.cameraX, 1.5f);
    EXPECT_EQ(v.cameraY, 1.25f);
    EXPECT_EQ(v.viewDepth, 7.0f);
}

TEST_F(TransformTest, OutsideVerticesKeepTheirScreenFields) {
    VertexRecord v = at(0, 0, 0.5f);
    kx::TransformVertices(&v, 1, kIdentity, &camera, 2);
    EXPECT_EQ(v.clipFlags & 0x3F, 0x10);
    EXPECT_EQ(v.viewDepth, 0.5f);
    EXPECT_EQ(static_cast<uint32_t>(v.screenX), 0x5A5A5A5Au);
    EXPECT_EQ(static_cast<uint32_t>(v.screenZ), 0x5A5A5A5Au);
}

TEST_F(TransformTest, WithoutTheClipTestEveryVertexIsInside) {
    for (int32_t mode : {0, 1, 3, 0x102 + 1, 0x7F}) {
        VertexRecord v = at(-10, 30, 4, 0xFF);
        kx::TransformVertices(&v, 1, kIdentity, &camera, mode);
        EXPECT_EQ(v.clipFlags, 0xC0) << mode;
        EXPECT_EQ(v.screenX, -1600 * 65536) << mode;  // -10 / 4 × 640
        EXPECT_EQ(v.viewDepth, 4.0f);
        EXPECT_EQ(v.cameraX, -7.0f) << "perspective without the test stores only z";
        EXPECT_EQ(v.cameraY, -7.0f);
    }
    // Mode 0x202: the low byte is 2, so the test runs.
    VertexRecord v = at(-10, 30, 4);
    kx::TransformVertices(&v, 1, kIdentity, &camera, 0x202);
    EXPECT_NE(v.clipFlags & 0x3F, 0);

    camera.projection = ProjectionParallel;
    VertexRecord p = at(-10, 30, 4);
    kx::TransformVertices(&p, 1, kIdentity, &camera, 0);
    EXPECT_EQ(p.cameraX, -10.0f) << "parallel without the test stores x and z";
    EXPECT_EQ(p.cameraY, -7.0f);
    EXPECT_EQ(p.viewDepth, 4.0f);
}

TEST_F(TransformTest, RunsOverCountConsecutiveVertices) {
    VertexRecord run[3] = {at(1, 1, 2), at(1, 1, 4), at(1, 1, 8)};
    kx::TransformVertices(run, 2, kIdentity, &camera, 2);
    EXPECT_EQ(run[0].screenX, 320 * 65536);
    EXPECT_EQ(run[1].screenX, 160 * 65536);
    EXPECT_EQ(static_cast<uint32_t>(run[2].screenX), 0x5A5A5A5Au);
    kx::TransformVertices(run, 0, kIdentity, &camera, 2);
    kx::TransformVertices(nullptr, 3, kIdentity, &camera, 2);
}

}  // namespace
