// The primitive entry the raster layer puts into all 28 primitive slots before the banks are
// installed: it draws nothing.
#pragma once

#include "device_record.h"

namespace kx {

int32_t KX_CDECL DrawNothing(PolygonRecord* polygon, int32_t reversed);

}  // namespace kx
