// The raster-pixel entries the raster layer installs: pixel storage, depth-raster lock and unlock,
// colour to pixel and back, combine.
#pragma once

#include "device_record.h"
#include "raster_record.h"

namespace kx {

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

// Entries not built yet (they answer the failure result): convert raster (52), apply mask (656),
// copy background (40), transform vertices (640).
RasterRecord* KX_CDECL ConvertRaster(RasterRecord* source, RasterRecord* destination, uint32_t flags);
RasterRecord* KX_CDECL ApplyMaskRaster(RasterRecord* target, RasterRecord* mask);
int32_t KX_CDECL CopyBackground(CameraRecord* camera, const int32_t* rect, int32_t x, int32_t y);
void KX_CDECL TransformVertices(VertexRecord* vertices, int32_t count, const float* matrix,
                                CameraRecord* camera, int32_t mode);

}  // namespace kx
