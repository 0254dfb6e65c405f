#include "primitives/polygon_dispatch.h"

#include "primitives/renderers.h"
#include "primitives/triangle_guard.h"
#include "raster/raster_state.h"
#include "rasterizers/packed_lanes.h"
#include "rasterizers/rasterizer_tables.h"

namespace kx {

uint32_t rasterizerColumn(const MaterialRecord* material) {
    // A mode bit counts only if the mask also has it, and the result stays in 0..15: 0x1D under
    // mask 0x7 gives column 5.
    return material->renderMode & raster.RasterizerMask & 15u;
}

int32_t dispatchPolygon(int table, PolygonRecord* polygon, int32_t reversed) {
    // A material without a texture, or whose texture has no texels, draws nothing.
    const TextureDescriptor* texture = polygon->material->texture;
    if (!texture || !texture->texels) return 0;
    const uint32_t column = rasterizerColumn(polygon->material);
    const TriangleRasterizer rasterize = rasterizerEntry(table, static_cast<int>(column));
    fanSplit(polygon, reversed, guardedTriangles(rasterize, (column & RenderPerspective) != 0));
    return 0;
}

// Hosts may call with a stack aligned to only 4 bytes; the packed members' SIMD span loops keep
// 16-byte values on the stack, so the entries realign it.
KX_REALIGN_STACK int32_t KX_CDECL DispatchTable0(PolygonRecord* polygon, int32_t reversed) { return dispatchPolygon(0, polygon, reversed); }
KX_REALIGN_STACK int32_t KX_CDECL DispatchTable1(PolygonRecord* polygon, int32_t reversed) { return dispatchPolygon(1, polygon, reversed); }
KX_REALIGN_STACK int32_t KX_CDECL DispatchTable2(PolygonRecord* polygon, int32_t reversed) { return dispatchPolygon(2, polygon, reversed); }
KX_REALIGN_STACK int32_t KX_CDECL DispatchTable3(PolygonRecord* polygon, int32_t reversed) { return dispatchPolygon(3, polygon, reversed); }
KX_REALIGN_STACK int32_t KX_CDECL DispatchTable4(PolygonRecord* polygon, int32_t reversed) { return dispatchPolygon(4, polygon, reversed); }
KX_REALIGN_STACK int32_t KX_CDECL DispatchTable5(PolygonRecord* polygon, int32_t reversed) { return dispatchPolygon(5, polygon, reversed); }
KX_REALIGN_STACK int32_t KX_CDECL DispatchTable6(PolygonRecord* polygon, int32_t reversed) { return dispatchPolygon(6, polygon, reversed); }
KX_REALIGN_STACK int32_t KX_CDECL DispatchTable7(PolygonRecord* polygon, int32_t reversed) { return dispatchPolygon(7, polygon, reversed); }

}  // namespace kx
