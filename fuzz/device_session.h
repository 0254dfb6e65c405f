// What every device harness shares: a fresh device session per input (tests/support/
// device_session.h, as the test fixture starts one) and its checks at the end of an input.
#pragma once

#include <memory>
#include <vector>

#include "host/engine_host.h"
#include "platform/sim/sim.h"

namespace fuzz {

// The host version word the harnesses hand to DeviceInit.
inline constexpr uint32_t kHostVersion = 0x02160000;

// Starts an input: the machine, the host's memory failures, the device's globals and a new engine.
std::unique_ptr<host::Engine> freshDevice(const sim::MachineConfig& config = {});

// Initialises "MSWindows" for the engine and opens it with DIB sections (option 1007); aborts
// when either fails. Returns the engine's device record.
DeviceRecord* openDibSectionDevice(host::Engine& engine);

// Ends an input: closes and releases the device if it may still hold anything, then aborts when
// host memory or machine objects were left behind (a leak the sanitizer cannot see: the host
// stand-in still knows the blocks).
void finishDevice(bool attemptedOpen);

// A polygon record over its own copies of the given vertices (host::Polygon's layout).
std::unique_ptr<host::Polygon> polygonOf(MaterialRecord* material, std::vector<VertexRecord> vertices);

// Aborts with the message when the condition does not hold.
void require(bool condition, const char* what);

}  // namespace fuzz
