// A fixture that starts every test from a known device: a fresh device session
// (device_session.h), _kxdev and DeviceInit run as a host runs them. Opening is left to the test
// (open(...)); at the end the device is closed and released, and nothing may be left behind.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "colour/palette.h"
#include "device/device_entries.h"
#include "device/device_state.h"
#include "device/install_primitives.h"
#include "device/open_state.h"
#include "display/ddraw_presentation.h"
#include "display/ddraw_probe.h"
#include "display/frame_update.h"
#include "engine_instance.h"
#include "entry/entry_state.h"
#include "host/engine_host.h"
#include "kxdev.h"
#include "platform/sim/sim.h"
#include "primitives/deferred_queue.h"
#include "raster/depth_buffer.h"
#include "raster/raster_state.h"
#include "tests/support/device_session.h"

namespace kxtest {

class OpenDeviceTest : public ::testing::Test {
protected:
    // Machine and device name for this test; call before open() (SetUp uses the defaults).
    // Closes a device left by an earlier start() first, so every start begins afresh.
    void start(const sim::MachineConfig& config = {}, const char* deviceName = "MSWindows") {
        if (engine) finish();
        session = startDeviceSession(config);
        engine = session.engine.get();
        liveBlocksBefore = session.liveBlocksAtStart;
        DeviceInitFn init = _kxdev(deviceName, nullptr, &engine->instance);
        ASSERT_NE(init, nullptr);
        ASSERT_EQ(init(record()), 1);
    }
    void SetUp() override { start(); }
    void TearDown() override { finish(); }
    // `hostObjectsRemain`: the test still holds platform objects of its own and counts them itself.
    void finish(bool hostObjectsRemain = false) {
        EXPECT_EQ(endDeviceSession(session, attempted, hostObjectsRemain), "");
        attempted = false;
    }

    DeviceRecord* record() { return engine->record(); }

    // Opens through slot 628 with the given options as {code, value} pairs.
    int32_t open(std::initializer_list<OpenOption> list = {}, void* window = nullptr) {
        options.assign(list.begin(), list.end());
        return openWithOptions(window);
    }
    int32_t openWithOptions(void* window = nullptr) {
        attempted = true;
        return record()->open(record(), window, static_cast<int32_t>(options.size()), options.data());
    }
    // Opens in DIB-section mode on any machine.
    void openDibSection() { ASSERT_EQ(open({{1007, 0}}), 1); }

    DeviceSession session;
    host::Engine* engine = nullptr;  // the session's
    std::vector<OpenOption> options;
    uint32_t liveBlocksBefore = 0;
    bool attempted = false;  // an open was tried since start()
};

inline sim::MachineConfig machine(void (*change)(sim::MachineConfig&)) {
    sim::MachineConfig config;
    change(config);
    return config;
}

}  // namespace kxtest
