// GDI bitmap import into a raster (slot 56).
#pragma once

#include "device_record.h"

namespace kx {

// Slot 56: `source` points to two words, a device context and a bitmap. Sets bit 1 of the raster's
// flags, realises the context's palette, reads the bitmap as a device-independent bitmap of 1, 4, 8
// or 24 bits (from planes × bits per pixel), copies its colour table into the raster's palette
// (the 2^depth entries it holds) and hands every scan line, bottom row first, to the row
// converter (raster/bitmap_rows.h) with flag bit 1 set, bit 2 for 24 bits, bit 0 cleared for an
// 8-bit bitmap of texture shape. Width × 65536 + height, or 0 when a call, an allocation or a row
// fails (rows converted before stay in the raster; both buffers are released).
uint32_t KX_CDECL ImportBitmap(void* source, uint32_t flags, RasterRecord* raster);

}  // namespace kx
