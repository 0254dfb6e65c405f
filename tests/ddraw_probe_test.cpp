// The DirectDraw probe and the ModeList against the simulated machine.
#include <gtest/gtest.h>

#include <vector>

#include "device/device_entries.h"
#include "display/ddraw_probe.h"
#include "engine_instance.h"
#include "entry/entry_state.h"
#include "host/engine_host.h"
#include "platform/sim/sim.h"

namespace {

// Runs the DirectDraw probe on a simulated machine and checks the mode list and library state it
// leaves in kx::directDrawLibrary. The fixture resets the simulator, installs a fresh engine and
// notes the live block count; a test then sets up a machine or a failure, probes, and reads the
// global record. That record outlives a single probe, so a test that wants a new list must call
// DeviceRelease first. TearDown releases once more before it compares block counts, which makes
// every test a leak check too.
class DirectDrawProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        host::clearAllocationFailures();
        kx::engine = &engine->instance;
        // Taken after the engine exists, so the engine's own blocks belong to the baseline and
        // only what the probe allocates can change the count.
        liveBefore = host::memoryStats().liveBlocks;
    }
    void TearDown() override {
        kx::DeviceRelease();
        host::clearAllocationFailures();
        EXPECT_EQ(host::memoryStats().liveBlocks, liveBefore) << "the probe leaks nothing after release";
    }
    // Copies the entries out, so a test can go on using them after the global list is freed. With
    // a count of 0 the result is an empty vector.
    static std::vector<DisplayModeEntry> modes() {
        const auto& dd = kx::directDrawLibrary;
        return std::vector<DisplayModeEntry>(dd.ModeList, dd.ModeList + dd.count);
    }
    std::unique_ptr<host::Engine> engine = host::makeEngine();
    uint32_t liveBefore = 0;
};

// Depth 16 and the value 1 in the field one hold for each listed mode, so callers pass only what
// varies.
void expectMode(const DisplayModeEntry& m, int32_t w, int32_t h, uint32_t flags) {
    EXPECT_EQ(m.width, w);
    EXPECT_EQ(m.height, h);
    EXPECT_EQ(m.bitsPerPixel, 16);
    EXPECT_EQ(m.one, 1);
    EXPECT_EQ(m.flags, flags);
}

// The desktop's 1024 x 768 appears twice: entry 0 comes from reading the current mode, entry 3
// from the enumeration. The flags tell them apart, and no merging of equal sizes takes place.
TEST_F(DirectDrawProbeTest, DesktopFirstThenEnumeratedModesInOrder) {
    ASSERT_EQ(kx::ProbeDirectDraw(), 1);
    const auto list = modes();
    ASSERT_EQ(list.size(), 4u);
    expectMode(list[0], 1024, 768, DisplayModeDesktop);
    expectMode(list[1], 640, 480, DisplayModeFullScreen);
    expectMode(list[2], 800, 600, DisplayModeFullScreen);
    expectMode(list[3], 1024, 768, DisplayModeFullScreen);
    EXPECT_EQ(kx::directDrawLibrary.currentModeIndex, 0);
    EXPECT_TRUE(sim::libraryLoaded("ddraw.dll"));
    EXPECT_EQ(host::blockSize(kx::directDrawLibrary.ModeList), 4 * sizeof(DisplayModeEntry));
}

TEST_F(DirectDrawProbeTest, OnlyFiveSixFiveModesAreListed) {
    struct Case {
        const char* what;
        int32_t depth;
        bool desktop555;
        std::vector<sim::DisplayMode> fullScreen;
        std::vector<int32_t> widths;  // expected entries, desktop first when listed
        // Shows whether the desktop qualified: if it did, it holds entry 0 with the desktop flag,
        // otherwise the first full-screen mode moves up to that place.
        uint32_t firstFlags;
    };
    // In the second case both the desktop and two of the three modes are 5-5-5, so depth 16 alone
    // does not qualify a mode and only 800 x 600 remains.
    const Case cases[] = {
        {"24-bit desktop", 24, false, {sim::mode565(640, 480), sim::mode565(800, 600)}, {640, 800},
         DisplayModeFullScreen},
        {"5-5-5 desktop and modes", 16, true,
         {sim::mode555(640, 480), sim::mode565(800, 600), sim::mode555(1024, 768)}, {800}, DisplayModeFullScreen},
        {"5-6-5 desktop", 16, false, {sim::mode565(640, 480)}, {1024, 640}, DisplayModeDesktop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::MachineConfig config;
        config.screenBitsPerPixel = c.depth;
        config.screen555 = c.desktop555;
        config.fullScreenModes = c.fullScreen;
        sim::reset(config);
        ASSERT_EQ(kx::ProbeDirectDraw(), 1);
        const auto list = modes();
        ASSERT_EQ(list.size(), c.widths.size());
        for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].width, c.widths[i]) << i;
        EXPECT_EQ(list[0].flags, c.firstFlags);
        // Needed between cases: a probe that finds a list keeps it, so without this release the
        // next machine would be judged by the previous one's modes.
        kx::DeviceRelease();
    }
}

