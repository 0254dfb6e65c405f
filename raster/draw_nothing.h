// The primitive entry the raster layer puts into all 28 primitive slots before the banks are
// installed: it draws nothing.
#pragma once

#include "device_record.h"

namespace kx {

int32_t KX_CDECL DrawNothing(PolygonRecord* polygon, int32_t reversed);

// DrawNothing into all 28 primitive slots: at installation, and at close, so that a primitive the
// host sends after DeviceClose draws nothing instead of reading the freed tables.
void InstallDrawNothing(DeviceRecord* record);

}  // namespace kx
