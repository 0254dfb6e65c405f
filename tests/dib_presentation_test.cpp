// DIB-section frame buffers and show: what creation makes and describes, what each failure
// releases, and the frames that show copies into a window of the simulated machine.
#include "tests/support/open_device_fixture.h"

#include "camera_record.h"
#include "display/present_record.h"
#include "raster_record.h"

namespace {

// Each value sits inside one of the 5-6-5 masks checked below, and none is 0, so a copied pixel
// can be told from the 0 the tests expect where nothing was drawn.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07C0, kBlue = 0x001F;

intptr_t KX_STDCALL hostWindowProc(plat::Window w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return plat::DefWindowProcA(w, m, wp, lp);
}

// SetUp opens the device in DIB-section mode. Tests add cameras through camera() and, when show
// needs a target, a window through makeWindow(). TearDown undoes this in reverse and then counts
// GDI objects, so every test here is also a leak test.
class DibPresentationTest : public kxtest::OpenDeviceTest {
protected:
    void SetUp() override {
        OpenDeviceTest::SetUp();
        openDibSection();
    }
    void TearDown() override {
        // This runs for every camera, including those whose creation failed or whose frame buffer
        // the test already destroyed, so destroyFrameBuffer has to accept a record with no
        // RowTable and no PresentRecord. It must come before clear(), which frees the records.
        for (auto& c : cameras) record()->destroyFrameBuffer(&c->record);
        cameras.clear();
        // Only tests that called makeWindow have a window. The class can be unregistered only once
        // its window is gone, and it must be, because the next test registers the same name.
        if (window) {
            plat::ReleaseDC(window, windowDC);
            plat::DestroyWindow(window);
            plat::UnregisterClassA("KXTESTHOST", nullptr);
        }
        // Frame buffers, window and window DC are gone by now, so the one object that may remain
        // is a palette still held by paletteState.
        EXPECT_EQ(sim::liveObjectCount(), kx::paletteState.palette ? 1u : 0u) << "GDI objects left behind";
        OpenDeviceTest::TearDown();
    }
    // The fixture keeps ownership and the test gets a reference. A createFlag of 1 lets the device
    // make its own DIB section; 0 keeps the raster supplied by the host.
    host::Camera& camera(int32_t width, int32_t height, uint32_t createFlag = 1, int32_t x = 0, int32_t y = 0) {
        cameras.push_back(host::makeCamera(width, height, createFlag, x, y));
        // The engine's list is replaced, not extended: it holds just the newest camera, while
        // earlier ones stay alive in the vector until TearDown.
        host::setCameraList(*engine, {cameras.back().get()});
        return *cameras.back();
    }
    void makeWindow(int32_t width, int32_t height) {
        plat::WndClass windowClass{};
        windowClass.windowProc = hostWindowProc;
        windowClass.className = "KXTESTHOST";
        ASSERT_NE(plat::RegisterClassA(&windowClass), 0);
        window = plat::CreateWindowExA(0, "KXTESTHOST", "host", 0, 0, 0, width, height, nullptr, nullptr, nullptr,
                                       nullptr);
        ASSERT_NE(window, nullptr);
        windowDC = plat::GetDC(window);
        ASSERT_NE(windowDC, nullptr);
    }
    // Red frame with a green block at (100, 50) of 40 × 30 and a blue one at (300, 200) of 20 × 20.
    void drawFrame(CameraRecord* c) {
        // beginUpdate must precede the fills, because a new RowTable holds no row addresses until
        // it has run.
        record()->beginUpdate(c, nullptr);
        // Rectangles are x, y, width, height, not two corners.
        const int32_t all[4] = {0, 0, c->width, c->height};
        // fillRectangle takes its colour from the record, so backgroundPixel is set before each
        // fill. The later blocks overwrite the red.
        c->backgroundPixel = kRed;
        record()->fillRectangle(c, all);
        const int32_t green[4] = {100, 50, 40, 30};
        c->backgroundPixel = kGreen;
        record()->fillRectangle(c, green);
        const int32_t blue[4] = {300, 200, 20, 20};
        c->backgroundPixel = kBlue;
        record()->fillRectangle(c, blue);
        record()->endUpdate(c);
    }
    // Control 1000 takes the target size and the camera in one block. The length 12 is two 4-byte
    // integers plus a 4-byte pointer, so the request fits only a 32-bit build.
    int32_t setStretch(CameraRecord* c, int32_t w, int32_t h) {
        struct { int32_t w, h; CameraRecord* camera; } request{w, h, c};
        return record()->control(1000, 0, &request, 12);
    }
    // Held by pointer so that references returned by camera() stay valid when the vector grows.
    std::vector<std::unique_ptr<host::Camera>> cameras;
    plat::Window window = nullptr;
    plat::DC windowDC = nullptr;
};

TEST_F(DibPresentationTest, WidthIsAlignedAndRowsRunTopDown) {
    host::Camera& c = camera(637, 100);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 637, 100), 1);
    const RasterRecord& frame = c.frameBuffer;
    ASSERT_NE(frame.present, nullptr);
    const PresentRecord& p = *frame.present;
    // The 637 pixels asked for are widened to 640, which at 2 bytes each makes 1280 bytes a row.
    // The stride is negative because the bitmap is stored bottom-up: going down one row on screen
    // means going back 1280 bytes in memory.
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.stride, -1280);
    EXPECT_EQ(frame.height, 100);
    EXPECT_EQ(frame.pixels, p.bits + 99 * 1280) << "the last row of the bitmap memory is the top row";
    EXPECT_EQ(frame.bitsPerPixel, 16u);
    EXPECT_EQ(frame.depth, 16u);
    EXPECT_EQ(frame.kind, uint32_t(RasterDirect));
    EXPECT_EQ(frame.redMask, 0xF800u);
    EXPECT_EQ(frame.greenMask, 0x07E0u);
    EXPECT_EQ(frame.blueMask, 0x001Fu);
    EXPECT_EQ(frame.alphaMask, 0u);
    EXPECT_TRUE(frame.flags & RasterNeedsLock);
    EXPECT_EQ(c.record.deviceHandle, p.dc);
    // -1 means that no stretch size has been set; control 1000 replaces both values.
    EXPECT_EQ(p.stretchWidth, -1);
    EXPECT_EQ(p.stretchHeight, -1);
    EXPECT_EQ(p.reserved[0], 0u);
    EXPECT_EQ(p.reserved[1], 0u);
    EXPECT_EQ(p.surface, nullptr);
    EXPECT_EQ(host::blockSize(&p), 40u);
    ASSERT_NE(p.bitmapInfo, nullptr);
    // 40 bytes of header plus three 4-byte colour masks.
    EXPECT_EQ(host::blockSize(p.bitmapInfo), 52u);
    const plat::BitmapInfoHeader& h = p.bitmapInfo->header;
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 640);
    EXPECT_EQ(h.height, 100) << "bottom-up";
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, 16);
    // The three masks after the header are read only with this compression value; a plain 16-bit
    // DIB would be taken as 5-5-5.
    EXPECT_EQ(h.compression, plat::BiBitFields);
    EXPECT_EQ(h.xPelsPerMeter, 1);
    EXPECT_EQ(h.yPelsPerMeter, 1);
    const uint32_t* masks = p.bitmapInfo->colours;
    EXPECT_EQ(masks[0], 0xF800u);
    EXPECT_EQ(masks[1], 0x07E0u);
    EXPECT_EQ(masks[2], 0x001Fu);
    // One 4-byte pointer for each of the 100 rows.
    EXPECT_EQ(host::blockSize(c.record.rowTable), 400u);
    // The depth raster describes the shared buffer, sized for the width asked for.
    EXPECT_EQ(c.depth.width, 637);
    // 637 × 2 bytes: the depth rows do not follow the widening of the colour rows to 640.
    EXPECT_EQ(c.depth.stride, 1274);
    EXPECT_EQ(c.depth.kind, uint32_t(RasterDepth));
}

