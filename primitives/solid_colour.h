// The colour rule of the untextured primitives: a material colour lit through the LightTable by a
// light triple (three 16.16 levels whose integer parts 0..31 select the rows; levels outside
// that range are held at row 0 or 31).
#pragma once

#include "primitive_records.h"
#include "raster/raster_state.h"
#include "rasterizers/light_level.h"

namespace kx {

struct LitComponents {
    uint32_t red, green, blue;  // 0..31 each
};

inline LitComponents litComponents(uint32_t colour, int32_t lightRed, int32_t lightGreen, int32_t lightBlue) {
    const uint8_t* table = raster.LightTable;
    return {table[32 * lightRow(lightRed) + ((colour >> 11) & 31)],
            table[1024 + 32 * lightRow(lightGreen) + ((colour >> 6) & 31)],
            table[2048 + 32 * lightRow(lightBlue) + (colour & 31)]};
}

inline uint16_t pixelOf(LitComponents c) { return static_cast<uint16_t>((c.red << 11) | (c.green << 6) | c.blue); }

inline uint16_t litPixel(uint32_t colour, int32_t lightRed, int32_t lightGreen, int32_t lightBlue) {
    return pixelOf(litComponents(colour, lightRed, lightGreen, lightBlue));
}
inline uint16_t faceLitPixel(const PolygonRecord* polygon) {
    return litPixel(polygon->material->colour, polygon->lightRed, polygon->lightGreen, polygon->lightBlue);
}
inline uint16_t vertexLitPixel(uint32_t colour, const VertexRecord* v) {
    return litPixel(colour, v->vertexRed, v->vertexGreen, v->vertexBlue);
}

}  // namespace kx
