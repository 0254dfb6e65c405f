// A device with its raster layer installed as an open would leave it, without the presentation
// layer: a fresh engine and sim, the device's state at its load values (ResetDeviceState, as the
// open-device fixture starts), the mathematical tables, the raster layer at 16 bits per pixel, a
// built LightTable and an empty DeferredQueue. TearDown releases everything and checks that no
// host block is left.
#pragma once

#include <gtest/gtest.h>

#include "colour/light_tables.h"
#include "colour/palette.h"
#include "device/device_state.h"
#include "device/install_primitives.h"
#include "engine_instance.h"
#include "entry/device_selection.h"
#include "entry/entry_state.h"
#include "host/engine_host.h"
#include "platform/sim/sim.h"
#include "primitives/deferred_queue.h"
#include "raster/raster_layer.h"

namespace kxtest {

class RasterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        host::clearAllocationFailures();
        kx::ResetDeviceState();
        engine = host::makeEngine();
        kx::engine = &engine->instance;
        record()->description = &kx::deviceDescription;
        baseline = host::memoryStats().liveBlocks;
        if (installOnSetUp) {
            ASSERT_EQ(kx::BuildMathTables(), 1);
            kx::queueReset();
            ASSERT_EQ(kx::installRasterLayer(record(), 1024, 768, 16, 0), 1);
            kx::BuildLightTables();
        }
    }
    void TearDown() override {
        host::clearAllocationFailures();
        kx::queueRelease();
        kx::ReleaseMathTables();
        kx::ReleaseRasterLayer();
        kx::DeleteDevicePalette();
        EXPECT_EQ(host::memoryStats().liveBlocks, baseline) << "host blocks left behind";
        kx::engine = nullptr;
    }
    DeviceRecord* record() { return engine->record(); }
    EngineInstance& instance() { return engine->instance; }

    bool installOnSetUp = true;
    std::unique_ptr<host::Engine> engine;
    uint32_t baseline = 0;
};

}  // namespace kxtest