TEST_F(DibPresentationTest, FirstBeginUpdateBuildsTheRowsOfANewSection) {
    host::Camera& c = camera(64, 16);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 64, 16), 1);
    EXPECT_TRUE(c.record.flags & CameraRebuildRows) << "the new RowTable holds nothing yet";
    record()->beginUpdate(&c.record, nullptr);
    // Rows are 64 × 2 = 128 bytes, and pixels lies 15 × 128 bytes above bits, so stepping down 15
    // rows ends exactly at bits.
    EXPECT_EQ(c.record.rowTable[0], c.frameBuffer.pixels);
    EXPECT_EQ(c.record.rowTable[15], c.frameBuffer.pixels - 15 * 128);
    EXPECT_EQ(c.record.rowTable[15], c.frameBuffer.present->bits) << "the bottom row is the first in memory";
}

TEST_F(DibPresentationTest, FifteenBitRasterGetsFiveFiveFiveMasks) {
    host::Camera& c = camera(32, 8);
    // Creation reads the depth already in the raster to choose the masks, so it has to be set
    // before the call.
    c.frameBuffer.depth = 15;
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 32, 8), 1);
    EXPECT_EQ(c.frameBuffer.redMask, 0x7C00u);
    EXPECT_EQ(c.frameBuffer.greenMask, 0x03E0u);
    EXPECT_EQ(c.frameBuffer.blueMask, 0x001Fu);
}

