// The frame sequence both presentations share: begin update (RowTable rebuild, then the raster
// layer's begin update), end update (the DeferredQueue's replay), the background fill and the
// DepthBuffer clear.
#pragma once

#include "device_record.h"

namespace kx {

// The raster layer's begin update, kept by the open (slot 32 before it is replaced).
inline BeginUpdateFn previousBeginUpdate = nullptr;

// Bytes per pixel of a raster's depth in bits: 8 → 1, 15 and 16 → 2, 24 → 3, 32 → 4, else 0.
int32_t bytesPerPixel(uint32_t bits);

// Describes the camera's depth raster, if it has one, as the DepthBuffer of a width x height
// frame: 16-bit depth values at the buffer's stride, locked before use.
void DescribeDepthRaster(CameraRecord* camera, int32_t width, int32_t height);

// Rebuilds the camera's RowTable from its frame-buffer raster (viewport origin, every second row
// when the camera asks for it) and clears both rebuild marks.
void RebuildRowTable(CameraRecord* camera);

// Slot 32: RowTable when the frame buffer moved or the camera asks, the previous begin update,
// then the raster layer's frame stride. Returns the frame-buffer raster's stride.
int32_t KX_CDECL BeginUpdate(CameraRecord* camera, void* window);
// Slot 576: the replay's result when the DeferredQueue is pending, else 0.
int32_t KX_CDECL EndUpdate(CameraRecord* camera);

// Slot 36: fills the rectangle with the camera's background pixel, through the current RowTable
// and the raster layer's frame stride. A start that is not on a 4-byte boundary is moved back to one, so
// the pixel left of the rectangle may be filled too.
int32_t KX_CDECL FillRectangle(CameraRecord* camera, const int32_t* rect);
// Slot 44 while depth buffering is on: replays the DeferredQueue when pending, then zeroes the
// rectangle of the DepthBuffer from an even pixel, rounded up to whole 32-bit words.
int32_t KX_CDECL ClearDepthRectangle(const int32_t* rect);

}  // namespace kx
