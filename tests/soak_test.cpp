// The soak on the simulated machine: many frames through DIB sections and through DirectDraw
// with display-mode changes, open and close cycles on the way. After every close the host's live
// blocks and the machine's objects are back where they started; the sanitizer build adds its leak
// check at exit. KX_SOAK_FRAMES sets the length (scripts/soak); the default is a short run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sim/sim.h"
#include "tests/soak_scene.h"
#include "tests/support/open_device_fixture.h"

namespace {

int32_t soakFrames() {
    const char* text = std::getenv("KX_SOAK_FRAMES");
    const int32_t frames = text ? std::atoi(text) : 0;
    return frames > 0 ? frames : 120;
}

intptr_t KX_STDCALL soakWindowProc(plat::Window w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return plat::DefWindowProcA(w, m, wp, lp);
}

class Soak : public kxtest::OpenDeviceTest {
protected:
    void TearDown() override {
        if (window) {
            plat::DestroyWindow(window);
            plat::UnregisterClassA("KXSOAKHOST", nullptr);
        }
        OpenDeviceTest::TearDown();
        EXPECT_EQ(sim::liveObjectCount(), 0u);
    }
    void makeWindow() {
        plat::WndClass windowClass{};
        windowClass.windowProc = soakWindowProc;
        windowClass.className = "KXSOAKHOST";
        ASSERT_NE(plat::RegisterClassA(&windowClass), 0);
        window = plat::CreateWindowExA(0, "KXSOAKHOST", "soak", 0, 20, 10, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    // Runs the plan; after every cycle nothing of the device may be left.
    void run(kxtest::SoakPlan plan) {
        kx::DeviceRelease();  // what the probe of the fixture's initialisation loaded
        const uint32_t objectsBefore = sim::liveObjectCount();  // the host's window and context
        const DeviceInitFn init = _kxdev("MSWindows", nullptr, &engine->instance);
        ASSERT_NE(init, nullptr);
        kxtest::SoakProgress progress;
        const bool finished = kxtest::runSoak(*engine, init, plan, progress, [&](const kxtest::SoakProgress& p, bool open) {
            if (open) return true;
            const bool clean = host::memoryStats().liveBlocks == liveBlocksBefore && sim::liveObjectCount() == objectsBefore;
            EXPECT_TRUE(clean) << "after cycle " << p.cycles << ": " << host::memoryStats().liveBlocks - liveBlocksBefore
                               << " host blocks and " << sim::liveObjectCount() - objectsBefore << " system objects left";
            return clean;
        });
        EXPECT_TRUE(finished);
        EXPECT_EQ(progress.frames, plan.frames);
        EXPECT_GT(progress.primitives, plan.frames * 20);
        EXPECT_GT(progress.resizes, plan.frames / (plan.framesPerResize + 1));
        if (plan.framesPerModeChange) {
            EXPECT_GT(progress.modeChanges, 0);
        }
        std::printf("soak: %d frames, %d cycles, %d resizes, %d mode changes, %d primitives\n", progress.frames,
                    progress.cycles, progress.resizes, progress.modeChanges, progress.primitives);
    }
    plat::Window window = nullptr;
};

TEST_F(Soak, DibSectionFramesLeaveNothingBehind) {
    kxtest::SoakPlan plan;
    plan.frames = soakFrames();
    plan.options = {{1007, 0}};
    plan.dc = plat::GetDC(nullptr);
    run(plan);
    plat::ReleaseDC(nullptr, static_cast<plat::DC>(plan.dc));
}

TEST_F(Soak, DirectDrawFramesAndModeChangesLeaveNothingBehind) {
    makeWindow();
    kxtest::SoakPlan plan;
    plan.frames = soakFrames();
    plan.window = window;
    plan.framesPerModeChange = 9;
    plan.seed = 16;
    run(plan);
}

}  // namespace
