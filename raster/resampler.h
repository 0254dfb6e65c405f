// The resampler of imported bitmaps: a box filter in 16.16 fixed point that fits a bitmap to the
// texture size (or to stacked squares of the texture width when its height is a whole multiple
// of its width), fed one 24-bit source row at a time by the row converter (raster/bitmap_rows.h).
#pragma once

#include "device_record.h"
#include "raster_record.h"

namespace kx {

// Process-wide state of the resampler. The accumulators are one block of six arrays (row sums
// red, green, blue, then column sums red, green, blue), each `capacity` columns long, grown through
// the host's reallocate when a wider target needs them and kept between imports. They are 64-bit,
// so no bitmap size overflows them.
struct ResamplerState {
    int64_t* accumulators = nullptr;
    int32_t capacity = 0;
    // The resampling under way.
    bool active = false;
    int32_t sourceWidth = 0, sourceHeight = 0;
    int32_t targetWidth = 0, targetHeight = 0;
    int64_t xStep = 0, yStep = 0, yInverse = 0;  // 16.16
    int64_t yFill = 0;                           // 16.16 of the current target row filled
    int64_t norm = 0;
    int32_t nextRow = 0;                         // next target row to emit
};
inline ResamplerState resampler;

// Starts resampling a width × height bitmap into the raster: chooses the target (the small texture
// when enabled and the bitmap is narrower than half the texture, else the texture; stacked squares
// for a whole-number height-to-width ratio above 1), allocates the raster's zeroed 24-bit pixels
// when it has none (a raster that has pixels must be 24-bit and large enough), grows the
// accumulators and clears the row sums. 1, or 0 for a memory failure or a raster that cannot take
// the target.
int32_t startResampling(const DeviceRecord& device, int32_t width, int32_t height, RasterRecord* raster);
// Feeds source row s (width pixels of red, green, blue bytes) through the column and row passes,
// writing each finished target row to the raster (from the bottom with kRowsBottomUp), and after
// the last source row the partly filled one. 1, or 0 when no resampling of this size is under way
// or a row would land outside the raster.
int32_t resampleRow(const uint8_t* row, int32_t width, int32_t height, int32_t s, RasterRecord* raster,
                    uint32_t flags);

// Frees the accumulators and forgets everything (device close, test fixtures).
void releaseResampler();

}  // namespace kx
