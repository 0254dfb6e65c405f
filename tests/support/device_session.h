// A device session from a fresh start, as the test fixture and the fuzz harnesses run one: a new
// simulated machine, no host allocation failures, the device's process-wide state back at its
// load values and a new host engine; and at the end, the device closed and released and what it
// left behind (host memory the sanitizers cannot see, since the host stand-in still knows the
// blocks, and platform objects).
#pragma once

#include <memory>
#include <string>

#include "device/device_entries.h"
#include "device/device_state.h"
#include "host/engine_host.h"
#include "platform/sim/sim.h"

namespace kxtest {

struct DeviceSession {
    std::unique_ptr<host::Engine> engine;
    uint32_t liveBlocksAtStart = 0;
};

inline DeviceSession startDeviceSession(const sim::MachineConfig& config = {}) {
    sim::reset(config);
    host::clearAllocationFailures();
    kx::ResetDeviceState();
    DeviceSession session;
    session.engine = host::makeEngine();
    session.liveBlocksAtStart = host::memoryStats().liveBlocks;
    return session;
}

// Closes (when an open was attempted: a failed open undoes nothing, so a careful host closes every
// attempt) and releases the device; returns what it left behind, empty when nothing. Platform
// objects are counted unless the host still holds some of its own (a window it made).
inline std::string endDeviceSession(const DeviceSession& session, bool attemptedOpen, bool hostObjectsRemain = false) {
    host::clearAllocationFailures();
    sim::clearFailures();
    if (attemptedOpen) kx::DeviceClose(0);
    kx::DeviceRelease();
    std::string left;
    if (host::memoryStats().liveBlocks != session.liveBlocksAtStart)
        left += std::to_string(int64_t(host::memoryStats().liveBlocks) - int64_t(session.liveBlocksAtStart)) +
                " host memory blocks left behind after close; ";
    if (!hostObjectsRemain && sim::liveObjectCount() != 0) left += std::to_string(sim::liveObjectCount()) + " platform objects left behind after close";
    return left;
}

}  // namespace kxtest
