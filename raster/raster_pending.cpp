// Raster entries not built yet: each answers the failure result.
#include "raster/raster_pixels.h"

namespace kx {

RasterRecord* KX_CDECL ConvertRaster(RasterRecord*, RasterRecord*, uint32_t) { return nullptr; }
RasterRecord* KX_CDECL ApplyMaskRaster(RasterRecord*, RasterRecord*) { return nullptr; }
int32_t KX_CDECL CopyBackground(CameraRecord*, const int32_t*, int32_t, int32_t) { return 0; }
void KX_CDECL TransformVertices(VertexRecord*, int32_t, const float*, CameraRecord*, int32_t) {}

}  // namespace kx
