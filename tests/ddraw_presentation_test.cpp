// DirectDraw presentation on the simulated machine: the default open, windowed and full-screen
// frames read back from the window and the screen, display-mode changes, lost surfaces, and what
// every failure of open, mode change and frame-buffer creation leaves behind.
#include "tests/support/open_device_fixture.h"

#include <cstring>
#include <string>

#include "camera_record.h"
#include "demo/solid_scene.h"
#include "display/device_window.h"
#include "display/present_record.h"
#include "host/png/png_image.h"
#include "raster_record.h"
#include "raster/raster_state.h"

namespace {

// All three are 5-6-5 pixels. kGreen sets bits 6 to 10 and leaves bit 5, the lowest green bit,
// clear, so it is not the full green 0x07E0. The tests compare pixels exactly, so a path that
// rounds a colour differently shows up as a failure.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07C0, kBlue = 0x001F;
constexpr int32_t kWindowLeft = 100, kWindowTop = 50;  // the host window on the screen
constexpr int32_t kCamX = 8, kCamY = 6;               // the camera's place in the window
// Indexes into the device's mode list, as passed to control request 3 (change mode) and request 4
// (describe mode). They hold for the default 16-bit machine; on a 32 or 24 bit desktop the list is
// numbered differently.
constexpr int32_t kDesktopIndex = 0, kMode640 = 1;

intptr_t KX_STDCALL hostWindowProc(plat::Window w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return plat::DefWindowProcA(w, m, wp, lp);
}

// Keeps the cameras and the host window a test makes, so that TearDown can dismantle them in a
// fixed order and then check that the simulated machine holds nothing more. A test that closes the
// device itself must first drop its cameras and then clear `attempted`.
class DirectDrawTest : public kxtest::OpenDeviceTest {
protected:
    void TearDown() override {
        // The frame buffers go while the device is still open. This also runs for cameras whose
        // creation failed or whose buffer the test has already destroyed, so destroyFrameBuffer
        // has to accept a camera that owns nothing.
        for (auto& c : cameras) record()->destroyFrameBuffer(&c->record);
        cameras.clear();
        if (attempted) kx::DeviceClose(0);
        attempted = false;
        if (window) {
            // The window goes before its class, since Windows refuses to unregister a class that
            // still has windows. A test that destroys the window itself sets `window` to null to
            // skip this.
            plat::DestroyWindow(window);
            plat::UnregisterClassA("KXTESTHOST", nullptr);
            window = nullptr;
        }
        // The release has to come before the count: ddraw.dll stays loaded after a close and would
        // be counted as one live object. It may be the second release in a test, so repeating it
        // must do no harm.
        kx::DeviceRelease();
        EXPECT_EQ(sim::liveObjectCount(), 0u) << "system objects left behind";
        EXPECT_FALSE(sim::classRegistered(kx::kDriverWindowClass));
        OpenDeviceTest::TearDown();
    }
    // Must be called after `start` has set up the machine the test wants, and before `open` if the
    // device is to use the window. An ASSERT that fails here leaves this helper, not the calling
    // test, which is why the helper returns void.
    void makeWindow(int32_t width = 400, int32_t height = 300) {
        plat::WndClass windowClass{};
        windowClass.windowProc = hostWindowProc;
        windowClass.className = "KXTESTHOST";
        ASSERT_NE(plat::RegisterClassA(&windowClass), 0);
        window = plat::CreateWindowExA(0, "KXTESTHOST", "host", 0, kWindowLeft, kWindowTop, width, height, nullptr,
                                       nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    // Adds a camera at (kCamX, kCamY) and hands the engine the whole list again, so that earlier
    // cameras stay known to it. The cameras sit behind unique_ptr, so a reference returned earlier
    // stays valid when the vector grows. Tests that share a raster or mark it unavailable pass 0
    // as createFlag.
    host::Camera& camera(int32_t width, int32_t height, uint32_t createFlag = 1) {
        cameras.push_back(host::makeCamera(width, height, createFlag, kCamX, kCamY));
        std::vector<host::Camera*> list;
        for (auto& c : cameras) list.push_back(c.get());
        host::setCameraList(*engine, list);
        return *cameras.back();
    }
    // The colour travels through the camera's backgroundPixel, which keeps the new value
    // afterwards. The rectangle is position and size, not two corners: 20, 10, 30, 20 covers
    // columns 20 to 49 and rows 10 to 29.
    void fill(CameraRecord* c, uint16_t colour, int32_t x, int32_t y, int32_t w, int32_t h) {
        const int32_t rect[4] = {x, y, w, h};
        c->backgroundPixel = colour;
        record()->fillRectangle(c, rect);
    }
    // Red frame with a green block at (20, 10) of 30 × 20 and a blue one at (100, 60) of 10 × 10.
    void drawFrame(CameraRecord* c) {
        // The surface has pixels just between beginUpdate and endUpdate, so the fills belong
        // inside the pair. Red comes first because the later blocks overwrite it. `window` is null
        // in tests that open without one.
        record()->beginUpdate(c, window);
        fill(c, kRed, 0, 0, c->width, c->height);
        fill(c, kGreen, 20, 10, 30, 20);
        fill(c, kBlue, 100, 60, 10, 10);
        record()->endUpdate(c);
    }
    // Hands back the raw result. For DirectDraw 0 means success, while the DIB section path
    // answers non-zero on success and needs a device context, so that test calls the record's show
    // directly.
    int32_t show(CameraRecord* c, int32_t x, int32_t y, int32_t w, int32_t h) {
        const int32_t rect[4] = {x, y, w, h};
        return record()->show(c, rect, nullptr);
    }
    // What the window shows at a frame pixel of the camera, and the screen under it.
    uint16_t shown(int32_t x, int32_t y) { return sim::windowPixel(window, kCamX + x, kCamY + y); }
    // Adds the window's place to the camera's: frame pixel (20, 10) is window pixel (28, 16) and
    // screen pixel (128, 66).
    uint16_t onScreen(int32_t x, int32_t y) { return sim::screenPixel(kWindowLeft + kCamX + x, kWindowTop + kCamY + y); }
    plat::DDSurface surfaceOf(host::Camera& c) { return static_cast<plat::DDSurface>(c.record.deviceHandle); }
    // Gives -1 when the request is refused. The start value 0xDEAD is one that no test expects, so
    // a query that reports success without writing anything fails the comparison too.
    int32_t query(int32_t code) {
        uint32_t value = 0xDEAD;
        return record()->query(code, &value, 4) ? int32_t(value) : -1;
    }

    std::vector<std::unique_ptr<host::Camera>> cameras;
    plat::Window window = nullptr;
};

TEST_F(DirectDrawTest, DefaultOpenIsWindowedDirectDraw) {
    makeWindow();
    ASSERT_EQ(open({}, window), 1);
    EXPECT_EQ(query(1100), 1);
    EXPECT_EQ(query(1004), 0);
    EXPECT_EQ(query(13), 4) << "the desktop and three full-screen modes";
    EXPECT_EQ(kx::directDrawState.fullscreenActive, 0);
    EXPECT_NE(kx::directDrawState.clipper, nullptr);
    // The same variable serves both requests, so the second comparison holds just when request
    // 1104 really overwrote the primary's pointer.
    void* pointer = nullptr;
    EXPECT_EQ(record()->control(1101, 0, &pointer, 4), 1);
    EXPECT_EQ(pointer, kx::directDrawState.primary);
    EXPECT_EQ(record()->control(1104, 0, &pointer, 4), 1);
    EXPECT_EQ(pointer, kx::directDrawState.directDraw);
    // The size argument is checked: the request that succeeded with 4 answers 0 with 3.
    EXPECT_EQ(record()->control(1104, 0, &pointer, 3), 0);
    DisplayModeEntry entry{};
    EXPECT_EQ(record()->control(4, kMode640, &entry, 20), 1);
    EXPECT_EQ(entry.width, 640);
    EXPECT_EQ(entry.flags, 1);
    // The list has four entries, 0 to 3, so 4 is the first index past its end.
    EXPECT_EQ(record()->control(4, 4, &entry, 20), 0);
}

TEST_F(DirectDrawTest, OptionsStillChooseTheirModes) {
    ASSERT_EQ(open({{1007, 0}}), 1);
    EXPECT_EQ(query(1004), 1) << "1007 gives DIB sections";
    kx::DeviceClose(0);
    // Tells TearDown that the device is closed already; otherwise it would close it a second time.
    attempted = false;
    start({}, "MSWindowsDD");
    ASSERT_EQ(open({{1000, 0}}), 1);
    EXPECT_EQ(query(1100), 1) << "the DD device prefers DirectDraw over 1000";
}

TEST_F(DirectDrawTest, FrameBufferIsASystemMemorySurfaceLockedDuringTheUpdate) {
    ASSERT_EQ(open(), 1);
    host::Camera& c = camera(150, 90);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 150, 90), 1);
    // A reference, not a copy, so the checks after beginUpdate see the pixels pointer that the
    // lock puts into the raster.
    const RasterRecord& frame = c.frameBuffer;
    ASSERT_NE(frame.present, nullptr);
    EXPECT_EQ(frame.present->surface, surfaceOf(c));
    EXPECT_EQ(frame.present->stretchWidth, -1);
    EXPECT_EQ(frame.pixels, nullptr) << "pixels exist only while locked";
    EXPECT_EQ(frame.width, 150);
    // 150 pixels of two bytes take 300 bytes, and the next multiple of 8 is 304. Row addresses
    // must therefore step by the stride and not by width times two.
    EXPECT_EQ(frame.stride, 304) << "the surface's pitch (rows on 8-byte boundaries)";
    EXPECT_EQ(frame.kind, uint32_t(RasterDirect));
    EXPECT_EQ(frame.redMask, 0xF800u);
    EXPECT_TRUE(frame.flags & RasterNeedsLock);

