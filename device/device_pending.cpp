// Device-layer entries whose Parts are not written yet: open, probe and close refuse, and the
// query and control codes are only chained.
#include "device/device_entries.h"

namespace kx {

int32_t KX_CDECL DeviceOpenWindows(DeviceRecord*, void*, int32_t, OpenOption*) { return 0; }
int32_t KX_CDECL DeviceOpenWindowsDD(DeviceRecord*, void*, int32_t, OpenOption*) { return 0; }
int32_t KX_CDECL DeviceProbe(DeviceRecord*, void*, int32_t, OpenOption*) { return 0; }
int32_t KX_CDECL DeviceClose(int32_t) { return 0; }

int32_t KX_CDECL DeviceQuery(int32_t code, void* out, int32_t size) {
    return previousQuery ? previousQuery(code, out, size) : 0;
}

int32_t KX_CDECL DeviceControl(int32_t code, int32_t value, void* buffer, int32_t size) {
    return previousControl ? previousControl(code, value, buffer, size) : 0;
}

}  // namespace kx
