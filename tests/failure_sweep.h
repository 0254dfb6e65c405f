// Failure at every index: an operation runs once to count the host-service calls and platform
// calls it makes, then once per call with that one call failing. Each failing run must give the
// operation's documented result (or its full result, where the call's failure is one the
// operation tolerates), leave nothing behind once the device is closed (the host's live blocks
// and the machine's objects back to where they were), and a following attempt without failures
// must succeed.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/open_device_fixture.h"

namespace kxtest {

struct SweepOperation {
    const char* name;
    sim::MachineConfig machine;
    std::function<void()> setup;        // brings a fresh device to where the operation starts
    std::function<int32_t()> run;       // the operation; its result
    int32_t failed;                     // the documented result when a call fails
    std::function<void(bool done)> undo;  // after a run: takes back what a successful run made
    std::function<void()> teardown = {};  // before the close: releases what setup made, if anything
};

// One call of a run: the index-th host-service call, or the index-th call of one platform function.
struct FailurePoint {
    bool service = false;
    sim::Call call = sim::Call::Count;
    uint32_t index = 0;
};

// Calls whose failure only keeps an object alive or locked (release, delete and unlock calls) or
// cannot be seen (GetLastError): the device cannot answer them, so the sweep does not fail them.
inline bool sweepFails(sim::Call call) {
    using sim::Call;
    switch (call) {
    case Call::FreeLibrary: case Call::DeleteDC: case Call::DeleteObject: case Call::ReleaseDC:
    case Call::UnregisterClassA: case Call::DestroyWindow: case Call::DDRelease: case Call::SurfaceRelease:
    case Call::ClipperRelease: case Call::SurfaceUnlock: case Call::GetLastError: case Call::DefWindowProcA:
        return false;
    default:
        return true;
    }
}

struct CallCounts {
    uint32_t services = 0;
    std::array<uint32_t, size_t(sim::Call::Count)> platform{};
};

inline CallCounts callCountsNow() {
    CallCounts c;
    const host::MemoryStats m = host::memoryStats();
    c.services = m.allocations + m.failures;
    for (size_t i = 0; i < c.platform.size(); ++i) c.platform[i] = sim::callCount(sim::Call(i));
    return c;
}

inline std::vector<FailurePoint> failurePoints(const CallCounts& before, const CallCounts& after) {
    std::vector<FailurePoint> points;
    for (uint32_t i = 0; i < after.services - before.services; ++i) points.push_back({true, sim::Call::Count, i});
    for (size_t c = 0; c < after.platform.size(); ++c) {
        if (!sweepFails(sim::Call(c))) continue;
        for (uint32_t i = 0; i < after.platform[c] - before.platform[c]; ++i) points.push_back({false, sim::Call(c), i});
    }
    return points;
}

inline std::string describe(const FailurePoint& p) {
    if (p.service) return "host memory call " + std::to_string(p.index);
    return "platform call " + std::to_string(uint32_t(p.call)) + " (" + std::to_string(p.index) + ")";
}

inline void inject(const FailurePoint& p) {
    if (p.service) host::failAllocation(host::Service::Any, int32_t(p.index), 1);
    else sim::failCall(p.call, int32_t(p.index), 1);
}

inline intptr_t KX_STDCALL sweepWindowProc(plat::Window w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return plat::DefWindowProcA(w, m, wp, lp);
}

class FailureSweepTest : public OpenDeviceTest {
protected:
    // The host's window, for the modes that present into it.
    void makeWindow() {
        plat::WndClass windowClass{};
        windowClass.windowProc = sweepWindowProc;
        windowClass.className = "KXSWEEPHOST";
        plat::RegisterClassA(&windowClass);
        window = plat::CreateWindowExA(0, "KXSWEEPHOST", "host", 0, 40, 30, 400, 300, nullptr, nullptr, nullptr, nullptr);
    }
    // A camera linked into the engine's list; its frame buffer is the operation's to make.
    host::Camera& camera(int32_t width, int32_t height, uint32_t createFlag = 1) {
        cameras.push_back(host::makeCamera(width, height, createFlag, 8, 6));
        std::vector<host::Camera*> list;
        for (auto& c : cameras) list.push_back(c.get());
        host::setCameraList(*engine, list);
        return *cameras.back();
    }
    void createFrameBuffers() {
        for (auto& c : cameras) ASSERT_EQ(record()->createFrameBuffer(&c->record, c->record.width, c->record.height), 1);
        created = true;
    }
    // Closes the device as a careful host does and checks that nothing is left.
    void closeAndCheck(const std::string& what) {
        if (created)
            for (auto& c : cameras) record()->destroyFrameBuffer(&c->record);
        created = false;
        cameras.clear();
        finish(window != nullptr);
        if (window) {
            plat::DestroyWindow(window);
            plat::UnregisterClassA("KXSWEEPHOST", nullptr);
            window = nullptr;
        }
        EXPECT_EQ(host::memoryStats().liveBlocks, liveBlocksBefore) << what << ": host memory left behind";
        EXPECT_EQ(sim::liveObjectCount(), 0u) << what << ": system objects left behind";
    }

    // Runs the operation once to count its calls, then once per call with that call failing.
    // Returns the number of failure points swept.
    size_t sweep(const SweepOperation& op) {
        SCOPED_TRACE(op.name);
        start(op.machine);
        op.setup();
        const CallCounts before = callCountsNow();
        const int32_t full = op.run();
        const CallCounts after = callCountsNow();
        EXPECT_NE(full, op.failed) << "the operation fails without any injected failure";
        op.undo(true);
        if (op.teardown) op.teardown();
        closeAndCheck("the counting run");
        const std::vector<FailurePoint> points = failurePoints(before, after);
        for (const FailurePoint& point : points) {
            const std::string what = describe(point);
            SCOPED_TRACE(what);
            start(op.machine);
            op.setup();
            inject(point);
            const int32_t result = op.run();
            host::clearAllocationFailures();
            sim::clearFailures();
            EXPECT_TRUE(result == op.failed || result == full) << what << " gave " << result;
            op.undo(result == full);
            EXPECT_EQ(op.run(), full) << what << ": the next attempt without failures";
            op.undo(true);
            if (op.teardown) op.teardown();
            closeAndCheck(what);
        }
        return points.size();
    }

    std::vector<std::unique_ptr<host::Camera>> cameras;
    plat::Window window = nullptr;
    bool created = false;
};

}  // namespace kxtest
