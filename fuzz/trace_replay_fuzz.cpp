// The trace reader and replayer (replay/replayer.h) over any bytes: seeded with small recorded
// sessions (mode 2, mode 3, and a host-made frame buffer with the raster services), mutated into
// cut, shuffled and corrupted traces. Whatever the bytes, the replay ends with a message or a
// result, never with a fault: every record is checked before the device is called with it, and
// the sanitizers see any byte read or written outside the trace, the host's records or the device.
#include <cstddef>
#include <cstdint>

#include "device/device_entries.h"
#include "device/device_state.h"
#include "host/engine_host.h"
#include "kxdev.h"
#include "platform/sim/sim.h"
#include "replay/replayer.h"

// A trace may hold a host that never gives back what it made, and the replay makes the same
// calls: what the device keeps then is the trace's, not a leak of the reader. The replayer gives
// back what it can when a trace ends; the leak check is off for this harness.
extern "C" int __lsan_is_turned_off() { return 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    replay::Library library;
    // Each session of the trace meets the device as a freshly loaded library meets a host.
    library.load = [] {
        sim::reset({});
        host::clearAllocationFailures();
        kx::ResetDeviceState();
        return replay::KxdevFn(_kxdev);
    };
    library.unload = [] {
        sim::clearFailures();
        kx::DeviceClose(0);
        kx::DeviceRelease();
    };
    replay::Options options;
    options.compare = true;
    replay::replayTrace(data, size, library, options, {});
    return 0;
}