TEST_F(DibPresentationTest, HostSuppliedFrameBufferGetsOnlyARowTable) {
    host::Camera& c = camera(64, 32, 0);
    // The address of a local serves as a handle that nothing else can produce, so any overwrite by
    // createFrameBuffer would show.
    int32_t marker = 0;
    c.record.deviceHandle = &marker;
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 64, 32), 1);
    EXPECT_NE(c.record.rowTable, nullptr);
    EXPECT_TRUE(c.record.flags & CameraRebuildRows);
    EXPECT_EQ(c.frameBuffer.present, nullptr);
    EXPECT_EQ(sim::callCount(sim::Call::CreateDIBSection), 0u);
    EXPECT_EQ(c.record.deviceHandle, &marker);
    const int32_t rect[4] = {0, 0, 64, 32};
    EXPECT_EQ(record()->show(&c.record, rect, nullptr), 0) << "nothing of the device's own to copy";
}

TEST_F(DibPresentationTest, HostRasterTallerThanAskedGetsARowForEveryRasterRow) {
    host::Camera& c = camera(64, 48, 0);  // the host's raster has 48 rows
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 64, 32), 1);
    // The table follows the raster's 48 rows, not the 32 asked for. With 32 entries it would be
    // 128 bytes, and beginUpdate would write 16 pointers past its end.
    EXPECT_EQ(host::blockSize(c.record.rowTable), 4u * 48);
    record()->beginUpdate(&c.record, nullptr);  // fills 48 entries, inside the table
    EXPECT_EQ(c.record.rowTable[47], c.frameBuffer.pixels + 47 * c.frameBuffer.stride);
}

TEST_F(DibPresentationTest, EachCreationFailureReleasesWhatThatCallMade) {
    // The indices in the cases count Allocate calls within createFrameBuffer. A DepthBuffer
    // allocation among them would shift the numbers and fail the wrong step.
    ASSERT_EQ(record()->control(7, 0, nullptr, 0), 1);  // no DepthBuffer allocation in the way
    struct Case {
        const char* what;
        void (*inject)();
    };
    const Case cases[] = {
        {"RowTable", [] { host::failAllocation(host::Service::Allocate, 0); }},
        {"PresentRecord", [] { host::failAllocation(host::Service::Allocate, 1); }},
        {"memory context", [] { sim::failCall(sim::Call::CreateCompatibleDC); }},
        {"bitmap info", [] { host::failAllocation(host::Service::Allocate, 2); }},
        {"DIB section", [] { sim::failCall(sim::Call::CreateDIBSection); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        host::Camera& c = camera(320, 200);
        // The baselines are taken anew for each case, so a leak in one is not blamed on the next.
        const uint32_t blocks = host::memoryStats().liveBlocks;
        const uint32_t objects = sim::liveObjectCount();
        k.inject();
        EXPECT_EQ(record()->createFrameBuffer(&c.record, 320, 200), 0);
        // Injected failures are removed before the checks, so that they cannot reach the next case
        // or TearDown.
        host::clearAllocationFailures();
        sim::clearFailures();
        EXPECT_EQ(host::memoryStats().liveBlocks, blocks);
        EXPECT_EQ(sim::liveObjectCount(), objects);
        EXPECT_EQ(c.record.rowTable, nullptr);
        EXPECT_EQ(c.frameBuffer.present, nullptr);
    }
}

TEST_F(DibPresentationTest, FailureWithAPaletteLeavesNoContext) {
    start();
    ASSERT_EQ(record()->control(1002, 16, nullptr, 0), 1);
    openDibSection();
    host::Camera& c = camera(64, 64);
    // Taken once the palette exists, so the palette counts on both sides and a memory context left
    // behind would show as one object more.
    const uint32_t objects = sim::liveObjectCount();
    sim::failCall(sim::Call::CreateDIBSection);
    EXPECT_EQ(record()->createFrameBuffer(&c.record, 64, 64), 0);
    EXPECT_EQ(sim::liveObjectCount(), objects);
}

TEST_F(DibPresentationTest, DestroyReleasesEverything) {
    // Taken before the camera is made, which is why the DepthBuffer that outlives
    // destroyFrameBuffer appears below as one extra block.
    const uint32_t blocks = host::memoryStats().liveBlocks;
    const uint32_t objects = sim::liveObjectCount();
    host::Camera& c = camera(100, 60);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 100, 60), 1);
    record()->destroyFrameBuffer(&c.record);
    EXPECT_EQ(c.frameBuffer.present, nullptr);
    EXPECT_EQ(c.record.rowTable, nullptr);
    EXPECT_EQ(sim::liveObjectCount(), objects);
    EXPECT_EQ(host::memoryStats().liveBlocks, blocks + 1) << "only the DepthBuffer stays";
}