TEST_F(DirectDrawProbeTest, UnusableDirectDrawLeavesNothingLoaded) {
    struct Case { const char* what; sim::MachineConfig config; };
    // Each machine breaks a later step of the probe than the one before: load, entry lookup,
    // creation, and finally the list. The last needs both a 24-bit desktop and a 5-5-5 mode,
    // because one qualifying mode would be enough for success.
    sim::MachineConfig missing, noCreate, failing, noMode;
    missing.ddrawPresent = false;
    noCreate.ddrawHasCreate = false;
    failing.ddrawCreateFails = true;
    noMode.screenBitsPerPixel = 24;
    noMode.fullScreenModes = {sim::mode555(640, 480)};
    const Case cases[] = {{"ddraw.dll missing", missing},
                          {"no DirectDrawCreate", noCreate},
                          {"creation fails", failing},
                          {"no qualifying mode", noMode}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::reset(c.config);
        EXPECT_EQ(kx::ProbeDirectDraw(), 0);
        EXPECT_EQ(kx::directDrawLibrary.ModeList, nullptr);
        EXPECT_EQ(kx::directDrawLibrary.count, 0);
        EXPECT_EQ(kx::directDrawLibrary.library, nullptr);
        EXPECT_EQ(kx::directDrawLibrary.createEntry, nullptr);
        EXPECT_FALSE(sim::libraryLoaded("ddraw.dll"));
        EXPECT_EQ(sim::liveObjectCount(), 0u) << "every DirectDraw object was released";
    }
}

TEST_F(DirectDrawProbeTest, SecondCreationFailingLeavesNoList) {
    // The 1 lets one creation through. The probe first creates an object as proof that DirectDraw
    // works, then another to read the modes, and this fails the second.
    sim::failCall(sim::Call::DirectDrawCreate, 1);
    EXPECT_EQ(kx::ProbeDirectDraw(), 0);
    EXPECT_FALSE(sim::libraryLoaded("ddraw.dll"));
}

// Appends run desktop, 640 x 480, 800 x 600, 1024 x 768. Losing the second must neither damage the
// entry already stored nor stop the enumeration, so three entries remain in their order.
TEST_F(DirectDrawProbeTest, FailedGrowthDropsOnlyThatEntry) {
    host::failAllocation(host::Service::Reallocate, 1, 1);  // the second append (640 x 480) fails
    ASSERT_EQ(kx::ProbeDirectDraw(), 1);
    const auto list = modes();
    ASSERT_EQ(list.size(), 3u);
    expectMode(list[0], 1024, 768, DisplayModeDesktop);
    expectMode(list[1], 800, 600, DisplayModeFullScreen);
    expectMode(list[2], 1024, 768, DisplayModeFullScreen);
}

// The desktop entry is optional: without it the list holds just the three full-screen modes, and
// the probe still succeeds.
TEST_F(DirectDrawProbeTest, FailedDesktopReadStillEnumerates) {
    sim::failCall(sim::Call::DDGetDisplayMode);
    ASSERT_EQ(kx::ProbeDirectDraw(), 1);
    const auto list = modes();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].flags, DisplayModeFullScreen);
}