    record()->beginUpdate(&c.record, nullptr);
    ASSERT_NE(frame.pixels, nullptr);
    EXPECT_EQ(c.record.rowTable[0], frame.pixels);
    // Row 89 is the last of the 90. Checking it next to row 0 shows that the table steps by the
    // pitch of 304 all the way down.
    EXPECT_EQ(c.record.rowTable[89], frame.pixels + 89 * 304);
    // A locked surface cannot be blitted: end update must unlock it.
    record()->endUpdate(&c.record);
    // Locks the surface directly, past the device: if endUpdate had left it locked, this call
    // would not answer DDOk. The test then has to undo its own lock.
    plat::DDSurfaceDesc desc{};
    desc.size = sizeof desc;
    EXPECT_EQ(plat::SurfaceLock(surfaceOf(c), nullptr, &desc, 0, nullptr), plat::DDOk) << "left locked";
    plat::SurfaceUnlock(surfaceOf(c), nullptr);
}

TEST_F(DirectDrawTest, WindowedShowBlitsToTheWindowsPlaceOnTheScreen) {
    makeWindow();
    ASSERT_EQ(open({}, window), 1);
    host::Camera& c = camera(160, 100);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 160, 100), 1);
    drawFrame(&c.record);
    EXPECT_EQ(show(&c.record, 0, 0, 160, 100), 0);
    struct Sample { int32_t x, y; uint16_t pixel; };
    // The samples straddle the edges: (49, 29) is the last pixel of the green block and (50, 29)
    // the first one to its right, while (0, 0) and (159, 99) are the corners of the frame. A copy
    // shifted by one pixel fails at least one of them.
    for (const Sample& s : {Sample{0, 0, kRed}, {20, 10, kGreen}, {49, 29, kGreen}, {50, 29, kRed},
                            {105, 65, kBlue}, {159, 99, kRed}}) {
        EXPECT_EQ(shown(s.x, s.y), s.pixel) << s.x << ", " << s.y;
        EXPECT_EQ(onScreen(s.x, s.y), s.pixel) << s.x << ", " << s.y;
    }
    EXPECT_EQ(shown(160, 50), 0) << "nothing right of the frame";

    // A part of the frame goes to its own place.
    plat::DDBltFx black{};
    // The descriptor is zeroed, so its fill colour is black; its size must be set before use. With
    // no destination rectangle the fill addresses the whole primary, which wipes the first picture
    // so that the pixels found next come from the second show alone.
    black.size = sizeof black;
    plat::SurfaceBlt(kx::directDrawState.primary, nullptr, nullptr, nullptr, plat::DdbltColourFill, &black);
    EXPECT_EQ(show(&c.record, 20, 10, 30, 20), 0);
    EXPECT_EQ(shown(20, 10), kGreen);
    // The pixel just left of the block and the one diagonally past its lower right corner must
    // stay black: the part is copied alone and keeps its offset within the frame.
    EXPECT_EQ(shown(19, 10), 0);
    EXPECT_EQ(shown(50, 30), 0);
}

