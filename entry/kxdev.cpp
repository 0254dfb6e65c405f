// The library's export: processor check, device selection by name, DeviceInit with its slots and
// the version handshake.
#include "kxdev.h"

#include <cstring>

#include "device/device_entries.h"
#include "display/ddraw_probe.h"
#include "engine_instance.h"
#include "entry/cpu_identify.h"
#include "entry/device_selection.h"
#include "entry/entry_state.h"

namespace kx {

const DeviceDescription deviceDescription = {
    "Windows", 1, 2, 1, 6, 16, 16, 128, 32, 16, 256, 0x1920, 5, 5, {125, 125, 125, 125}, 1,
};

namespace {

constexpr char kDefaultDeviceName[] = "MSWindows";
constexpr char kDirectDrawDeviceName[] = "MSWindowsDD";

char upperCaseAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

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
        if (DriverVersion > hostVersion) return 0;
    }

    DirectDrawUsable = ProbeDirectDraw();
    return 1;
}

}  // namespace

bool deviceNameMatches(const char* name, const char* deviceName) {
    for (;; ++name, ++deviceName) {
        if (upperCaseAscii(*name) != upperCaseAscii(*deviceName)) return false;
        if (*name == '\0') return true;
    }
}

int32_t KX_CDECL DeviceInitWindows(DeviceRecord* record) { return deviceInit(record, DeviceOpenWindows); }

int32_t KX_CDECL DeviceInitWindowsDD(DeviceRecord* record) { return deviceInit(record, DeviceOpenWindowsDD); }

}  // namespace kx

extern "C" __attribute__((visibility("default")))
#ifdef _WIN32
__declspec(dllexport)
#endif
DeviceInitFn KX_CDECL _kxdev(const char* deviceName, char* deviceInfo, EngineInstance* engine) {
    using namespace kx;
    uint32_t features = IdentifyProcessor(*currentProcessor);
    if (features == kIdentityIndeterminate) features = 0;
    CpuFeatures = features;
    // The renderers need MMX, and the library itself is compiled for SSE2.
    if (!(CpuFeatures & kFeatureMmx) || !(CpuFeatures & kFeatureSse2)) return nullptr;
    kx::engine = engine;

    if (deviceName) {
        if (deviceNameMatches(deviceName, kDefaultDeviceName)) return DeviceInitWindows;
        if (deviceNameMatches(deviceName, kDirectDrawDeviceName)) return DeviceInitWindowsDD;
        return nullptr;
    }
    if (deviceInfo) {
        std::memcpy(deviceInfo, kDefaultDeviceName, sizeof kDefaultDeviceName);
        return nullptr;
    }
    return DeviceInitWindows;
}
