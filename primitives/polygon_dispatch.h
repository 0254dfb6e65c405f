// The polygon dispatchers of the four textured kinds: one per RasterizerTable (DispatchTable0..7,
// declared with the other renderers in primitives/renderers.h). Each splits the polygon into a
// fan around vertex 0, last edge first, and draws every triangle with the rasterizer at column
// (renderMode AND RasterizerMask) of its table, the column taken once per polygon.
#pragma once

#include "primitive_records.h"
#include "rasterizers/affine_members.h"

namespace kx {

// The column of a material in every RasterizerTable under the current RasterizerMask.
uint32_t rasterizerColumn(const MaterialRecord* material);

// Calls draw(polygon, v[0], v[n-1-k], v[n-k]) for k = 1 .. n-2 (the last two exchanged when
// reversed is non-zero). A polygon of two vertices makes one degenerate call; one of fewer makes
// none, since its fan would name vertices it does not have.
template <class Draw>
inline void forEachFanTriangle(PolygonRecord* polygon, int32_t reversed, Draw draw) {
    const int32_t n = polygon->count;
    if (n < 2) return;
    VertexRecord* const first = polygonVertex(polygon, 0);
    int32_t k = 1;
    do {
        VertexRecord* b = polygonVertex(polygon, static_cast<uint32_t>(n - 1 - k));
        VertexRecord* c = polygonVertex(polygon, static_cast<uint32_t>(n - k));
        if (reversed) draw(polygon, first, c, b);
        else draw(polygon, first, b, c);
    } while (++k <= n - 2);
}

// Dispatch over table `table` (0..7).
int32_t dispatchPolygon(int table, PolygonRecord* polygon, int32_t reversed);

}  // namespace kx