// Stretching starts as soon as the stretch size differs from the viewport in either dimension.
TEST_F(DirectDrawTest, ShowStretchesWheneverEitherSizeDiffers) {
    makeWindow(500, 400);
    ASSERT_EQ(open({}, window), 1);
    host::Camera& c = camera(160, 100);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 160, 100), 1);
    drawFrame(&c.record);
    struct Case { int32_t w, h; int32_t greenX, greenY; };  // where frame pixel (20, 10) lands
    // The expected place is the frame pixel times target over source. For 320 x 200 that is 20 *
    // 320 / 160 = 40 and 10 * 200 / 100 = 20. The middle cases change one dimension each. A -1 in
    // the width turns stretching off altogether, even though 200 differs from the viewport's
    // height, and 160 x 100 equals the viewport, so it is a plain copy.
    for (const Case& k : {Case{320, 200, 40, 20}, Case{320, 100, 40, 10}, Case{160, 200, 20, 20},
                          Case{-1, 200, 20, 10}, Case{160, 100, 20, 10}}) {
        // Each case sends its own size, the unstretched ones included, so a setting left from the
        // case before cannot decide the result.
        struct { int32_t w, h; CameraRecord* camera; } stretch{k.w, k.h, &c.record};
        ASSERT_EQ(record()->control(1000, 0, &stretch, 12), 1);
        plat::DDBltFx black{};
        black.size = sizeof black;
        // The first case paints the largest area. Without this fill its pixels would still stand
        // beyond the right edge of the smaller cases, and the last check of the loop would read
        // them.
        plat::SurfaceBlt(kx::directDrawState.primary, nullptr, nullptr, nullptr, plat::DdbltColourFill, &black);
        EXPECT_EQ(show(&c.record, 0, 0, 160, 100), 0);
        EXPECT_EQ(shown(k.greenX, k.greenY), kGreen) << k.w << " x " << k.h;
        // Green at the expected column with red directly to its left pins the block's edge to one
        // exact column.
        EXPECT_EQ(shown(k.greenX - 1, k.greenY), kRed) << k.w << " x " << k.h;
        // The far edge the picture should reach. A -1 in either dimension gives the viewport's own
        // size for both, so the case of -1 by 200 ends at 160 and 100.
        const int32_t right = (k.w == -1 || k.h == -1) ? 160 : k.w, bottom = (k.w == -1 || k.h == -1) ? 100 : k.h;
        EXPECT_EQ(shown(right - 1, bottom - 1), kRed) << k.w << " x " << k.h;
        EXPECT_EQ(shown(right, bottom - 1), 0) << k.w << " x " << k.h;
    }
}

