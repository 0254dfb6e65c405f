// DirectDraw calls that fail where a working display would not: a mode change back to the desktop
// whose release of exclusive mode fails and whose next step fails too, and a lock that reports
// success without handing out memory.
#include "tests/support/open_device_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "camera_record.h"
#include "platform/diagnostic_log.h"
#include "raster_record.h"

namespace {

constexpr int32_t kDesktopIndex = 0, kMode640 = 1;

using DirectDrawFaults = kxtest::OpenDeviceTest;

// Leaving full screen gives the screen the desktop's mode back even when the system refuses to
// release exclusive mode and the change then fails: the device's state (not full screen) and the
// screen agree.
TEST_F(DirectDrawFaults, LeavingFullScreenRestoresTheDesktopModeWhenCooperationFails) {
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(record()->control(3, kMode640, nullptr, 0), 1);
    ASSERT_EQ(sim::currentDisplayMode().width, 640);
    sim::failCall(sim::Call::DDSetCooperativeLevel, 0, 2);
    EXPECT_EQ(record()->control(3, kDesktopIndex, nullptr, 0), 0);
    sim::clearFailures();
    EXPECT_EQ(kx::directDrawState.fullscreenActive, 0);
    EXPECT_EQ(sim::currentDisplayMode().width, 1024) << "the screen is back in the desktop's mode";
    EXPECT_EQ(sim::currentDisplayMode().height, 768);
}

// A lock that succeeds without memory: the frame draws nothing (no write through a null frame),
// a LockRaster answers 0 and leaves the raster without pixels, the surface is let go, and the
// next frame draws again.
TEST_F(DirectDrawFaults, ALockWithoutMemoryDrawsNothing) {
    ASSERT_EQ(open(), 1);
    auto camera = host::makeCamera(64, 48);
    host::setCameraList(*engine, {camera.get()});
    CameraRecord* c = &camera->record;
    ASSERT_EQ(record()->createFrameBuffer(c, 64, 48), 1);
    auto material = host::makeMaterial(0xFFFF);
    auto polygon = host::makePolygon(&material->record, {{2, 2, 10}, {20, 40, 10}, {60, 5, 10}});
    const int32_t all[4] = {0, 0, 64, 48};
    auto frame = [&] {
        record()->beginUpdate(c, nullptr);
        record()->fillRectangle(c, all);
        bankEntry(record()->directPrimitives, PrimitiveKind::SolidFlat)(polygon->record(), 0);
        bankEntry(record()->directPrimitives, PrimitiveKind::SolidFlat)(polygon->record(), 1);
        record()->endUpdate(c);
    };
    const auto logPath = std::filesystem::temp_directory_path() / ("kx_lock_log-" + std::to_string(getpid()));
    std::filesystem::remove(logPath);
    ASSERT_TRUE(kx::openDiagnosticLog(logPath.c_str()));
    sim::lockWithoutMemory(1);
    frame();
    kx::closeDiagnosticLog();
    EXPECT_EQ(camera->frameBuffer.pixels, nullptr);
    std::stringstream log;
    log << std::ifstream(logPath).rdbuf();
    std::filesystem::remove(logPath);
    EXPECT_NE(log.str().find("KXMMXDEV lock of the frame's surface succeeded without memory"), std::string::npos)
        << log.str();

    sim::lockWithoutMemory(1);
    EXPECT_EQ(record()->lockRaster(&camera->frameBuffer), 0);
    EXPECT_EQ(camera->frameBuffer.pixels, nullptr);

    frame();  // the next lock hands out memory: the frame is drawn
    ASSERT_EQ(record()->lockRaster(&camera->frameBuffer), 1);
    ASSERT_NE(camera->frameBuffer.pixels, nullptr);
    const auto* row = reinterpret_cast<const uint16_t*>(camera->frameBuffer.pixels + 10 * camera->frameBuffer.stride);
    EXPECT_NE(row[20], 0) << "the triangle is drawn";
    record()->unlockRaster(&camera->frameBuffer);
    record()->destroyFrameBuffer(c);
}

}  // namespace
