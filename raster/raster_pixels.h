// The raster-pixel entries the raster layer installs: pixel storage, depth-raster lock and unlock,
// colour to pixel and back, combine.
#pragma once

#include "device_record.h"
#include "raster_record.h"

namespace kx {

// Channel masks of the 16-bit pixel layouts: 5-6-5 (every frame buffer the device renders) and
// 5-5-5 (a raster that says 15 bits).
inline constexpr uint32_t kRed565 = 0xF800, kGreen565 = 0x07E0, kBlue565 = 0x001F;
inline constexpr uint32_t kRed555 = 0x7C00, kGreen555 = 0x03E0, kBlue555 = 0x001F;

// Slot 652: row stride (bits × width + 7) / 8 rounded up to 4 (bits 16 for depth 15), height ×
// stride bytes (null and no pixels when the stride is 0), flags 11 (9 without pixels), the format
// from the depth when offset 4 is 0. The raster, or null when the allocation fails.
RasterRecord* KX_CDECL AllocateRasterPixels(RasterRecord* raster);
// Slot 608: releases the pixels when not null (the pointer is left as it was).
void KX_CDECL FreeRasterPixels(RasterRecord* raster);
// Slots 644 and 648 at this layer: a depth raster (kind 3 or 4) gets the DepthBuffer base as its
// pixels on lock and null on unlock; other rasters are left alone. Both return 1.
int32_t KX_CDECL LockRaster(RasterRecord* raster);
int32_t KX_CDECL UnlockRaster(RasterRecord* raster);
// Slot 588: a 5-6-5 pixel from three 16-bit fractions {red, green, blue}.
uint32_t KX_CDECL ColourToPixel(const uint32_t* colour);
// Slot 592: the colour of a 5-6-5 pixel into colour[0..2]; returns the green value.
uint32_t KX_CDECL PixelToColour(uint32_t pixel, uint32_t* colour);
// Slot 596: a × 256 + b modulo 2^32.
uint32_t KX_CDECL CombineValues(uint32_t a, uint32_t b);

// Slot 52: converts the source's pixels into the destination's format (from its depth), allocating
// the destination's pixels at the source's size. The destination, or null for a palettized source
// without a palette, a memory failure or a failed lock.
RasterRecord* KX_CDECL ConvertRaster(RasterRecord* source, RasterRecord* destination, uint32_t flags);
// Slot 656: clears every target pixel whose mask pixel says so. The target, or null when either
// raster has no pixels or their sizes differ.
RasterRecord* KX_CDECL ApplyMaskRaster(RasterRecord* target, RasterRecord* mask);
// Slot 40: copies {sx, sy, w, h} of the camera's background raster to (x, y) of the current frame
// (RowTable and frame stride of the last begin update). Returns 0.
int32_t KX_CDECL CopyBackground(CameraRecord* camera, const int32_t* rect, int32_t x, int32_t y);

}  // namespace kx
