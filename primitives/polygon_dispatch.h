// The polygon dispatchers of the four textured kinds: one per RasterizerTable (DispatchTable0..7,
// declared with the other renderers in primitives/renderers.h). Each splits the polygon into a
// fan around vertex 0, last edge first (fanSplit, shared with the solid fillers), and draws every
// triangle with the rasterizer at column (renderMode AND RasterizerMask) of its table, the column
// taken once per polygon.
#pragma once

#include "primitive_records.h"
#include "primitives/fan_split.h"

namespace kx {

// The column of a material in every RasterizerTable under the current RasterizerMask.
uint32_t rasterizerColumn(const MaterialRecord* material);

// Dispatch over table `table` (0..7).
int32_t dispatchPolygon(int table, PolygonRecord* polygon, int32_t reversed);

}  // namespace kx
