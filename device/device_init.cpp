// DeviceInit of both devices: the first entries of the DeviceRecord, the version handshake and
// the DirectDraw probe.
#include "device/device_entries.h"
#include "display/ddraw_probe.h"
#include "entry/device_selection.h"
#include "entry/entry_state.h"
#include "platform/diagnostic_log.h"

namespace kx {
namespace {

int32_t deviceInit(DeviceRecord* record, DeviceOpenFn open) {
    record->release = DeviceRelease;
    previousQuery = nullptr;
    record->query = DeviceQuery;
    previousControl = nullptr;
    record->control = DeviceControl;
    record->open = open;
    record->probe = DeviceProbe;
    record->description = &deviceDescription;
    record->close = nullptr;

    // Version handshake: the upper half of the word is the host's packed version.
    const uint32_t hostVersion = record->version & 0xFFFF0000u;
    record->version &= 0x0000FFFFu;
    if (DriverVersion != hostVersion) {
        record->version |= DriverVersion;
        if (DriverVersion > hostVersion) {
            diagnostic("init: the host's version %u.%u.%u (slot 20 held 0x%08X) is older than the device's %u.%u.%u: "
                       "refused; the slot now holds the device's version",
                       hostVersion >> 24, (hostVersion >> 20) & 15, (hostVersion >> 16) & 15, hostVersion,
                       DriverVersion >> 24, (DriverVersion >> 20) & 15, (DriverVersion >> 16) & 15);
            return 0;
        }
    }

    DirectDrawUsable = ProbeDirectDraw();
    return 1;
}

}  // namespace

int32_t KX_CDECL DeviceInitWindows(DeviceRecord* record) { return deviceInit(record, DeviceOpenWindows); }

int32_t KX_CDECL DeviceInitWindowsDD(DeviceRecord* record) { return deviceInit(record, DeviceOpenWindowsDD); }

}  // namespace kx