TEST_F(DirectDrawProbeTest, SecondProbeReusesTheList) {
    ASSERT_EQ(kx::ProbeDirectDraw(), 1);
    const DisplayModeEntry* first = kx::directDrawLibrary.ModeList;
    // Moved off 0 so that the second probe's return to entry 0 can be seen.
    kx::directDrawLibrary.currentModeIndex = 2;
    ASSERT_EQ(kx::ProbeDirectDraw(), 1);
    EXPECT_EQ(kx::directDrawLibrary.ModeList, first);
    EXPECT_EQ(kx::directDrawLibrary.count, 4);
    EXPECT_EQ(kx::directDrawLibrary.currentModeIndex, 0);
    EXPECT_EQ(sim::callCount(sim::Call::DDEnumDisplayModes), 1u);
    EXPECT_EQ(sim::callCount(sim::Call::DirectDrawCreate), 3u) << "proof object twice, list object once";
    kx::DeviceRelease();
    EXPECT_FALSE(sim::libraryLoaded("ddraw.dll")) << "one reference is held however often it probed";
}

TEST_F(DirectDrawProbeTest, FailedSecondProbeUnloadsTheLibraryAndKeepsTheList) {
    const sim::Call failing[] = {sim::Call::LoadLibraryA, sim::Call::GetProcAddress, sim::Call::DirectDrawCreate};
    for (sim::Call call : failing) {
        SCOPED_TRACE(static_cast<int>(call));
        // A fresh machine for each case, so the call is armed only after a successful first probe
        // and the failure falls in the second one.
        sim::reset();
        ASSERT_EQ(kx::ProbeDirectDraw(), 1);
        const DisplayModeEntry* list = kx::directDrawLibrary.ModeList;
        sim::failCall(call);
        EXPECT_EQ(kx::ProbeDirectDraw(), 0);
        EXPECT_FALSE(sim::libraryLoaded("ddraw.dll")) << "no reference is left behind";
        EXPECT_EQ(kx::directDrawLibrary.library, nullptr);
        EXPECT_EQ(kx::directDrawLibrary.createEntry, nullptr);
        EXPECT_EQ(kx::directDrawLibrary.ModeList, list) << "the list waits for the release";
        EXPECT_EQ(sim::liveObjectCount(), 0u);
        // The library is already unloaded here, so the release has to free the list without
        // depending on a loaded library.
        kx::DeviceRelease();
        EXPECT_EQ(kx::directDrawLibrary.ModeList, nullptr);
    }
}

TEST_F(DirectDrawProbeTest, ReleaseFreesTheListAndUnloads) {
    ASSERT_EQ(kx::ProbeDirectDraw(), 1);
    kx::DeviceRelease();
    EXPECT_EQ(kx::directDrawLibrary.ModeList, nullptr);
    EXPECT_EQ(kx::directDrawLibrary.count, 0);
    EXPECT_EQ(kx::directDrawLibrary.createEntry, nullptr);
    EXPECT_FALSE(sim::libraryLoaded("ddraw.dll"));
    EXPECT_EQ(host::memoryStats().liveBlocks, liveBefore);
    kx::DeviceRelease();  // twice is harmless
}

TEST_F(DirectDrawProbeTest, ErrorBoxesAreSuppressedOnlyAroundTheLoad) {
    // SetErrorMode returns the mode it replaces. The value 0x0001 differs from the 0x8000 expected
    // during the load, so a probe that forgot to restore the mode would be noticed below.
    const uint32_t before = plat::SetErrorMode(0x0001);
    ASSERT_EQ(kx::ProbeDirectDraw(), 1);
    EXPECT_EQ(sim::errorModeAtLastLoad(), 0x8000u) << "no file-error boxes while ddraw.dll loads";
    EXPECT_EQ(plat::SetErrorMode(before), 0x0001u) << "the previous error mode is restored";

    // Also when the library is missing.
    sim::MachineConfig missing;
    missing.ddrawPresent = false;
    sim::reset(missing);
    // Another starting value, so the failing path is shown to restore what it found and not a
    // fixed mode.
    plat::SetErrorMode(0x0004);
    EXPECT_EQ(kx::ProbeDirectDraw(), 0);
    EXPECT_EQ(sim::errorModeAtLastLoad(), 0x8000u);
    EXPECT_EQ(plat::SetErrorMode(0), 0x0004u);
}

}  // namespace
