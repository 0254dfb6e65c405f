// Device selection and the version handshake.
#pragma once

#include "device_description.h"
#include "device_record.h"
#include "kxdev.h"

namespace kx {

extern const DeviceDescription deviceDescription;

// The description's version packed into the upper half: major << 24 | minor << 20 | patch << 16.
constexpr uint32_t packVersion(uint32_t major, uint32_t minor, uint32_t patch) {
    return (major << 24) | ((minor & 15) << 20) | ((patch & 15) << 16);
}
inline constexpr uint32_t DriverVersion = packVersion(2, 1, 6);
static_assert(DriverVersion == 0x02160000);

// The two devices' initialisation entries (device/device_init.cpp): the first DeviceRecord slots,
// the version handshake and the DirectDraw probe.
int32_t KX_CDECL DeviceInitWindows(DeviceRecord* record);
int32_t KX_CDECL DeviceInitWindowsDD(DeviceRecord* record);

// Name matching: 'a'..'z' folded to upper case on both sides, nothing else folded.
bool deviceNameMatches(const char* name, const char* deviceName);

}  // namespace kx
