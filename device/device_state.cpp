/*
 * Puts the process-wide records back to their starting values, layer by layer.
 */
#include "device/device_state.h"

#include "colour/palette.h"
#include "device/device_entries.h"
#include "device/install_primitives.h"
#include "device/open_state.h"
#include "display/display_state.h"
#include "entry/entry_state.h"
#include "primitives/deferred_queue.h"
#include "raster/raster_layer.h"

namespace kx {

void ResetDeviceLayerState() {
    openState = OpenState{};
    deviceIsOpen = 0;
    forcedDepth = 0;
    // With these null, DeviceQuery and DeviceControl answer 0 to codes they do not know instead of
    // calling an earlier handler.
    previousQuery = nullptr;
    previousControl = nullptr;
    rememberedDepthClear = nullptr;
}

void ResetDeviceState() {
    ResetEntryState();
    ResetColourState();
    ResetRasterLayerState();
    deferredQueue = DeferredQueue{};
    ResetDisplayState();
    ResetDeviceLayerState();
}

}  // namespace kx
