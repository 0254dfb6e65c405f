// Installation of the two primitive banks and the DepthBuffer clear entry (slot 44), by the state
// of depth buffering. Runs at the end of every successful open and after every depth-buffering
// change (control code 7).
#pragma once

#include "device_record.h"
#include "primitives/deferred_queue.h"
#include "raster/depth_buffer.h"

namespace kx {

// The DepthBuffer clear of a rectangle that the open installs at slot 44 and remembers here before
// it calls InstallPrimitives; slot 44 gets it back whenever depth buffering is on.
inline ClearDepthFn rememberedDepthClear = nullptr;

// A DirectPrimitives entry: replays the DeferredQueue when pending (and clears pending), then draws
// with `renderer` (the kind's renderer without depth test) and returns its result.
template <PrimitiveFn renderer>
int32_t KX_CDECL DirectEntry(PolygonRecord* polygon, int32_t reversed) {
    replayIfPending();
    return renderer(polygon, reversed);
}

// Fills slot 44 and both banks of the record for the current DepthBufferingOn. 0 (banks untouched,
// slot 44 already set) when raster.frameBufferDepth is neither 15 nor 16; else 1.
int32_t InstallPrimitives(DeviceRecord* record);

// Control code 7 (value non-zero: on, 0: off). On: nothing when already on; else allocates the
// DepthBuffer for the largest frame buffer of the host's camera list (none for an empty list; a
// failure returns 0 and leaves depth buffering off). Off: replays records still queued (while the
// DepthBuffer they test against still exists), frees the DepthBuffer. Both then set
// DepthBufferingOn and reinstall the banks into the DeviceRecord inside the recorded
// EngineInstance. Returns 1 except for the memory failure.
int32_t SetDepthBuffering(int32_t value);

}  // namespace kx
