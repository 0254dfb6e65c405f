// The colour rule of the untextured primitives: a material colour lit through the LightTable by a
// light triple (three 16.16 levels whose integer parts 0..31 select the rows; levels outside
// that range are held at row 0 or 31).
#pragma once

#include "primitive_records.h"
#include "rasterizers/pixel_kernels.h"

namespace kx {

struct LitComponents {
    uint32_t red, green, blue;  // 0..31 each
};

inline LitComponents litComponents(uint32_t colour, int32_t lightRed, int32_t lightGreen, int32_t lightBlue) {
    return {lightLevelRow(LightChannel::Red, lightRed)[pixelRed(colour)],
            lightLevelRow(LightChannel::Green, lightGreen)[pixelGreen(colour)],
            lightLevelRow(LightChannel::Blue, lightBlue)[pixelBlue(colour)]};
}

inline uint16_t pixelOf(LitComponents c) { return joinPixel(c.red, c.green, c.blue); }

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
