// DeviceRelease: undoes what the DirectDraw probe made.
#include "device/device_entries.h"
#include "display/ddraw_probe.h"

namespace kx {

void KX_CDECL DeviceRelease() { ReleaseDirectDrawProbe(); }

}  // namespace kx
