// The one reset of the device's state: what a session leaves in every layer is gone after it, as
// after a fresh load of the library.
#include "tests/support/open_device_fixture.h"

#include <vector>

#include "camera_record.h"
#include "device/device_state.h"

namespace {

using kxtest::OpenDeviceTest;

TEST_F(OpenDeviceTest, ResetDeviceStateUndoesWhatAnEarlierSessionLeft) {
    // A session that changes state that opens and closes keep: forced depth, depth buffering,
    // palette entries, lighting parameters, the DeferredQueue's counters.
    ASSERT_EQ(record()->control(1002, 16, nullptr, 0), 1);
    ASSERT_EQ(open({{1007, 0}}), 1);
    ASSERT_EQ(kx::paletteState.paletteDisplay, 1) << "a forced depth keeps the palette display";
    ASSERT_EQ(record()->control(1001, 7, nullptr, 0), 1);
    ASSERT_EQ(record()->control(7, 0, nullptr, 0), 1);
    ASSERT_EQ(record()->control(8, 1, nullptr, 0), 1);
    std::vector<uint8_t> entries(4 * 3, 200);
    ASSERT_EQ(record()->setPaletteEntries(20, 3, entries.data()), 1);
    kx::deferredQueue.replayCounter = 9;
    finish();
    ASSERT_EQ(kx::DepthBufferingOn, 0);

    start();  // the fixture's start is ResetDeviceState, a fresh engine and DeviceInit
    EXPECT_EQ(kx::forcedDepth, 0);
    EXPECT_EQ(kx::DepthBufferingOn, 1);
    EXPECT_EQ(kx::raster.lightShaping, 0);
    EXPECT_EQ(kx::deferredQueue.replayCounter, 0);
    EXPECT_EQ(kx::paletteState.paletteBackground, 0);
    ASSERT_EQ(open({{1007, 0}}), 1);
    EXPECT_EQ(kx::paletteState.paletteDisplay, 0) << "without the forced depth the display is asked";
    uint8_t read[4 * 3] = {};
    ASSERT_EQ(record()->getPaletteEntries(20, 3, read), 1);
    for (uint8_t byte : {read[0], read[1], read[2], read[4]}) EXPECT_EQ(byte, 0) << "the SystemPalette is black again";
    uint32_t depthBuffering = 0;
    ASSERT_EQ(record()->query(16, &depthBuffering, 4), 1);
    EXPECT_EQ(depthBuffering, 1u);
}

}  // namespace
