// Point renderers: every vertex inside the view becomes one pixel, lit by the face light (Flat) or
// by its own vertex light (Smooth), with or without a depth test (strictly nearer) and depth write.
// The clip flags decide visibility; a pixel outside the frame is never written.
#include <algorithm>

#include "primitives/renderers.h"
#include "rasterizers/solid_colour.h"
#include "raster/depth_buffer.h"
#include "rasterizers/fixed_point.h"

namespace kx {
namespace {

enum class PointLight { Face, Vertex };

template <PointLight Light, bool Depth>
int32_t drawPoints(PolygonRecord* polygon, int32_t reversed) {
    const MaterialRecord* material = polygon->material;
    if ((material->renderMode & RenderDoubleSided) == 0 && reversed != 0) return 0;
    const uint32_t colour = material->colour;
    uint16_t pixel = 0;
    if constexpr (Light == PointLight::Face) pixel = faceLitPixel(polygon);
    const Fixed bias = depthBiasOf(material);
    // Inside vertices may lie exactly on the right and bottom limits; their pixel is outside the
    // frame (and the DepthBuffer) and is not written.
    int32_t columns = whole(fromRaw(raster.ClipLimitX)), rows = whole(fromRaw(raster.ClipLimitY));
    if constexpr (Depth) {
        columns = std::min(columns, depthBuffer.stride / 2);
        rows = std::min(rows, depthBuffer.rows);
    }

    for (uint32_t i = 0; i < polygon->count; ++i) {
        const VertexRecord* v = polygonVertex(polygon, i);
        if ((v->clipFlags & kClipPlaneBits) != 0) continue;
        const int32_t x = whole(fromRaw(v->screenX)), y = whole(fromRaw(v->screenY));
        if (uint32_t(x) >= uint32_t(columns) || uint32_t(y) >= uint32_t(rows)) continue;
        if constexpr (Depth) {
            const uint16_t z = highBits(fromRaw(v->screenZ) + bias);  // the 32-bit sum read as unsigned
            uint16_t* stored = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(depthBuffer.base) +
                                                           y * depthBuffer.stride) + x;
            if (*stored >= z) continue;
            *stored = z;
        }
        if constexpr (Light == PointLight::Vertex) pixel = vertexLitPixel(colour, v);
        reinterpret_cast<uint16_t*>(raster.RowTable[y])[x] = pixel;
    }
    return 0;
}

}  // namespace

int32_t KX_CDECL PointsFlat(PolygonRecord* p, int32_t reversed) { return drawPoints<PointLight::Face, false>(p, reversed); }
int32_t KX_CDECL PointsFlatDepth(PolygonRecord* p, int32_t reversed) { return drawPoints<PointLight::Face, true>(p, reversed); }
int32_t KX_CDECL PointsSmooth(PolygonRecord* p, int32_t reversed) { return drawPoints<PointLight::Vertex, false>(p, reversed); }
int32_t KX_CDECL PointsSmoothDepth(PolygonRecord* p, int32_t reversed) { return drawPoints<PointLight::Vertex, true>(p, reversed); }

}  // namespace kx