// A part of a wide, low viewport stretched by different factors across and down: each edge of the
// destination comes from its own dimension, the bottom from the top plus the stretched height.
TEST_F(DirectDrawTest, StretchedPartOfANonSquareViewportLandsWhereTheRuleSays) {
    // The viewport and the target have different proportions, 200 x 90 against 300 x 250, so a
    // mix-up of the horizontal and vertical factors moves the edges where the samples below can
    // see it.
    constexpr int32_t vw = 200, vh = 90, W = 300, H = 250;
    constexpr int32_t x = 10, y = 25, w = 100, h = 41;
    // The rule with quotients truncated: left 15, right 165, top 69, bottom 69 + 113 = 182
    // (H·(y + h) / vh would give 183).
    const int32_t left = int32_t(int64_t(W) * x / vw), right = left + int32_t(int64_t(W) * w / vw);
    // Top and height are truncated separately: 250 * 25 / 90 is 69.4 and 250 * 41 / 90 is 113.9,
    // so the dropped fractions add up to more than one row. Multiplying before dividing matters as
    // well, because 250 / 90 taken first would truncate to 2.
    const int32_t top = int32_t(int64_t(H) * y / vh), bottom = top + int32_t(int64_t(H) * h / vh);
    makeWindow(500, 400);
    ASSERT_EQ(open({}, window), 1);
    host::Camera& c = camera(vw, vh);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, vw, vh), 1);
    // Red outside the shown part; inside it green with blue first and last rows.
    record()->beginUpdate(&c.record, window);
    fill(&c.record, kRed, 0, 0, vw, vh);
    fill(&c.record, kGreen, x, y, w, h);
    // The one-row markers are source rows 25 and 65, the first and last of the shown part. They
    // tell a correctly placed edge from one that merely cuts into the green.
    fill(&c.record, kBlue, x, y, w, 1);
    fill(&c.record, kBlue, x, y + h - 1, w, 1);
    record()->endUpdate(&c.record);
    struct { int32_t w, h; CameraRecord* camera; } stretch{W, H, &c.record};
    ASSERT_EQ(record()->control(1000, 0, &stretch, 12), 1);
    plat::DDBltFx black{};
    black.size = sizeof black;
    plat::SurfaceBlt(kx::directDrawState.primary, nullptr, nullptr, nullptr, plat::DdbltColourFill, &black);
    ASSERT_EQ(show(&c.record, x, y, w, h), 0);

    // Each edge is probed halfway along its length, at column 90 or row 125, far from the corners,
    // so that a failing sample points at one edge.
    const int32_t middle = (left + right) / 2, centre = (top + bottom) / 2;
    struct Sample { const char* what; int32_t x, y; uint16_t pixel; };
    // Right and bottom are exclusive, so the last painted pixels are right - 1 and bottom - 1. One
    // source row becomes 113 / 41, about 2.8, rows on the screen, which is why top + 3 is already
    // past the blue row.
    for (const Sample& s : {Sample{"above the top", middle, top - 1, 0}, {"top row", middle, top, kBlue},
                            {"below the top row", middle, top + 3, kGreen}, {"bottom row", middle, bottom - 1, kBlue},
                            {"below the bottom", middle, bottom, 0}, {"left of the left", left - 1, centre, 0},
                            {"left column", left, centre, kGreen}, {"right column", right - 1, centre, kGreen},
                            {"right of the right", right, centre, 0}}) {
        EXPECT_EQ(shown(s.x, s.y), s.pixel) << s.what << " at " << s.x << ", " << s.y;
        EXPECT_EQ(onScreen(s.x, s.y), s.pixel) << s.what << " at " << s.x << ", " << s.y;
    }
}

// Both presentation modes draw the same frame for the same scene: the golden image of the solid
// scene reaches the window through DirectDraw.
TEST_F(DirectDrawTest, SolidSceneReachesTheWindowAsItsGoldenImage) {
    constexpr int32_t kWidth = 160, kHeight = 120;
    makeWindow();
    ASSERT_EQ(open({}, window), 1);
    host::Camera& c = camera(kWidth, kHeight);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, kWidth, kHeight), 1);
    record()->beginUpdate(&c.record, window);
    fill(&c.record, 0x0010, 0, 0, kWidth, kHeight);
    // The lower band starts at row 75 and is 45 rows high, which fills the 120 rows exactly. The
    // background has to match the golden image as well, since every pixel of the frame is
    // compared.
    fill(&c.record, 0x0300, 0, kHeight * 5 / 8, kWidth, kHeight * 3 / 8);
    const int32_t all[4] = {0, 0, kWidth, kHeight};
    record()->clearDepth(all);
    demo::drawSolidScene(engine->instance, c.record);
    record()->endUpdate(&c.record);
    ASSERT_EQ(show(&c.record, 0, 0, kWidth, kHeight), 0);
    host::Image565 golden;
    ASSERT_TRUE(host::readPng(std::string(KX_SOURCE_DIR) + "/tests/golden/solid_scene.png", golden));
    ASSERT_EQ(golden.width, kWidth);
    // Counts the differences and checks the sum once, so a wrong picture gives one message with a
    // number instead of up to 19200 separate failures.
    int32_t differing = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) differing += shown(x, y) != golden.pixels[size_t(y) * kWidth + x];
    EXPECT_EQ(differing, 0);
}

TEST_F(DirectDrawTest, FullScreenModeChangeAppliesNoWindowOffset) {
    makeWindow();
    ASSERT_EQ(open({}, window), 1);
    host::Camera& c = camera(160, 100);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 160, 100), 1);
    // The frame buffer was made in windowed mode and is deliberately not made again, so the
    // drawing below shows that it outlives the change of mode.
    ASSERT_EQ(record()->control(3, kMode640, nullptr, 0), 1);
    EXPECT_EQ(kx::openState.exclusiveRequested, 1);
    EXPECT_EQ(kx::directDrawState.fullscreenActive, 1);
    EXPECT_EQ(kx::directDrawState.clipper, nullptr);
    EXPECT_EQ(sim::currentDisplayMode().width, 640);
    EXPECT_EQ(kx::directDrawLibrary.currentModeIndex, kMode640);
    drawFrame(&c.record);  // the frame buffer made before the change still works
    EXPECT_EQ(show(&c.record, 0, 0, 160, 100), 0);
    // Frame pixel (20, 10) is expected at screen (28, 16); with the window's offset still applied
    // it would land at (128, 66).
    EXPECT_EQ(sim::screenPixel(kCamX + 20, kCamY + 10), kGreen) << "camera position only, no window offset";
    EXPECT_EQ(sim::screenPixel(kCamX - 1, kCamY), 0);

    ASSERT_EQ(record()->control(3, kDesktopIndex, nullptr, 0), 1);
    EXPECT_EQ(sim::currentDisplayMode().width, 1024) << "back on the desktop";
    EXPECT_EQ(kx::directDrawState.fullscreenActive, 0);
    EXPECT_NE(kx::directDrawState.clipper, nullptr);
    // Indexes 0 to 3 exist. One past the end and a negative one are both refused with 0.
    EXPECT_EQ(record()->control(3, 4, nullptr, 0), 0) << "no such mode";
    EXPECT_EQ(record()->control(3, -1, nullptr, 0), 0);
}

