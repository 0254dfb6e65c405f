// The host's clipping (host/clip.h, host/world_draw.h) against the device's own transform:
// polygons and lines that cross the near plane or an edge of the viewport reach the primitive
// entry with every vertex inside the viewport, and each new vertex carries the texture coordinates
// and light that its place on the original polygon gives.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/view.h"
#include "host/world_draw.h"
#include "support/open_device_fixture.h"

namespace {

constexpr int32_t kWidth = 64, kHeight = 48;

// What the recording entry received: one vector of vertices per call.
std::vector<std::vector<VertexRecord>> received;
std::vector<int32_t> reversedFlags;

int32_t KX_CDECL recordPrimitive(PolygonRecord* polygon, int32_t reversed) {
    std::vector<VertexRecord> vertices;
    for (uint32_t i = 0; i < polygon->count; ++i) vertices.push_back(*polygonVertex(polygon, i));
    received.push_back(vertices);
    reversedFlags.push_back(reversed);
    return 0;
}

// The attributes of every world point: linear functions of its position, so the value any clipped
// vertex must carry follows from where it lies.
host::WorldVertex attributed(host::Vec3 p) {
    return {p, 0.25 * p.x + 0.1 * p.z, 0.5 - 0.2 * p.y, 10 + p.z, 12 + 2 * p.x, 8 + 3 * p.y};
}

class HostClip : public kxtest::OpenDeviceTest {
protected:
    void SetUp() override {
        OpenDeviceTest::SetUp();
        openDibSection();
        camera = host::makeCamera(kWidth, kHeight);
        host::setCameraLens(camera->record, lens);
        received.clear();
    }
    // Camera at the origin looking along +z: 90 degrees across, so the left and right edges are
    // x = -z and x = z, the top and bottom y = 0.75 z and y = -0.75 z.
    host::WorldDrawer drawer() {
        return {*record(), camera->record, host::makeView({}, lens, kWidth, kHeight), {}, {}};
    }
    // The world point that a projected vertex stands for, from its screen position and depth.
    host::Vec3 worldOf(const VertexRecord& v) const {
        const double z = v.viewDepth;
        const double sx = v.screenX / 65536.0 / kWidth, sy = v.screenY / 65536.0 / kHeight;
        return {(sx - 0.5) * 2 * z, -(sy - 0.5) * 2 * 0.75 * z, z};
    }

