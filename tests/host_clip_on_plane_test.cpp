// Host clipping of polygons that touch the view volume: a vertex lying exactly on a plane is
// inside, so a polygon inside the volume with vertices on its faces comes back unchanged, with
// all its vertices and its whole area.
#include <gtest/gtest.h>

#include "host/clip.h"

namespace {

// Twice the area of the polygon projected to the screen plane (x / z, y / z).
double projectedArea(const std::vector<host::ClipVertex>& p) {
    double twice = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const host::ClipVertex& a = p[i];
        const host::ClipVertex& b = p[(i + 1) % p.size()];
        twice += (a.x / a.z) * (b.y / b.z) - (b.x / b.z) * (a.y / a.z);
    }
    return twice;
}

TEST(HostClipOnPlane, VerticesOnTheFacesAreKept) {
    const double nearDistance = 1, farDistance = 100;
    auto v = [](double x, double y, double z) { return host::ClipVertex{x, y, z}; };
    const std::vector<std::vector<host::ClipVertex>> polygons = {
        {v(0, 2, 4), v(3, 3, 4), v(2, 1, 4)},        // on the left plane (x = 0)
        {v(4, 2, 4), v(1, 3, 4), v(2, 1, 4)},        // on the right plane (x = z)
        {v(1, 0, 4), v(3, 2, 4), v(1, 3, 4)},        // on the top plane (y = 0)
        {v(1, 4, 4), v(3, 2, 4), v(1, 1, 4)},        // on the bottom plane (y = z)
        {v(0.5, 0.5, 1), v(3, 2, 5), v(1, 3, 6)},    // on the near plane
        {v(50, 50, 100), v(3, 2, 5), v(1, 3, 6)},    // on the far plane
        {v(0, 0, 4), v(4, 0, 4), v(4, 4, 4), v(0, 4, 4)},  // the whole viewport at depth 4: every corner on two planes
    };
    for (const auto& polygon : polygons) {
        SCOPED_TRACE(testing::Message() << "first vertex " << polygon[0].x << " " << polygon[0].y << " " << polygon[0].z);
        const std::vector<host::ClipVertex> clipped = host::clipPolygon(polygon, nearDistance, farDistance);
        ASSERT_EQ(clipped.size(), polygon.size());
        EXPECT_DOUBLE_EQ(projectedArea(clipped), projectedArea(polygon));
        for (size_t i = 0; i < polygon.size(); ++i) {
            EXPECT_DOUBLE_EQ(clipped[i].x, polygon[i].x) << i;
            EXPECT_DOUBLE_EQ(clipped[i].y, polygon[i].y) << i;
            EXPECT_DOUBLE_EQ(clipped[i].z, polygon[i].z) << i;
        }
    }
}

}  // namespace
