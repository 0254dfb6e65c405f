// The device's process-wide state as one reset. Each layer keeps its records beside its code and
// resets them in one place:
//   entry    CpuFeatures, engine, DirectDrawUsable, currentProcessor     ResetEntryState
//   colour   SystemPalette, paletteState                                 ResetColourState
//   raster   raster, depthBuffer, DepthBufferingOn, resampler            ResetRasterLayerState
//   primitives  deferredQueue
//   display  directDrawLibrary, directDrawState, driverWindow,           ResetDisplayState
//            previousBeginUpdate
//   device   openState, deviceIsOpen, forcedDepth, previousQuery,       ResetDeviceLayerState
//            previousControl, rememberedDepthClear
// The rasterizers keep no state between draws. The platform's records (the simulated machine, the
// library's module handle) are not the device's.
#pragma once

namespace kx {

// The device layer back to its values at load.
void ResetDeviceLayerState();

// Every layer back to its values at load, as a freshly loaded library has them. Forgets, does
// not release (see ResetDisplayState). Test fixtures start from here.
void ResetDeviceState();

}  // namespace kx