TEST_F(DibPresentationTest, ShowCopiesTheFrameUnscaled) {
    makeWindow(800, 600);
    host::Camera& c = camera(640, 480, 1, 5, 7);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 640, 480), 1);
    drawFrame(&c.record);
    const int32_t all[4] = {0, 0, 640, 480};
    EXPECT_NE(record()->show(&c.record, all, windowDC), 0);
    EXPECT_EQ(sim::callCount(sim::Call::BitBlt), 1u);
    EXPECT_EQ(sim::windowPixel(window, 5, 7), kRed);
    EXPECT_EQ(sim::windowPixel(window, 4, 7), 0) << "left of the camera's window position";
    EXPECT_EQ(sim::windowPixel(window, 5 + 639, 7 + 479), kRed);
    EXPECT_EQ(sim::windowPixel(window, 5 + 100, 7 + 50), kGreen);
    // The green block covers columns 100 to 139 and rows 50 to 79. This is its last pixel, and the
    // next check, one column on, must be red again.
    EXPECT_EQ(sim::windowPixel(window, 5 + 139, 7 + 79), kGreen);
    EXPECT_EQ(sim::windowPixel(window, 5 + 140, 7 + 79), kRed);
    EXPECT_EQ(sim::windowPixel(window, 5 + 99, 7 + 50), kRed);
    EXPECT_EQ(sim::windowPixel(window, 5 + 310, 7 + 210), kBlue);
    EXPECT_EQ(sim::windowPixel(window, 5 + 640, 7), 0);

    // A part of the frame lands at its own place.
    const int32_t part[4] = {300, 200, 20, 20};
    // show reads the window position at each call. After the first show, window pixel (300, 200)
    // held frame pixel (295, 193), which is red, so blue there can only come from this second
    // copy.
    c.record.windowX = 0;
    c.record.windowY = 0;
    EXPECT_NE(record()->show(&c.record, part, windowDC), 0);
    EXPECT_EQ(sim::windowPixel(window, 300, 200), kBlue);
    EXPECT_EQ(sim::windowPixel(window, 299, 200), kRed) << "left from the first show";
}

TEST_F(DibPresentationTest, ShowStretchesOnlyWhenBothSizesDiffer) {
    makeWindow(1024, 768);
    host::Camera& c = camera(640, 480);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 640, 480), 1);
    drawFrame(&c.record);
    const int32_t all[4] = {0, 0, 640, 480};
    struct Case { int32_t w, h; bool stretched; };
    // A size of -1 in either direction, or one equal to the frame's own 640 or 480, gives a plain
    // copy. The stretched case must stay last, because the pixel checks after the loop look at
    // what it left in the window.
    const Case cases[] = {{-1, 480, false}, {800, -1, false}, {800, 480, false}, {640, 600, false},
                          {800, 600, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.w * 10000 + k.h);
        ASSERT_EQ(setStretch(&c.record, k.w, k.h), 1);
        // The call counters run on through the test, so each case compares differences.
        const uint32_t stretches = sim::callCount(sim::Call::StretchBlt);
        const uint32_t copies = sim::callCount(sim::Call::BitBlt);
        EXPECT_NE(record()->show(&c.record, all, windowDC), 0);
        EXPECT_EQ(sim::callCount(sim::Call::StretchBlt) - stretches, k.stretched ? 1u : 0u);
        EXPECT_EQ(sim::callCount(sim::Call::BitBlt) - copies, k.stretched ? 0u : 1u);
    }
    // The stretched frame: 800 × 600, the green block at (125, 62.5) of 50 × 37.5.
    EXPECT_EQ(sim::windowPixel(window, 150, 80), kGreen);
    EXPECT_EQ(sim::windowPixel(window, 120, 80), kRed);
    // Scaled by 1.25, the blue block covers columns 375 to 399 and rows 250 to 274. Unscaled it
    // would end at column 319, so this pixel proves the stretch.
    EXPECT_EQ(sim::windowPixel(window, 390, 265), kBlue);
    EXPECT_EQ(sim::windowPixel(window, 795, 595), kRed);
    EXPECT_EQ(sim::windowPixel(window, 805, 595), 0) << "beyond the stretched frame";
}

