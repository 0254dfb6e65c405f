// The raster layer: the device-independent entries and tables installed at open before the
// presentation layer, the per-camera begin update, shade sets and fog, and the raster query and
// control codes. Its globals are kx::raster (raster/raster_state.h).
#pragma once

#include "device_record.h"
#include "raster/raster_state.h"
#include "raster/shade_set.h"

namespace kx {

// Sizes of the tables this layer allocates.
inline constexpr uint32_t kLightTableBytes = 3072;       // red, green, blue × 1024
inline constexpr uint32_t kLightTableBlockBytes = 3328;  // + 256 for the alignment
inline constexpr uint32_t kReciprocalTableBytes = 8320;  // 65 × 32 words
inline constexpr uint32_t kExpTableBytes = 65536;        // 16384 words, addressed from the middle

// Open, before installation: fills the LogTable (static data) and allocates and fills the ExpTable.
// 0 when the ExpTable cannot be allocated (the pointer stays null).
int32_t BuildMathTables();
// Close: frees the ExpTable block and forgets it (the LogTable stays in static data).
void ReleaseMathTables();
// The same contents in storage of the caller's (test frames and benchmarks): the LogTable into the
// static data and raster.LogTable, the ExpTable into `expMiddle` (16384 words from middle − 8192).
void FillMathTables(int32_t* expMiddle);

// Installs the raster layer's entries and values into the record (frame-buffer depth at 0, 32 at 8,
// begin update, fill and depth-clear placeholders, copy background, convert raster, import
// placeholder, draw-nothing in all 28 primitive slots, release, pixel entries, raster query and
// control, palette-index and background-changed entries, transform, lock and unlock, shade sets,
// fog start), allocates and fills the ReciprocalTable and allocates the default LightTable for a
// 15- or 16-bit frame buffer (contents built afterwards by BuildLightTables). Resets the
// DepthBuffer state to none. 1 on success; 0 on a memory failure or an unknown depth. The screen
// size and `reserved` are not read.
int32_t installRasterLayer(DeviceRecord* record, int32_t screenWidth, int32_t screenHeight,
                           uint32_t frameBufferDepth, int32_t reserved);

// Slot 584 at this layer; DeviceClose calls it directly: frees the default LightTable block, the
// 8-bit colour table block, the DepthBuffer, the ReciprocalTable and the resampler's accumulators,
// and forgets them.
void KX_CDECL ReleaseRasterLayer();

// The raster layer back to its values at load: no tables, no DepthBuffer, depth buffering on, no
// resampler accumulators.
void ResetRasterLayerState();

// The part of the camera's viewport that its frame-buffer raster holds (the whole viewport when
// the camera has no frame-buffer raster).
struct ViewportExtent {
    int32_t width, height;
};
ViewportExtent drawableExtent(const CameraRecord& camera);

// Slot 32 at this layer, chained to by the presentation layer's begin update after the RowTable is
// built: publishes frameStride, RowTable, ClipLimitX/Y (drawableExtent), RasterizerMask, the four dither bases and
// fogScale for the camera. Returns 1.
int32_t KX_CDECL RasterBeginUpdate(CameraRecord* camera, void* window);

// Slot 600 and 604 at this layer: the raster query and control codes; the last handler of the
// chain (unknown codes answer 0).
int32_t KX_CDECL RasterQuery(int32_t code, void* out, int32_t size);
int32_t KX_CDECL RasterControl(int32_t code, int32_t value, void* buffer, int32_t size);

// Slot 660: a ShadeSet for the colour {red, green, blue} (three 16.16 words), or null when the
// colour is not black and the DeviceDescription's capability bit 12 is clear, or on a memory
// failure (nothing leaks). The set's LightTable is built with the colour made current.
ShadeSet* KX_CDECL CreateShadeSet(const int32_t* colour);
// Slot 664: frees the set (null: nothing); the default LightTable becomes current when the set's
// table was current, so the renderers, which read raster.LightTable, never reach the freed table.
// Returns 1.
int32_t KX_CDECL DestroyShadeSet(ShadeSet* set);
// Slot 668 (the open wraps it): null selects the default table,
// ShadeColour 0 and no fog; a set selects its table, its colour as ShadeColour and fog levels
// (component × 31) >> 16. Returns 1.
int32_t KX_CDECL SelectShadeSet(ShadeSet* set);
// Slot 676: fogStart := start. Returns 1.
int32_t KX_CDECL SetFogStart(float start);

// Slot 620 at this layer: nothing to do at 16 bits per pixel. Returns 1.
int32_t KX_CDECL RasterBackgroundChanged(CameraRecord* camera);
// Slot 624: 0xFFFFFFFF at 16 bits per pixel.
uint32_t KX_CDECL NearestPaletteIndex(const uint32_t* colour);

// Fills the current LightTable (raster.LightTable, 3072 bytes: red, green, blue sub-tables of
// 32 rows × 32 entries) from the EngineInstance's ShadeColour and the build parameters
// raster.lightShaping and raster.lightThreshold (BuildLightSubTable per colour). Does nothing when
// there is no current table or no recorded engine. Every entry is in 1..30.
void BuildLightTables();

// The aligned address of a ShadeSet's LightTable.
uint8_t* shadeSetTable(const ShadeSet* set);

}  // namespace kx
