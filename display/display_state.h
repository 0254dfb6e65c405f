// The display layer's process-wide records (the DirectDraw probe's library and ModeList, the
// DirectDraw objects, the device's window, the begin update it chains to, the published span
// inputs) and their reset.
#pragma once

namespace kx {

// Back to the values at load. Forgets, does not release: a caller that made something releases
// it first (DeviceClose, DeviceRelease, DestroyDriverWindow).
void ResetDisplayState();

}  // namespace kx
