/*
 * Reads neither argument and returns 0, leaving frame and depths alone.
 */
#include "raster/draw_nothing.h"

namespace kx {

int32_t KX_CDECL DrawNothing(PolygonRecord*, int32_t) { return 0; }

}  // namespace kx
