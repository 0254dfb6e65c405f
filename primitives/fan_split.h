// The fan split of filled polygons: triangles around vertex 0, last edge first. With n vertices,
// for k = 1 … n − 2 the triangle is (v[0], v[n−1−k], v[n−k]), or (v[0], v[n−k], v[n−1−k]) when the
// polygon is reversed, which turns it into the orientation the fillers accept. A polygon of two
// vertices still makes one (degenerate) call; one of fewer draws nothing and reads no vertex.
#pragma once

#include "primitive_records.h"

namespace kx {

template <class Filler>
inline void fanSplit(PolygonRecord* polygon, int32_t reversed, Filler filler) {
    const int32_t n = polygon->count;
    if (n < 2) return;
    auto v = [polygon](int32_t i) { return polygonVertex(polygon, static_cast<uint32_t>(i)); };
    const int32_t last = n > 2 ? n - 2 : 1;
    for (int32_t k = 1; k <= last; ++k) {
        if (reversed == 0) filler(polygon, v(0), v(n - 1 - k), v(n - k));
        else filler(polygon, v(0), v(n - k), v(n - 1 - k));
    }
}

}  // namespace kx