    host::Lens lens{std::numbers::pi / 2, 0.5, 50};
    std::unique_ptr<host::Camera> camera;
};

struct ClipCase {
    const char* what;
    std::vector<host::Vec3> triangle;
    int32_t vertices;  // after clipping; 0: nothing reaches the entry, -1: not checked
    bool corner = false;  // one vertex is the viewport's top-left corner
};

const ClipCase kCases[] = {
    {"inside", {{-1, 1, 5}, {-1, -1, 5}, {1, 0, 5}}, 3},
    {"one vertex nearer than the near plane", {{-1, 1, 5}, {0, 0, 0.2}, {1, 0, 5}}, 4},
    {"one vertex behind the eye", {{-1, 1, 5}, {0, -0.5, -3}, {1, 0, 5}}, 4},
    {"two vertices behind the eye", {{-0.5, 0.5, -2}, {0, -0.5, 4}, {0.5, 0.5, -2}}, 3},
    {"across the left edge", {{-8, 0, 5}, {-1, -1, 5}, {-1, 1, 5}}, 4},
    {"across the right edge", {{8, 0, 5}, {1, 1, 5}, {1, -1, 5}}, 4},
    {"across the top edge", {{0, 9, 5}, {-1, 1, 5}, {1, 1, 5}}, 4},
    {"across the bottom edge", {{0, -9, 5}, {1, -1, 5}, {-1, -1, 5}}, 4},
    {"over the top-left corner", {{-10, 10, 5}, {-2, -2, 5}, {4, 8, 5}}, 4, true},
    {"across the far plane", {{-1, 1, 40}, {0, 0, 60}, {1, 0, 40}}, 4},
    {"a floor under the eye, through near, far and both sides", {{-100, -1, -50}, {0, -1, 100}, {100, -1, -50}}, -1},
    {"wholly left of the view", {{-9, 0, 5}, {-8, 1, 5}, {-8, -1, 5}}, 0},
    {"wholly behind the eye", {{-1, 0, -5}, {1, 1, -5}, {1, -1, -5}}, 0},
};

TEST_F(HostClip, EveryVertexHandedOverLiesInsideTheViewportWithItsAttributes) {
    for (const ClipCase& c : kCases) {
        SCOPED_TRACE(c.what);
        received.clear();
        host::WorldDrawer d = drawer();
        std::vector<host::WorldVertex> polygon;
        for (const host::Vec3& p : c.triangle) polygon.push_back(attributed(p));
        d.polygon(recordPrimitive, nullptr, polygon, {}, host::Facing::Both);
        if (c.vertices == 0) {
            EXPECT_TRUE(received.empty());
            continue;
        }
        ASSERT_EQ(received.size(), 1u);
        if (c.vertices > 0) {
            EXPECT_EQ(int32_t(received[0].size()), c.vertices);
        }
        bool corner = false;
        for (const VertexRecord& v : received[0]) {
            EXPECT_TRUE(host::insideViewport(v, camera->record)) << v.screenX / 65536.0 << ", " << v.screenY / 65536.0;
            EXPECT_GE(v.viewDepth, lens.nearDistance * 0.9999);
            EXPECT_LE(v.viewDepth, lens.farDistance * 1.0001);
            const host::WorldVertex expected = attributed(worldOf(v));
            EXPECT_NEAR(v.texU / 65536.0, expected.u, 2e-3);
            EXPECT_NEAR(v.texV / 65536.0, expected.v, 2e-3);
            EXPECT_NEAR(v.vertexRed / 65536.0, expected.red, 2e-3);
            EXPECT_NEAR(v.vertexGreen / 65536.0, expected.green, 2e-3);
            EXPECT_NEAR(v.vertexBlue / 65536.0, expected.blue, 2e-3);
            corner = corner || (v.screenX == 0 && v.screenY == 0);
        }
        EXPECT_EQ(corner, c.corner);
    }
}

TEST_F(HostClip, APolygonCoveringTheViewBecomesTheViewport) {
    // Far enough to cover every edge, near enough to stay in front of the far plane.
    host::WorldDrawer d = drawer();
    d.polygon(recordPrimitive, nullptr,
              {attributed({-100, 100, 20}), attributed({-100, -100, 20}), attributed({100, -100, 20}),
               attributed({100, 100, 20})},
              {}, host::Facing::Both);
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].size(), 4u);
    for (const VertexRecord& v : received[0]) {
        EXPECT_TRUE(v.screenX == 0 || v.screenX == kWidth * 65536) << v.screenX;
        EXPECT_TRUE(v.screenY == 0 || v.screenY == kHeight * 65536) << v.screenY;
    }
}

TEST_F(HostClip, FacesTurnedAwayAreCulledOrHandedOverReversed) {
    const std::vector<host::WorldVertex> front = {attributed({-1, 1, 5}), attributed({-1, -1, 5}), attributed({1, 0, 5})};
    const std::vector<host::WorldVertex> back = {front[0], front[2], front[1]};
    host::WorldDrawer d = drawer();
    reversedFlags.clear();
    d.polygon(recordPrimitive, nullptr, front, {}, host::Facing::Front);
    d.polygon(recordPrimitive, nullptr, back, {}, host::Facing::Front);
    d.polygon(recordPrimitive, nullptr, back, {}, host::Facing::Both);
    // The front face goes as it is, the one-sided back face not at all, the two-sided one reversed.
    EXPECT_EQ(reversedFlags, (std::vector<int32_t>{0, 1}));
}