// No window is given to open, so the device has to make its own for full screen. Closing must
// destroy it, clear kx::driverWindow and bring the desktop's mode back.
TEST_F(DirectDrawTest, FullScreenWithoutAWindowUsesTheDevicesOwn) {
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(record()->control(3, kMode640, nullptr, 0), 1);
    ASSERT_NE(kx::driverWindow, nullptr);
    EXPECT_TRUE(sim::windowExists(kx::driverWindow));
    kx::DeviceClose(0);
    attempted = false;
    EXPECT_EQ(kx::driverWindow, nullptr);
    EXPECT_EQ(sim::currentDisplayMode().width, 1024) << "releasing the object gives the desktop back";
}

// Today's desktops are 32 (or 24) bits deep with the 16-bit modes emulated: mode 2 by default,
// full-screen mode 3 when exclusive use is asked for and a 5-6-5 mode is listed.
TEST_F(DirectDrawTest, TodaysDesktops) {
    for (const int32_t bits : {32, 24}) {
        SCOPED_TRACE(bits);
        // Each half of the loop starts a new machine, so what the previous one made has to be gone
        // first. That is why both halves end by destroying the frame buffer, emptying `cameras`
        // and closing the device, in that order.
        start(sim::todaysDesktop(bits));
        makeWindow();
        ASSERT_EQ(open({}, window), 1);
        EXPECT_EQ(query(1004), 1) << "DIB sections, converted to the screen by GDI";
        host::Camera& dib = camera(160, 100);
        ASSERT_EQ(record()->createFrameBuffer(&dib.record, 160, 100), 1);
        drawFrame(&dib.record);
        plat::DC dc = plat::GetDC(window);
        const int32_t all[4] = {0, 0, 160, 100};
        // In this mode the copy goes through GDI, so show gets the window's device context, and
        // success is a non-zero answer, the reverse of the DirectDraw path.
        EXPECT_NE(record()->show(&dib.record, all, dc), 0);
        plat::ReleaseDC(window, dc);
        EXPECT_EQ(shown(20, 10), kGreen);
        EXPECT_EQ(shown(0, 0), kRed);
        record()->destroyFrameBuffer(&dib.record);
        cameras.clear();
        kx::DeviceClose(0);
        attempted = false;
        // The window belongs to the machine about to be replaced. Setting the pointer to null
        // keeps TearDown from destroying it again.
        plat::DestroyWindow(window);
        window = nullptr;

        start(sim::todaysDesktop(bits));
        ASSERT_EQ(open({{1006, 0}}), 1);
        EXPECT_EQ(query(1100), 1);
        EXPECT_EQ(query(13), 3) << "only the three 5-6-5 modes are listed";
        EXPECT_EQ(kx::directDrawState.fullscreenActive, 1);
        EXPECT_EQ(sim::currentDisplayMode().bitsPerPixel, 16);
        EXPECT_EQ(sim::currentDisplayMode().width, 640);
        host::Camera& c = camera(160, 100);
        ASSERT_EQ(record()->createFrameBuffer(&c.record, 160, 100), 1);
        drawFrame(&c.record);
        EXPECT_EQ(show(&c.record, 0, 0, 160, 100), 0);
        EXPECT_EQ(sim::screenPixel(kCamX + 20, kCamY + 10), kGreen);
        EXPECT_EQ(sim::screenPixel(kCamX + 105, kCamY + 65), kBlue);
        // The deep desktop itself is not in this list, so its three modes are numbered from 0 and
        // 1024 x 768 is index 2. kDesktopIndex and kMode640 do not fit here.
        ASSERT_EQ(record()->control(3, 2, nullptr, 0), 1);
        EXPECT_EQ(sim::currentDisplayMode().width, 1024) << "1024 x 768 at 16 bits";
        EXPECT_EQ(sim::currentDisplayMode().bitsPerPixel, 16);
        record()->destroyFrameBuffer(&c.record);
        cameras.clear();
        kx::DeviceClose(0);
        attempted = false;
        EXPECT_EQ(sim::currentDisplayMode().bitsPerPixel, bits) << "the desktop's depth is back";
    }
}

TEST_F(DirectDrawTest, CloseReleasesEveryObjectAndReleaseForgetsDirectDraw) {
    makeWindow();
    ASSERT_EQ(open({}, window), 1);
    host::Camera& c = camera(64, 32);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 64, 32), 1);
    record()->destroyFrameBuffer(&c.record);
    EXPECT_EQ(c.frameBuffer.present, nullptr);
    EXPECT_EQ(c.record.rowTable, nullptr);
    // Emptied before the close, so that TearDown does not call destroyFrameBuffer on a device that
    // is no longer open.
    cameras.clear();
    kx::DeviceClose(0);
    attempted = false;
    EXPECT_EQ(kx::directDrawState.directDraw, nullptr);
    // Close and release part the work: close gives up the DirectDraw objects but leaves the
    // library loaded, and DeviceRelease then lets it go and clears DirectDrawUsable.
    EXPECT_EQ(sim::liveObjectCount(), 2u) << "the host's window and ddraw.dll";
    kx::DeviceRelease();
    EXPECT_EQ(kx::DirectDrawUsable, 0);
}

