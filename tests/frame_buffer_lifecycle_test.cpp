// The life of frame buffers and shade sets in both presentation modes: the sizes a frame buffer
// may have, the DepthBuffer sized for the live frame buffers and left as it was by a creation that
// failed, the diagnostic line of every reason a creation answers 0, and DeviceClose reclaiming
// what the host did not destroy (a destroy after the close then finds nothing).
#include "tests/support/open_device_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "camera_record.h"
#include "display/frame_buffers.h"
#include "platform/diagnostic_log.h"
#include "raster_record.h"

namespace {

enum class Mode { DibSection, DirectDraw };
const char* modeName(Mode m) { return m == Mode::DibSection ? "DIB sections" : "DirectDraw"; }

class FrameBufferLifecycle : public kxtest::OpenDeviceTest {
protected:
    // Also covers a test that stopped at a failed assertion with the log open. Removing a file
    // that does not exist is no error, so tests that never open the log pass through here too.
    void TearDown() override {
        kx::closeDiagnosticLog();
        std::filesystem::remove(logPath);
        OpenDeviceTest::TearDown();
    }
    void openIn(Mode m) {
        start();
        // The pair {1007, 0} selects DIB sections; without it the device opens with DirectDraw.
        // The mode is then checked, because a successful open alone would not show which of the
        // two was taken.
        ASSERT_EQ(m == Mode::DibSection ? open({{1007, 0}}) : open(), 1);
        ASSERT_EQ(kx::openState.mode, m == Mode::DibSection ? kx::PresentationMode::DibSection
                                                            : kx::PresentationMode::DirectDraw);
    }
    // The list is rebuilt from every camera made so far, because setCameraList is given the whole
    // list at each call. Each camera has its own allocation, so references returned earlier stay
    // valid when the vector grows.
    host::Camera& camera(int32_t width, int32_t height, uint32_t createFlag = 1) {
        cameras.push_back(host::makeCamera(width, height, createFlag));
        std::vector<host::Camera*> list;
        for (auto& c : cameras) list.push_back(c.get());
        host::setCameraList(*engine, list);
        return *cameras.back();
    }
    // The size is passed apart from the camera's own, so that a test can ask for one the camera
    // was not made with, such as 0 x 48 on a 64 x 48 camera.
    int32_t create(host::Camera& c, int32_t width, int32_t height) {
        return record()->createFrameBuffer(&c.record, width, height);
    }
    // Reads the file afresh at each call, while the device still has it open, so a line counts
    // only once it has reached the file. A file that cannot be opened reads as an empty string.
    std::string log() {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::unique_ptr<host::Camera>> cameras;
    // The process id keeps test processes running at the same time from sharing one log.
    const std::filesystem::path logPath =
        std::filesystem::temp_directory_path() / ("kx_frame_buffer_lifecycle-" + std::to_string(getpid()));
};

// 16.16 coordinates address at most 32767 pixels: a larger side is refused at creation, with its
// line in the diagnostic log, and leaves nothing behind.
TEST_F(FrameBufferLifecycle, SidesPast32767PixelsAreRefused) {
    struct Case {
        int32_t width, height, answer;
    };
    // 32767 is the largest whole part a signed 16.16 number holds; 32768 shifted left by 16 is
    // 0x80000000, which is negative. 65535 would still fit in 16 unsigned bits and is refused all
    // the same. Each limit is tried on the width and on the height.
    const Case cases[] = {
        {32767, 2, 1}, {2, 32767, 1}, {32768, 1, 0}, {1, 32768, 0}, {65535, 1, 0}, {1, 65535, 0}, {0x3FFFFFF0, 1, 0},
    };
    for (Mode m : {Mode::DibSection, Mode::DirectDraw}) {
        for (const Case& k : cases) {
            // The simulated DirectDraw makes no surface past 16384 pixels a side.
            if (m == Mode::DirectDraw && k.answer) continue;
            SCOPED_TRACE(testing::Message() << modeName(m) << ", " << k.width << " x " << k.height);
            openIn(m);
            ASSERT_TRUE(kx::openDiagnosticLog(logPath.c_str()));
            host::Camera& c = camera(k.width, k.height);
            // The baselines are taken after the camera exists, so the comparison covers the
            // creation alone.
            const uint32_t blocks = host::memoryStats().liveBlocks;
            const uint32_t objects = sim::liveObjectCount();
            ASSERT_EQ(create(c, k.width, k.height), k.answer);
            if (k.answer) {
                record()->destroyFrameBuffer(&c.record);
                continue;
            }
            EXPECT_EQ(host::memoryStats().liveBlocks, blocks);
            EXPECT_EQ(sim::liveObjectCount(), objects);
            EXPECT_EQ(c.record.rowTable, nullptr);
            EXPECT_NE(log().find("larger than 32767 pixels a side, the largest viewport"), std::string::npos)
                << log();
            kx::closeDiagnosticLog();
            // Every refused case looks for the same text, so a line left by one case would satisfy
            // the next.
            std::filesystem::remove(logPath);
        }
    }
}

// A creation that fails after the DepthBuffer grew puts the buffer back: the cameras made before
// keep theirs, and nothing of the refused size stays.
TEST_F(FrameBufferLifecycle, AFailedCreationLeavesTheDepthBufferAsItWas) {
    // inject arms one failure. It is a plain function pointer, so the lambdas in the table cannot
    // capture anything.
    struct Failure {
        const char* what;
        Mode mode;
        void (*inject)();
    };
    // The number given to failAllocation is how many Allocate calls succeed before the failing
    // one. With 1 the grown DepthBuffer is still allocated and the row table fails; with 2 the
    // presentation record fails. Index 0 would fail the DepthBuffer itself, and there would be
    // nothing to put back.
    const Failure failures[] = {
        {"no DIB section", Mode::DibSection, [] { sim::failCall(sim::Call::CreateDIBSection); }},
        {"no memory context", Mode::DibSection, [] { sim::failCall(sim::Call::CreateCompatibleDC); }},
        {"no row table", Mode::DibSection, [] { host::failAllocation(host::Service::Allocate, 1); }},
        {"no surface", Mode::DirectDraw, [] { sim::failCall(sim::Call::DDCreateSurface); }},
        {"no presentation record", Mode::DirectDraw, [] { host::failAllocation(host::Service::Allocate, 2); }},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        openIn(f.mode);
        host::Camera& first = camera(64, 48);
        ASSERT_EQ(create(first, 64, 48), 1);
        // A copy, not a reference, so that it still holds the old state after the failed creation.
        const kx::DepthBufferState before = kx::depthBuffer;
        const uint32_t blocks = host::memoryStats().liveBlocks;
        // The width passes the 32767 limit but forces the buffer to grow: at two bytes a pixel the
        // stride would go from 128 to 60000, while the rows stay at 48 because the first camera is
        // taller.
        host::Camera& wide = camera(30000, 2);
        f.inject();
        EXPECT_EQ(create(wide, 30000, 2), 0);
        // Cleared at once, so that an injected failure that was not used up cannot strike the next
        // creation.
        host::clearAllocationFailures();
        sim::clearFailures();
        // The same address, not merely the same size: the first camera's buffer is the block it
        // had before.
        EXPECT_EQ(kx::depthBuffer.base, before.base);
        EXPECT_EQ(kx::depthBuffer.stride, 128);
        EXPECT_EQ(kx::depthBuffer.rows, 48);
        EXPECT_EQ(host::memoryStats().liveBlocks, blocks);
        // The next camera gets a buffer sized for the live frame buffers, not for the refused one.
        host::Camera& next = camera(640, 480);
        ASSERT_EQ(create(next, 640, 480), 1);
        // 640 pixels at two bytes each. Had the refused camera still been counted, the stride
        // would be 60000.
        EXPECT_EQ(kx::depthBuffer.stride, 1280);
        EXPECT_EQ(kx::depthBuffer.rows, 480);
        record()->destroyFrameBuffer(&next.record);
        record()->destroyFrameBuffer(&first.record);
    }
}

// The DepthBuffer covers the widest and the tallest live frame buffer; one destroyed no longer
// counts at the next creation.
TEST_F(FrameBufferLifecycle, TheDepthBufferIsSizedForTheLiveFrameBuffers) {
    // Neither camera is largest in both directions, so the stride must come from one (400 x 2 =
    // 800) and the rows from the other (300), which makes 240000 bytes.
    openIn(Mode::DibSection);
    host::Camera& wide = camera(400, 10);
    host::Camera& tall = camera(20, 300);
    ASSERT_EQ(create(wide, 400, 10), 1);
    ASSERT_EQ(create(tall, 20, 300), 1);
    EXPECT_EQ(kx::depthBuffer.stride, 800);
    EXPECT_EQ(kx::depthBuffer.rows, 300);
    EXPECT_EQ(host::blockSize(kx::depthBuffer.base), 800u * 300);
    record()->destroyFrameBuffer(&wide.record);
    record()->destroyFrameBuffer(&tall.record);
    // Narrower than the first camera and taller than the second, so a stride still at 800 would
    // show that a destroyed frame buffer was counted.
    host::Camera& small = camera(64, 400);
    ASSERT_EQ(create(small, 64, 400), 1);
    EXPECT_EQ(kx::depthBuffer.stride, 128) << "the destroyed frame buffers count no more";
    EXPECT_EQ(kx::depthBuffer.rows, 400);
    EXPECT_EQ(host::blockSize(kx::depthBuffer.base), 128u * 400);
    record()->destroyFrameBuffer(&small.record);
}

// Each reason CreateFrameBuffer answers 0 has its line in the diagnostic log.
TEST_F(FrameBufferLifecycle, EachRefusalHasItsDiagnosticLine) {
    // width and height are the size asked for; the camera itself is 64 x 48 in every case. line is
    // only the start of the expected text, and it stops before parts that vary, such as the error
    // code.
    struct Case {
        const char* what;
        Mode mode;
        int32_t width, height;
        uint32_t createFlag;
        void (*prepare)(host::Camera&);
        const char* line;
    };
    auto nothing = [](host::Camera&) {};
    // The allocation indexes follow the order in which a creation asks for memory: DepthBuffer 0,
    // row table 1, presentation record 2 and, with DIB sections, the bitmap description 3. The
    // list of frame buffers grows through Reallocate, which is counted apart, hence its own index
    // 0. A new or moved allocation in the creation shifts these numbers.
    const Case cases[] = {
        {"no frame-buffer raster", Mode::DibSection, 64, 48, 1, [](host::Camera& c) { c.record.frameBuffer = nullptr; },
         "create frame buffer (64 x 48): the camera has no frame-buffer raster (offset 256)"},
        {"no frame-buffer raster", Mode::DirectDraw, 64, 48, 1,
         [](host::Camera& c) { c.record.frameBuffer = nullptr; },
         "create frame buffer (64 x 48): the camera has no frame-buffer raster (offset 256)"},
        {"empty size", Mode::DibSection, 0, 48, 1, nothing, "create frame buffer (0 x 48): no such size"},
        {"negative size", Mode::DirectDraw, 64, -1, 1, nothing, "create frame buffer (64 x -1): no such size"},
        {"past the viewport limit", Mode::DirectDraw, 40000, 4, 1, nothing,
         "create frame buffer (40000 x 4): larger than 32767 pixels a side"},
        {"create flag 0 without a matching frame buffer", Mode::DirectDraw, 64, 48, 0, nothing,
         "create frame buffer (64 x 48): create flag 0, and the camera's frame-buffer raster (64 x 48) is no frame "
         "buffer made for another camera"},
        {"depth buffer memory", Mode::DibSection, 64, 48, 1,
         [](host::Camera&) { host::failAllocation(host::Service::Allocate, 0); },
         "create frame buffer (64 x 48): no memory for the depth buffer (64 x 48)"},
        {"memory for the list of frame buffers", Mode::DibSection, 64, 48, 1,
         [](host::Camera&) { host::failAllocation(host::Service::Reallocate, 0); },
         "create frame buffer (64 x 48): no memory for the list of frame buffers"},
        {"row table memory", Mode::DirectDraw, 64, 48, 1,
         [](host::Camera&) { host::failAllocation(host::Service::Allocate, 1); },
         "create frame buffer (64 x 48): no memory for the row table"},
        {"presentation record memory", Mode::DibSection, 64, 48, 1,
         [](host::Camera&) { host::failAllocation(host::Service::Allocate, 2); },
         "create frame buffer (64 x 48): no memory for the presentation record"},
        {"presentation record memory", Mode::DirectDraw, 64, 48, 1,
         [](host::Camera&) { host::failAllocation(host::Service::Allocate, 2); },
         "create frame buffer (64 x 48): no memory for the presentation record"},
        {"bitmap description memory", Mode::DibSection, 64, 48, 1,
         [](host::Camera&) { host::failAllocation(host::Service::Allocate, 3); },
         "create frame buffer (64 x 48): no memory for the bitmap description"},
        {"memory context", Mode::DibSection, 64, 48, 1,
         [](host::Camera&) { sim::failCall(sim::Call::CreateCompatibleDC); },
         "create frame buffer (64 x 48): CreateCompatibleDC failed (error "},
        {"DIB section", Mode::DibSection, 64, 48, 1, [](host::Camera&) { sim::failCall(sim::Call::CreateDIBSection); },
         "create frame buffer (64 x 48): CreateDIBSection failed (error "},
        {"surface", Mode::DirectDraw, 64, 48, 1, [](host::Camera&) { sim::failCall(sim::Call::DDCreateSurface); },
         "create frame buffer (64 x 48): CreateSurface failed (error 0x"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.what << " in " << modeName(k.mode));
        openIn(k.mode);
        std::filesystem::remove(logPath);
        // Opened after the device, so that the log holds what the creation writes and nothing from
        // the opening.
        ASSERT_TRUE(kx::openDiagnosticLog(logPath.c_str()));
        host::Camera& c = camera(64, 48, k.createFlag);
        // Runs last before the creation, because the failure indexes count from the moment they
        // are armed; an allocation in between would move the failure to another step.
        k.prepare(c);
        EXPECT_EQ(create(c, k.width, k.height), 0);
        host::clearAllocationFailures();
        sim::clearFailures();
        EXPECT_NE(log().find(std::string("KXMMXDEV ") + k.line), std::string::npos) << log();
        kx::closeDiagnosticLog();
    }
    // A creation that succeeds says nothing.
    openIn(Mode::DibSection);
    std::filesystem::remove(logPath);
    ASSERT_TRUE(kx::openDiagnosticLog(logPath.c_str()));
    host::Camera& c = camera(64, 48);
    ASSERT_EQ(create(c, 64, 48), 1);
    // Here the whole log is compared, not searched, so any line at all would fail the test. That
    // is why the old file is removed first.
    EXPECT_EQ(log(), "");
    record()->destroyFrameBuffer(&c.record);
}

// A host that leaves its frame buffers and shade sets to the close gets every block and system
// object back, its pointers to them cleared; destroying them afterwards, and drawing, is harmless.
TEST_F(FrameBufferLifecycle, CloseReclaimsWhatTheHostLeft) {
    for (Mode m : {Mode::DibSection, Mode::DirectDraw}) {
        SCOPED_TRACE(modeName(m));
        openIn(m);
        host::Camera& made = camera(320, 200);
        host::Camera& second = camera(64, 48);
        // Create flag 0 means the host supplies the raster's memory, so the close has to let go of
        // a frame buffer it did not allocate the pixels for.
        host::Camera& hostMade = camera(32, 16, 0);
        ASSERT_EQ(create(made, 320, 200), 1);
        ASSERT_EQ(create(second, 64, 48), 1);
        // DirectDraw refuses create flag 0 unless the raster belongs to another camera's frame
        // buffer. In that mode this camera stays without one, yet it goes through the same checks
        // after the close.
        if (m == Mode::DibSection) {
            ASSERT_EQ(create(hostMade, 32, 16), 1);
        }
        const int32_t haze[3] = {20000, 30000, 40000};
        ShadeSet* selected = record()->createShadeSet(haze);
        ShadeSet* other = record()->createShadeSet(haze);
        ASSERT_NE(selected, nullptr);
        ASSERT_NE(other, nullptr);
        // One set is selected and one idle at the close, so both situations are covered.
        ASSERT_EQ(record()->selectShadeSet(selected), 1);

        // Nothing has been destroyed up to here, so the two counts that follow measure what the
        // close and release give back by themselves.
        kx::DeviceClose(0);
        kx::DeviceRelease();
        attempted = false;
        EXPECT_EQ(host::memoryStats().liveBlocks, liveBlocksBefore) << "host blocks left";
        EXPECT_EQ(sim::liveObjectCount(), 0u) << "system objects left";
        // The cameras outlive the device, which is what lets the test read the pointers the close
        // had to clear.
        for (auto& c : cameras) {
            EXPECT_EQ(c->record.rowTable, nullptr);
            EXPECT_EQ(c->frameBuffer.present, nullptr);
            EXPECT_EQ(c->record.deviceHandle, nullptr);
        }

        // What a host does next, in the wrong order: destroy, and draw.
        for (auto& c : cameras) EXPECT_EQ(record()->destroyFrameBuffer(&c->record), 1);
        // Both pointers now refer to memory already given back. The call has to find that the set
        // is gone without reading through the pointer, and it still answers 1.
        EXPECT_EQ(record()->destroyShadeSet(selected), 1);
        EXPECT_EQ(record()->destroyShadeSet(other), 1);
        auto material = host::makeMaterial(0xFFFF);
        // A triangle with a real area and a valid material, so that an answer of 0 cannot be put
        // down to empty input.
        auto polygon = host::makePolygon(&material->record, {{1, 1, 10}, {5, 9, 10}, {9, 2, 10}});
        // The record's drawing entries are still called after the close. Primitive kinds count
        // from 1, so the loop includes kPrimitiveKindCount itself.
        for (PrimitiveBank* bank : {&record()->scenePrimitives, &record()->directPrimitives})
            for (int kind = 1; kind <= kPrimitiveKindCount; ++kind)
                EXPECT_EQ(bankEntry(*bank, static_cast<PrimitiveKind>(kind))(polygon->record(), 0), 0);
        // Checked again because the late calls must not allocate anything either.
        EXPECT_EQ(host::memoryStats().liveBlocks, liveBlocksBefore);
        // Otherwise camera() would link this round's cameras into the engine's list again in the
        // next mode.
        cameras.clear();
    }
}

// A shade set destroyed twice is freed once.
TEST_F(FrameBufferLifecycle, AShadeSetIsFreedOnce) {
    openIn(Mode::DibSection);
    const int32_t black[3] = {0, 0, 0};
    ShadeSet* set = record()->createShadeSet(black);
    // A second set with the same colours stays alive throughout, so destroying the first twice
    // must not take this one for it.
    ShadeSet* kept = record()->createShadeSet(black);
    ASSERT_NE(set, nullptr);
    // Taken after both creations; destroying one set accounts for exactly two releases, and the
    // repeated call must add none while still answering 1.
    const uint32_t releases = host::memoryStats().releases;
    EXPECT_EQ(record()->destroyShadeSet(set), 1);
    EXPECT_EQ(host::memoryStats().releases, releases + 2) << "the set and its table";
    EXPECT_EQ(record()->destroyShadeSet(set), 1);
    EXPECT_EQ(host::memoryStats().releases, releases + 2) << "nothing the second time";
    EXPECT_EQ(record()->destroyShadeSet(kept), 1);
}

}  // namespace
