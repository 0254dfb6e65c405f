// The row converter through which the GDI bitmap import fills a raster one source row at a time:
// the raster's format, the row expanded in place to the raster's depth, the raster's size on the
// first row, then either a plain copy of the row or the resampler that fits the bitmap to the
// texture size (raster/resampler.h).
#pragma once

#include "raster_record.h"

namespace kx {

// Conversion flags of the bitmap rows (the import of a GDI bitmap sets them).
inline constexpr uint32_t kRowResample = 1u << 0;     // fit the bitmap to the texture size
inline constexpr uint32_t kRowsBottomUp = 1u << 1;    // source row s is raster row height - 1 - s
inline constexpr uint32_t kRowSwapRedBlue = 1u << 2;  // 24-bit rows arrive blue, green, red

// Bytes the row buffer must hold for a bitmap `width` pixels wide: it is expanded in place to
// three bytes per pixel.
inline constexpr int64_t bitmapRowBytes(int64_t width) { return (3 * width + 3) & ~int64_t(3); }

// Converts source row s (0 .. height - 1) of a width × height bitmap of depth 1, 4, 8 or 24 (the
// row as GDI gives it: packed indices, most significant bits leftmost, or 24-bit pixels) into the
// raster. The raster takes its format from the flags and the depth when its depth is 0 and its
// size on the first row (no pixels yet, or s = 0 when resampling). `row` must hold
// bitmapRowBytes(width) bytes. 1, or 0 for anything the raster cannot take without reading or
// writing outside the row, the raster or the resampler's accumulators, and for a memory failure.
int32_t convertBitmapRow(uint8_t* row, int32_t width, int32_t height, int32_t depth, int32_t s,
                         RasterRecord* raster, uint32_t flags);

}  // namespace kx