// Lost surfaces: restored once and the call repeated; lost again, the listed result, and a frame
// whose surface cannot be locked draws nothing.
TEST_F(DirectDrawTest, LostPrimaryDuringShowIsRestoredOnce) {
    makeWindow();
    ASSERT_EQ(open({}, window), 1);
    host::Camera& c = camera(160, 100);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 160, 100), 1);
    drawFrame(&c.record);
    sim::loseSurfaces(kx::directDrawState.primary);
    EXPECT_EQ(show(&c.record, 0, 0, 160, 100), 0);
    // Nothing was shown before the loss, so this green can come just from the copy repeated after
    // the restore.
    EXPECT_EQ(shown(20, 10), kGreen);

    sim::loseSurfaces(kx::directDrawState.primary);
    // Now the restore fails as well. Show has to hand the loss on to its caller instead of trying
    // again without end.
    sim::failCall(sim::Call::SurfaceRestore);
    EXPECT_EQ(show(&c.record, 0, 0, 160, 100), plat::DDErrSurfaceLost);
}

TEST_F(DirectDrawTest, LostFrameSurfaceAtBeginUpdateAndEndUpdate) {
    ASSERT_EQ(open(), 1);
    host::Camera& c = camera(160, 100);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 160, 100), 1);
    sim::loseSurfaces(surfaceOf(c));
    record()->beginUpdate(&c.record, nullptr);
    EXPECT_NE(c.frameBuffer.pixels, nullptr) << "restored and locked";
    fill(&c.record, kGreen, 0, 0, 160, 100);
    // This loss happens while the surface is locked, so it is the unlock in endUpdate that meets
    // it. An unlock given up at that point would leave the surface locked and the next beginUpdate
    // without pixels.
    sim::loseSurfaces(surfaceOf(c));
    record()->endUpdate(&c.record);
    // The unlock was repeated after the restore: the next frame can lock again.
    record()->beginUpdate(&c.record, nullptr);
    ASSERT_NE(c.frameBuffer.pixels, nullptr);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(c.frameBuffer.pixels)[0], kGreen);
    record()->endUpdate(&c.record);
}

TEST_F(DirectDrawTest, FrameWhoseLockFailsTwiceDrawsNothing) {
    ASSERT_EQ(open(), 1);
    host::Camera& c = camera(160, 120);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 160, 120), 1);
    drawFrame(&c.record);  // a first frame, so the row table points into the surface
    sim::loseSurfaces(surfaceOf(c));
    // One failed restore is enough to keep this frame's lock from succeeding. The failure is then
    // used up, so the later beginUpdate can restore the surface and lock it.
    sim::failCall(sim::Call::SurfaceRestore);
    record()->beginUpdate(&c.record, nullptr);
    EXPECT_EQ(c.frameBuffer.pixels, nullptr) << "the raster has no pixels";
    // Fills and the whole solid scene go nowhere.
    fill(&c.record, kBlue, 0, 0, 160, 120);
    const int32_t all[4] = {0, 0, 160, 120};
    record()->clearDepth(all);
    demo::drawSolidScene(engine->instance, c.record);
    record()->endUpdate(&c.record);

    // The surface kept the first frame, and the next frame whose lock works draws normally.
    record()->beginUpdate(&c.record, nullptr);
    ASSERT_NE(c.frameBuffer.pixels, nullptr);
    auto pixel = [&](int32_t x, int32_t y) {
        return reinterpret_cast<const uint16_t*>(c.frameBuffer.pixels + y * c.frameBuffer.stride)[x];
    };
    // If the failed frame had drawn through the row table left by the first one, these pixels
    // would be blue or part of the scene. Red and green prove that nothing reached the surface.
    EXPECT_EQ(pixel(0, 0), kRed);
    EXPECT_EQ(pixel(25, 15), kGreen);
    EXPECT_EQ(pixel(159, 119), kRed);
    fill(&c.record, kBlue, 0, 0, 160, 120);
    EXPECT_EQ(pixel(80, 60), kBlue);
    record()->endUpdate(&c.record);
}

// Locks rasters outside an update. The answer is 1 for done and 0 for failed, and unlocking takes
// the pixels pointer away again.
TEST_F(DirectDrawTest, LockRasterRestoresOnceAndReportsASecondLoss) {
    ASSERT_EQ(open(), 1);
    host::Camera& c = camera(64, 32);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 64, 32), 1);
    RasterRecord& frame = c.frameBuffer;
    sim::loseSurfaces(surfaceOf(c));
    EXPECT_EQ(record()->lockRaster(&frame), 1);
    EXPECT_NE(frame.pixels, nullptr);
    EXPECT_EQ(record()->unlockRaster(&frame), 1);
    EXPECT_EQ(frame.pixels, nullptr);

    sim::loseSurfaces(surfaceOf(c));
    sim::failCall(sim::Call::SurfaceRestore);
    EXPECT_EQ(record()->lockRaster(&frame), 0) << "a lock that failed is not reported as done";
    EXPECT_EQ(frame.pixels, nullptr);

    // A raster of no camera is left alone; the depth raster gets the DepthBuffer.
    RasterRecord stranger{};
    // Success does not promise pixels: for a raster that belongs to no camera the answer is 1 and
    // the pointer stays null, so callers must look at the pointer too.
    EXPECT_EQ(record()->lockRaster(&stranger), 1);
    EXPECT_EQ(stranger.pixels, nullptr);
    EXPECT_EQ(record()->lockRaster(&c.depth), 1);
    EXPECT_EQ(c.depth.pixels, reinterpret_cast<uint8_t*>(kx::depthBuffer.base));
    EXPECT_EQ(record()->unlockRaster(&c.depth), 1);
    EXPECT_EQ(c.depth.pixels, nullptr);
}

