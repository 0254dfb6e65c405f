// The library's export: processor check and device selection by name (the two DeviceInit entries
// it hands out belong to the device layer).
#include "kxdev.h"

#include <cstring>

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

}  // namespace

bool deviceNameMatches(const char* name, const char* deviceName) {
    for (;; ++name, ++deviceName) {
        if (upperCaseAscii(*name) != upperCaseAscii(*deviceName)) return false;
        if (*name == '\0') return true;
    }
}

}  // namespace kx

extern "C" __attribute__((visibility("default")))
#ifdef _WIN32
__declspec(dllexport)
#endif
DeviceInitFn KX_CDECL _kxdev(const char* deviceName, char* deviceInfo, EngineInstance* engine) {
    using namespace kx;
    uint32_t features = identifyProcessor(*currentProcessor);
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
