// SpanState, the record a triangle setup hands its span routine, and the calling form of every
// triangle filler and rasterizer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitive_records.h"
#include "rasterizers/fixed_point.h"

namespace kx {

// The one record through which a triangle setup hands edges, row addresses and interpolants to its
// span routine, made afresh for every triangle. A family that needs more keeps its own fields in
// a record of its own that starts with a SpanState (struct MyState : SpanState { ... }), whose
// fields follow zBias.
struct SpanState {
    Fixed xLeft;                  // x of the left edge
    Fixed xRight;                 // x of the right edge
    Fixed xRightStep;             // change of xRight per row
    Fixed xLeftStep;              // change of xLeft per row
    int32_t rows;                 // rows left in the current run (≥ 1 on entry to a span routine)
    uint8_t* frameRow;            // first pixel of the current frame row
    int32_t frameStride;          // bytes from one frame row to the next
    uint8_t* depthRow;            // first entry of the current DepthBuffer row
    int32_t depthStride;          // bytes from one DepthBuffer row to the next
    uint32_t ditherRow;           // current row dither word
    uint32_t opacity;             // material opacity 0..255
    uint32_t solidColour;         // pixel value of untextured fills (low 16 bits)
    const uint16_t* texels;       // first texel of the material's texture
    const uint8_t* lightRowR;     // LightTable rows of the face light (flat-lit paths)
    const uint8_t* lightRowG;
    const uint8_t* lightRowB;
    uint32_t uv;                  // packed texture coordinate at the left edge (solid smooth: red | green)
    uint32_t uvRowStep;
    uint32_t uvPixelStep;
    uint32_t lightRG;             // red (high lane) | green (low lane), 8.8 (solid smooth: blue in the low lane)
    uint32_t lightRGRowStep;
    uint32_t lightRGPixelStep;
    uint32_t lightFB;             // fog (high lane) | blue (low lane), 8.8
    uint32_t lightFBRowStep;
    uint32_t lightFBPixelStep;
    Fixed z;                      // depth at the left edge, bias included
    Fixed zRowStep;
    Fixed zPixelStep;
    Fixed zBias;                  // 0xFF0000 with the material's DepthBias flag, else 0
};
static_assert(offsetof(SpanState, rows) == 16 && offsetof(SpanState, ditherRow) == 36);
static_assert(offsetof(SpanState, uv) == 64 && offsetof(SpanState, z) == 100);
static_assert(offsetof(SpanState, zBias) == 112 && sizeof(SpanState) == 116);

// The calling form of every triangle filler and rasterizer: (polygon, a, b, c).
using TriangleRasterizer = void(KX_CDECL*)(PolygonRecord*, VertexRecord*, VertexRecord*, VertexRecord*);

}  // namespace kx
