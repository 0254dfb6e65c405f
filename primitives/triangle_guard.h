// The one test that keeps polygons outside the host's contract inside the device's memory: a
// triangle whose vertices leave the viewport, or a perspective triangle whose view depths are not
// positive and finite, is not drawn. The triangle setups trust their vertices; every triangle of
// the polygon dispatchers and the solid fillers passes here once, before any row or pixel.
// (Points and lines clip each pixel to the viewport themselves.)
#pragma once

#include <cmath>

#include "primitive_records.h"
#include "raster/raster_state.h"
#include "rasterizers/triangle_model.h"

namespace kx {

// Inside the current viewport, its right and bottom limits included (the fill rules draw no
// pixel there).
inline bool vertexInsideFrame(const VertexRecord* v) {
    return v->screenX >= 0 && v->screenX <= raster.ClipLimitX && v->screenY >= 0 && v->screenY <= raster.ClipLimitY;
}

// Positive and finite (NaN fails the comparison).
inline bool depthUsable(const VertexRecord* v) { return v->viewDepth > 0.0f && v->viewDepth <= 3.4e38f; }

inline bool triangleInsideFrame(const VertexRecord* a, const VertexRecord* b, const VertexRecord* c, bool perspective) {
    if (!vertexInsideFrame(a) || !vertexInsideFrame(b) || !vertexInsideFrame(c)) return false;
    return !perspective || (depthUsable(a) && depthUsable(b) && depthUsable(c));
}

// The rasterizer behind the guard, as a filler for fanSplit.
inline auto guardedTriangles(TriangleRasterizer rasterize, bool perspective) {
    return [rasterize, perspective](PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        if (triangleInsideFrame(a, b, c, perspective)) rasterize(polygon, a, b, c);
    };
}

}  // namespace kx