TEST_F(DirectDrawTest, EmptyRectangleWaitsForTheBlitsWithABound) {
    ASSERT_EQ(open(), 1);
    host::Camera& c = camera(64, 32);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 64, 32), 1);
    // Cleared first, so the check for 1 below shows that the empty show itself set the flag.
    kx::paletteState.paletteFlag3 = 0;
    sim::loseSurfaces(kx::directDrawState.primary);
    EXPECT_EQ(show(&c.record, 0, 0, 0, 32), 0) << "restored, then done";
    EXPECT_EQ(kx::paletteState.paletteFlag3, 1);
    // The one counted blit was made by createFrameBuffer. A show with zero width or height copies
    // nothing but still asks for the blit status, which is where the lost primary is noticed and
    // restored.
    EXPECT_EQ(sim::callCount(sim::Call::SurfaceBlt), 1u) << "only the fill of the new frame: nothing copied";

    const uint32_t before = sim::callCount(sim::Call::SurfaceGetBltStatus);
    // The status call now keeps failing. A wait that took this error for a busy blitter would
    // never end; the count of exactly one more call shows that it stops at once and returns the
    // error.
    sim::failCall(sim::Call::SurfaceGetBltStatus, 0, -1);
    EXPECT_EQ(show(&c.record, 0, 0, 64, 0), plat::DDErrGeneric);
    EXPECT_EQ(sim::callCount(sim::Call::SurfaceGetBltStatus), before + 1) << "any other error ends the wait";
}

TEST_F(DirectDrawTest, SharedAndUnavailableFrameBuffers) {
    ASSERT_EQ(open(), 1);
    host::Camera& owner = camera(64, 32);
    ASSERT_EQ(record()->createFrameBuffer(&owner.record, 64, 32), 1);
    host::Camera& sharer = camera(64, 32, 0);
    // Has to point at the owner's raster before createFrameBuffer, which then adopts the owner's
    // surface instead of making one. The sizes must agree: 64 x 32 is accepted, 32 x 32 is refused
    // and leaves no row table.
    sharer.record.frameBuffer = &owner.frameBuffer;
    ASSERT_EQ(record()->createFrameBuffer(&sharer.record, 64, 32), 1);
    EXPECT_EQ(sharer.record.deviceHandle, owner.record.deviceHandle);
    record()->destroyFrameBuffer(&sharer.record);
    EXPECT_EQ(record()->createFrameBuffer(&sharer.record, 32, 32), 0) << "another size";
    EXPECT_EQ(sharer.record.rowTable, nullptr);

    host::Camera& unavailable = camera(64, 32, 0);
    unavailable.frameBuffer.width = 64;
    unavailable.frameBuffer.height = 32;
    unavailable.frameBuffer.flags = RasterUnavailable;
    // Any non-null value will do here: it lets the check below tell a handle that was cleared from
    // one that was simply left untouched.
    unavailable.record.deviceHandle = &unavailable;
    ASSERT_EQ(record()->createFrameBuffer(&unavailable.record, 64, 32), 1);
    EXPECT_EQ(unavailable.record.deviceHandle, nullptr);
    EXPECT_TRUE(unavailable.record.flags & CameraRebuildRows);
    EXPECT_NE(show(&unavailable.record, 0, 0, 64, 32), 0) << "nothing to copy";
    // A frame drawn through it goes nowhere: its raster has no pixels, so its rows lead nowhere.
    unavailable.frameBuffer.pixels = nullptr;
    // 64 pixels of two bytes. Rows reckoned from null pixels with this stride would give address
    // 128 for row 1, which a test for null does not catch, so the clip limits are expected to be
    // 0.
    unavailable.frameBuffer.stride = 128;
    record()->beginUpdate(&unavailable.record, nullptr);
    EXPECT_EQ(kx::raster.ClipLimitX, 0);
    EXPECT_EQ(kx::raster.ClipLimitY, 0);
    fill(&unavailable.record, kBlue, 0, 0, 64, 32);
    demo::drawSolidScene(engine->instance, unavailable.record);
    record()->endUpdate(&unavailable.record);
    // TearDown destroys the cameras in the order they were made, the owner first. Pointing the
    // sharer back at its own raster keeps its turn from touching the one already given up.
    sharer.record.frameBuffer = &sharer.frameBuffer;  // the owner destroys the surface
}

