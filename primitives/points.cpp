// Point renderers: every vertex inside the view becomes one pixel, lit by the face light (Flat) or
// by its own vertex light (Smooth), with or without a depth test (strictly nearer) and depth write.
#include "display/depth_buffer.h"
#include "primitives/renderers.h"
#include "primitives/solid_colour.h"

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
    const uint32_t bias = (material->renderMode & RenderDepthBias) ? kDepthBias : 0;

    for (uint32_t i = 0; i < polygon->count; ++i) {
        const VertexRecord* v = polygonVertex(polygon, i);
        if ((v->clipFlags & kClipPlaneBits) != 0) continue;
        const int32_t x = v->screenX >> 16, y = v->screenY >> 16;
        if constexpr (Depth) {
            const uint16_t z = static_cast<uint16_t>((static_cast<uint32_t>(v->screenZ) + bias) >> 16);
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
