// The two line drawers shared by the outline and polyline renderers.
#pragma once

#include "primitive_records.h"

namespace kx {

struct LightTriple {
    int32_t red, green, blue;  // 16.16 levels, integer parts 0..31
};

// Draws the edge from `current` to `previous` (the right end pixel excluded) in the material colour
// lit by `light`. Pixels outside the viewport are never written: lines whose end points lie
// outside it are clipped to it.
void drawLine(const VertexRecord* current, const VertexRecord* previous, const MaterialRecord* material, LightTriple light);
// The same with a depth test that passes on equal depth, and a depth write.
void drawLineDepth(const VertexRecord* current, const VertexRecord* previous, const MaterialRecord* material,
                   LightTriple light);

}  // namespace kx