// Each DirectDraw step of the open fails in turn: the open returns 0 with its clean-up, and after
// close nothing of the machine's is left (TearDown checks the counts).
TEST_F(DirectDrawTest, EachOpenFailureCleansUp) {
    // `fullScreen` picks both the machine (a deep desktop) and option 1006. `skip` is the number
    // of calls let through before the failing one: with 1 the first clipper attach succeeds and
    // the second fails.
    struct Case { const char* what; bool fullScreen; sim::Call call; int32_t skip; };
    const Case cases[] = {
        {"DirectDrawCreate", false, sim::Call::DirectDrawCreate, 0},  // the probe's are done by now
        {"cooperation", false, sim::Call::DDSetCooperativeLevel, 0},
        {"primary", false, sim::Call::DDCreateSurface, 0},
        {"clipper", false, sim::Call::DDCreateClipper, 0},
        {"second clipper attach", false, sim::Call::SurfaceSetClipper, 1},
        {"class", true, sim::Call::RegisterClassA, 0},
        {"window", true, sim::Call::CreateWindowExA, 0},
        {"exclusive cooperation", true, sim::Call::DDSetCooperativeLevel, 0},
        {"display mode", true, sim::Call::DDSetDisplayMode, 0},
        {"full-screen primary", true, sim::Call::DDCreateSurface, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        start(k.fullScreen ? sim::todaysDesktop() : sim::MachineConfig{});
        sim::failCall(k.call, k.skip);
        // Both branches name their type because a bare braced list cannot be an operand of the
        // conditional operator.
        EXPECT_EQ(open(k.fullScreen ? std::initializer_list<OpenOption>{{1006, 0}} : std::initializer_list<OpenOption>{}),
                  0);
        EXPECT_EQ(kx::directDrawState.directDraw, nullptr);
        EXPECT_EQ(kx::driverWindow, nullptr);
        EXPECT_FALSE(sim::classRegistered(kx::kDriverWindowClass));
        EXPECT_EQ(sim::currentDisplayMode().bitsPerPixel, k.fullScreen ? 32 : 16) << "the desktop's mode";
        EXPECT_EQ(sim::liveObjectCount(), 1u) << "only ddraw.dll";
        // Closing after an open that failed must be harmless, although the failed open has already
        // cleaned up. The library is still loaded at this point and goes with DeviceRelease.
        kx::DeviceClose(0);
        attempted = false;
        kx::DeviceRelease();
        EXPECT_EQ(sim::liveObjectCount(), 0u);
    }
}

TEST_F(DirectDrawTest, EachModeChangeFailureReturnsZeroAndCloseStillCleansUp) {
    struct Case { const char* what; sim::Call call; };
    // The steps of a change to full screen that can fail. The device is opened without a host
    // window, so the change has to create its own and the first case is reached.
    for (const Case& k : {Case{"window", sim::Call::CreateWindowExA}, Case{"display mode", sim::Call::DDSetDisplayMode},
                          Case{"cooperation", sim::Call::DDSetCooperativeLevel},
                          Case{"primary", sim::Call::DDCreateSurface}}) {
        SCOPED_TRACE(k.what);
        start();
        ASSERT_EQ(open(), 1);
        sim::failCall(k.call);
        EXPECT_EQ(record()->control(3, kMode640, nullptr, 0), 0);
        EXPECT_EQ(kx::directDrawLibrary.currentModeIndex, kDesktopIndex);
        EXPECT_EQ(kx::driverWindow, nullptr);
        EXPECT_EQ(sim::currentDisplayMode().width, 1024) << "the screen keeps the desktop's mode";
        EXPECT_EQ(kx::directDrawState.fullscreenActive, 0);
        // A later change back to the desktop gives a primary on the desktop's screen.
        ASSERT_EQ(record()->control(3, kDesktopIndex, nullptr, 0), 1);
        // The failure is used up by now, so the change to the desktop must succeed even though
        // that mode is already the current one.
        EXPECT_EQ(sim::currentDisplayMode().width, 1024);
        kx::DeviceClose(0);
        attempted = false;
        kx::DeviceRelease();
        EXPECT_EQ(sim::liveObjectCount(), 0u);
        EXPECT_FALSE(sim::classRegistered(kx::kDriverWindowClass));
    }
}

TEST_F(DirectDrawTest, EachFrameBufferFailureLeavesNothingAllocated) {
    ASSERT_EQ(open(), 1);
    host::Camera& c = camera(64, 32);
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 64, 32), 1);  // the DepthBuffer is made here
    record()->destroyFrameBuffer(&c.record);
    // Taken after a first create and destroy, so the depth buffer, which outlives the camera's
    // frame buffer, is part of the baseline and does not look like a leak.
    const uint32_t blocks = host::memoryStats().liveBlocks;
    host::failAllocation(host::Service::Allocate, 0);  // the RowTable
    EXPECT_EQ(record()->createFrameBuffer(&c.record, 64, 32), 0);
    host::failAllocation(host::Service::Allocate, 1);  // the PresentRecord
    EXPECT_EQ(record()->createFrameBuffer(&c.record, 64, 32), 0);
    EXPECT_EQ(c.record.rowTable, nullptr);
    // Here both allocations succeed and the surface fails after them, so the error path has to
    // free the row table and the present record; the block count below would reveal either one.
    sim::failCall(sim::Call::DDCreateSurface);
    EXPECT_EQ(record()->createFrameBuffer(&c.record, 64, 32), 0);
    EXPECT_EQ(c.frameBuffer.present, nullptr);
    EXPECT_EQ(host::memoryStats().liveBlocks, blocks);
    EXPECT_EQ(record()->createFrameBuffer(&c.record, 0, 32), 0);

    // A DepthBuffer that cannot grow stays as it was, and depth buffering keeps a buffer.
    ASSERT_EQ(record()->createFrameBuffer(&c.record, 64, 32), 1);
    const uint16_t* depth = kx::depthBuffer.base;
    ASSERT_NE(depth, nullptr);
    host::Camera& big = camera(200, 100);
    // Every allocation fails until the failures are cleared. The second camera needs 200 * 100 * 2
    // = 40000 bytes of depth against 4096 for the first, so the buffer would have to grow.
    host::failAllocation(host::Service::Any, 0, -1);
    EXPECT_EQ(record()->createFrameBuffer(&big.record, 200, 100), 0);
    host::clearAllocationFailures();
    // The same base and the old stride of 128, 64 pixels of two bytes, show that the old buffer
    // was neither freed nor given the new layout before the larger one was at hand. The first
    // camera still depends on it.
    EXPECT_EQ(kx::depthBuffer.base, depth);
    EXPECT_EQ(kx::depthBuffer.stride, 128);
}

}  // namespace
