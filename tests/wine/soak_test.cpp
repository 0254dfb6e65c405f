// The soak through the DLL on a real display, in DIB-section mode, shown in a window of the host's
// own. What the process holds is sampled: the busy blocks and bytes of the process heap (where the
// system keeps its GDI and window objects), the system's GDI object count where it reports one,
// and the host's live blocks.
// - Frames: one open, many frames with resizes, shade sets and depth switches; sampled early and
//   at the end of the open, nothing may have grown.
// - Cycles: open, frames, close, again and again. Each DeviceInit probes DirectDraw, and the
//   system's DirectDraw keeps a few heap blocks of its own for every load; so the same run first
//   measures what DeviceInit and DeviceRelease alone leave per cycle. The system's heap also keeps
//   up to one small block per open and close of its own (seen under Wine after other tests have
//   warmed its caches, while every device block and object is gone); a whole cycle may leave no
//   more than the probe's blocks and that one.
// KX_SOAK_FRAMES sets the number of frames of each part (scripts/soak).
#include <windows.h>

#include <cstdlib>

#include "tests/soak_scene.h"
#include "tests/wine/host_window.h"
#include "tests/wine/wine_test.h"

namespace {

struct Sample {
    uint32_t heapBlocks = 0;
    uint64_t heapBytes = 0;
    uint32_t gdiObjects = 0;
    uint32_t hostBlocks = 0;
};

Sample sample() {
    wine_test::pumpMessages();
    Sample s;
    HANDLE heap = GetProcessHeap();
    if (HeapLock(heap)) {
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                ++s.heapBlocks;
                s.heapBytes += entry.cbData;
            }
        HeapUnlock(heap);
    }
    s.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    s.hostBlocks = host::memoryStats().liveBlocks;
    return s;
}

void print(const char* what, const Sample& a, const Sample& b) {
    std::printf("  %s: heap %u -> %u blocks, %llu -> %llu bytes; GDI objects %u -> %u; host blocks %u -> %u\n", what,
                a.heapBlocks, b.heapBlocks, static_cast<unsigned long long>(a.heapBytes),
                static_cast<unsigned long long>(b.heapBytes), a.gdiObjects, b.gdiObjects, a.hostBlocks, b.hostBlocks);
}

int32_t soakFrames() {
    const char* text = std::getenv("KX_SOAK_FRAMES");
    const int32_t frames = text ? std::atoi(text) : 0;
    return frames > 0 ? frames : 120;
}

kxtest::SoakPlan dibPlan(const wine_test::HostWindow& host) {
    kxtest::SoakPlan plan;
    plan.frames = soakFrames();
    plan.options = {{1002, 1}, {1007, 0}};  // the display as it reports itself, DIB sections
    plan.window = host.window;
    plan.dc = host.dc;
    return plan;
}

}  // namespace

WINE_TEST(SoakFramesThroughTheDllGrowNoObjectsAndNoMemory) {
    const wine_test::KxdevFn kxdev = wine_test::kxdevOfDll();
    REQUIRE(kxdev != nullptr);
    auto engine = host::makeEngine();
    wine_test::HostWindow host("KXSOAKHOST", "soak", 480, 360);
    REQUIRE(host.window != nullptr);
    const DeviceInitFn init = kxdev("MSWindows", nullptr, &engine->instance);
    REQUIRE(init != nullptr);

    kxtest::SoakPlan plan = dibPlan(host);
    plan.framesPerCycle = plan.frames;
    plan.framesPerSample = 20;
    kxtest::SoakProgress progress;
    Sample early{}, late{};
    const bool finished = kxtest::runSoak(*engine, init, plan, progress, [&](const kxtest::SoakProgress& p, bool open) {
        if (open) (p.frames == plan.framesPerSample ? early : late) = sample();
        return true;
    });
    CHECK(finished);
    CHECK_EQ(progress.frames, plan.frames);
    std::printf("  soak: %d frames, %d resizes, %d primitives\n", progress.frames, progress.resizes, progress.primitives);
    print("frames", early, late);
    CHECK(early.heapBlocks > 0);
    CHECK(late.heapBlocks <= early.heapBlocks);
    CHECK(late.heapBytes <= early.heapBytes);
    CHECK(late.gdiObjects <= early.gdiObjects);
    CHECK_EQ(late.hostBlocks, early.hostBlocks);
}

WINE_TEST(SoakCyclesThroughTheDllLeaveNoMoreThanTheSystemsDirectDraw) {
    const wine_test::KxdevFn kxdev = wine_test::kxdevOfDll();
    REQUIRE(kxdev != nullptr);
    auto engine = host::makeEngine();
    DeviceRecord* record = &engine->instance.device;
    wine_test::HostWindow host("KXSOAKHOST", "soak", 480, 360);
    REQUIRE(host.window != nullptr);
    const DeviceInitFn init = kxdev("MSWindows", nullptr, &engine->instance);
    REQUIRE(init != nullptr);

    // What DeviceInit (with its DirectDraw probe) and DeviceRelease alone leave per cycle.
    constexpr int32_t kCycles = 6;
    auto probeCycle = [&] {
        record->version = 0x02160000;
        init(record);
        record->release();
    };
    probeCycle();
    const Sample probeStart = sample();
    for (int32_t i = 0; i < kCycles; ++i) probeCycle();
    const Sample probeEnd = sample();
    print("DeviceInit and DeviceRelease alone", probeStart, probeEnd);

    kxtest::SoakPlan plan = dibPlan(host);
    plan.frames = soakFrames() > 10 * (kCycles + 1) ? soakFrames() : 10 * (kCycles + 1);
    plan.framesPerCycle = plan.frames / (kCycles + 1);
    kxtest::SoakProgress progress;
    Sample first{}, last{};
    int32_t sampled = 0;
    const bool finished = kxtest::runSoak(*engine, init, plan, progress, [&](const kxtest::SoakProgress& p, bool open) {
        if (open) return true;
        if (p.cycles == 1) first = sample();
        else if (p.cycles == kCycles + 1) last = sample(), ++sampled;
        return true;
    });
    CHECK(finished);
    CHECK_EQ(sampled, 1);
    std::printf("  soak: %d frames, %d cycles, %d resizes, %d primitives\n", progress.frames, progress.cycles,
                progress.resizes, progress.primitives);
    print("open, frames and close cycles", first, last);
    auto grown = [](uint64_t from, uint64_t to) { return int64_t(to) - int64_t(from); };
    constexpr int64_t kSystemBlocksPerCycle = 1, kSystemBytesPerCycle = 64;
    CHECK(grown(first.heapBlocks, last.heapBlocks) <=
          grown(probeStart.heapBlocks, probeEnd.heapBlocks) + kSystemBlocksPerCycle * kCycles);
    CHECK(grown(first.heapBytes, last.heapBytes) <=
          grown(probeStart.heapBytes, probeEnd.heapBytes) + kSystemBytesPerCycle * kCycles);
    CHECK(last.gdiObjects <= first.gdiObjects);
    CHECK_EQ(last.hostBlocks, first.hostBlocks);
}