TEST_F(DibPresentationTest, StretchedPartGoesToItsScaledPlace) {
    makeWindow(1024, 768);
    host::Camera& c = camera(640, 480, 1, 10, 20);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 640, 480), 1);
    drawFrame(&c.record);
    // Twice the frame in both directions. The window position is added after scaling: 2 × 300 + 10
    // = 610, where scaling it too would give 620.
    ASSERT_EQ(setStretch(&c.record, 1280, 960), 1);
    const int32_t blue[4] = {300, 200, 20, 20};
    EXPECT_NE(record()->show(&c.record, blue, windowDC), 0);
    // Destination (2 × 300 + 10, 2 × 200 + 20) of 40 × 40.
    EXPECT_EQ(sim::windowPixel(window, 610, 420), kBlue);
    EXPECT_EQ(sim::windowPixel(window, 649, 459), kBlue);
    // Only the blue part was shown, so its neighbours keep the window's initial 0 instead of the
    // frame's red.
    EXPECT_EQ(sim::windowPixel(window, 609, 420), 0);
    EXPECT_EQ(sim::windowPixel(window, 650, 459), 0);
}

TEST_F(DibPresentationTest, EmptyRectangleOnlyFlushes) {
    host::Camera& c = camera(64, 64);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 64, 64), 1);
    // Cleared first, so that the 1 found at the end must have been set by show.
    kx::paletteState.paletteFlag2 = 0;
    const int32_t empties[][4] = {{0, 0, 0, 10}, {0, 0, 10, 0}, {0, 0, -1, 10}};
    // Zero width, zero height and a negative width all count as empty. Nothing is copied, so a
    // null DC is enough, and each call returns 1.
    for (const auto& rect : empties) EXPECT_EQ(record()->show(&c.record, rect, nullptr), 1);
    EXPECT_EQ(sim::callCount(sim::Call::GdiFlush), 3u);
    EXPECT_EQ(sim::callCount(sim::Call::BitBlt), 0u);
    EXPECT_EQ(sim::callCount(sim::Call::StretchBlt), 0u);
    EXPECT_EQ(kx::paletteState.paletteFlag2, 1);
}

TEST_F(DibPresentationTest, FailedCopyReportsTheLastError) {
    makeWindow(64, 64);
    host::Camera& c = camera(64, 64);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 64, 64), 1);
    sim::failCall(sim::Call::BitBlt);
    const int32_t all[4] = {0, 0, 64, 64};
    const int32_t result = record()->show(&c.record, all, windowDC);
    // The error is read straight after show, before another call can replace it.
    EXPECT_EQ(result, static_cast<int32_t>(plat::GetLastError()));
}

TEST_F(DibPresentationTest, PaletteIsSelectedAtEveryShow) {
    start();
    ASSERT_EQ(record()->control(1002, 16, nullptr, 0), 1);
    openDibSection();
    makeWindow(64, 64);
    host::Camera& c = camera(64, 64);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 64, 64), 1);
    // This is the baseline of one selection made by creation. The two shows below add one each,
    // giving 3, and every selection is matched by a RealizePalette.
    EXPECT_EQ(sim::callCount(sim::Call::SelectPalette), 1u) << "into the new section's context";
    const int32_t all[4] = {0, 0, 64, 64};
    ASSERT_EQ(record()->control(1001, 1, nullptr, 0), 1);
    record()->show(&c.record, all, windowDC);
    record()->show(&c.record, all, windowDC);
    EXPECT_EQ(sim::callCount(sim::Call::SelectPalette), 3u);
    EXPECT_EQ(sim::callCount(sim::Call::RealizePalette), 3u);
}

}  // namespace
