// GDI bitmap import into a raster (slot 56).
#pragma once

#include "device_record.h"

namespace kx {

uint32_t KX_CDECL ImportBitmap(void* source, uint32_t flags, RasterRecord* raster);

}  // namespace kx