TEST_F(HostClip, LinesLeavingTheViewBecomeClippedSegments) {
    host::WorldDrawer d = drawer();
    // A closed outline with one corner behind the eye: its two edges to that corner are cut at the
    // near plane, the third edge is whole.
    d.lines(recordPrimitive, recordPrimitive, nullptr,
            {attributed({-1, 0.5, 6}), attributed({0, 0, -4}), attributed({1, 0.5, 6})}, true);
    ASSERT_EQ(received.size(), 3u);
    for (const std::vector<VertexRecord>& segment : received) {
        ASSERT_EQ(segment.size(), 2u);
        for (const VertexRecord& v : segment) {
            EXPECT_TRUE(host::insideViewport(v, camera->record));
            EXPECT_NEAR(v.vertexRed / 65536.0, attributed(worldOf(v)).red, 2e-3);
        }
    }
    // Wholly inside: one call with the original vertices.
    received.clear();
    d.lines(recordPrimitive, recordPrimitive, nullptr,
            {attributed({-1, 0.5, 6}), attributed({0, 0, 4}), attributed({1, 0.5, 6})}, true);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), 3u);
}

TEST_F(HostClip, PointsOutsideTheViewAreLeftOut) {
    host::WorldDrawer d = drawer();
    d.points(recordPrimitive, nullptr,
             {attributed({0, 0, 5}), attributed({-9, 0, 5}), attributed({0, 0, 0.1}), attributed({1, 1, 8})});
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].size(), 2u);
    for (const VertexRecord& v : received[0]) EXPECT_TRUE(host::insideViewport(v, camera->record));
}

// A ball the host leaves out is outside the view for the device too: every point in it gets one
// clip bit in common from the transform entry. A ball in front of the eye or across an edge of
// the view is kept.
TEST_F(HostClip, BallsLeftOutAreOutsideForTheTransformToo) {
    const host::View view = host::makeView({{0.3, 1.2, -2}, 0.4, -0.1}, lens, kWidth, kHeight);
    const host::ViewPlanes planes = host::viewPlanes(view, lens.nearDistance, lens.farDistance);
    const auto ahead = [&](double distance) { return view.eye + view.forward * distance; };
    EXPECT_FALSE(host::ballOutside(planes, ahead(5), 0.1));
    EXPECT_FALSE(host::ballOutside(planes, ahead(-1), 2)) << "from behind the eye to past the near plane";
    EXPECT_FALSE(host::ballOutside(planes, ahead(5) + view.right * 5.05, 0.1)) << "across the right edge";
    EXPECT_TRUE(host::ballOutside(planes, ahead(-3), 1));
    EXPECT_TRUE(host::ballOutside(planes, ahead(5) + view.right * 5.3, 0.1));
    EXPECT_TRUE(host::ballOutside(planes, ahead(lens.farDistance + 2), 1));

    // Seeded balls near the edges of the volume: where the host leaves one out, points on its
    // surface and at its centre all share a clip bit.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1u << 24);
    };
    int32_t leftOut = 0;
    for (int32_t trial = 0; trial < 400; ++trial) {
        const double depth = -2 + 56 * next();
        const host::Vec3 centre = ahead(depth) + view.right * ((next() - 0.5) * 2.4 * std::abs(depth)) +
                                  view.down * ((next() - 0.5) * 1.8 * std::abs(depth));
        const double radius = 0.05 + 2 * next();
        if (!host::ballOutside(planes, centre, radius)) continue;
        ++leftOut;
        std::vector<VertexRecord> points;
        const host::Vec3 directions[7] = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const host::Vec3& d : directions) {
            VertexRecord v{};
            const host::Vec3 p = centre + d * radius;
            v.objectX = float(p.x), v.objectY = float(p.y), v.objectZ = float(p.z);
            points.push_back(v);
        }
        record()->transformVertices(points.data(), int32_t(points.size()), view.matrix.data(), &camera->record, 2);
        uint8_t common = kClipPlaneBits;
        for (const VertexRecord& v : points) common &= v.clipFlags;
        EXPECT_NE(common, 0) << "ball at " << centre.x << " " << centre.y << " " << centre.z << " radius " << radius;
    }
    EXPECT_GT(leftOut, 50);
}

}  // namespace
