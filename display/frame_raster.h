// What both presentations do alike to a camera's frame buffer: release its RowTable, describe its
// frame-buffer raster as the device draws it (16-bit pixels, locked before use), and scale a
// coordinate of a stretched show.
#pragma once

#include <cstdint>

#include "camera_record.h"
#include "display/present_record.h"
#include "raster_record.h"

namespace kx {

// Returns the camera's RowTable to the host and clears it.
void releaseRowTable(CameraRecord* camera);

// The frame-buffer raster as a width × height frame of 16-bit pixels from `pixels` (its top row;
// null until a lock sets it) at `stride` bytes a row (negative for a bottom-up bitmap), 5-5-5 or
// 5-6-5 as the raster asked, presented through `record` and locked before use.
void describeFrameRaster(RasterRecord* frame, PresentRecord* record, uint8_t* pixels, int32_t width, int32_t height,
                         int32_t stride);

// value × factor / divisor for a stretched show: the 32-bit product with wrap-around, the
// quotient truncated toward zero.
int32_t stretchScaled(int32_t factor, int32_t value, int32_t divisor);

}  // namespace kx
