// The first frames on a real screen: a Windows host loads the DLL, opens the "MSWindows" device
// in DIB-section mode, makes a frame buffer, fills rectangles in known colours and shows the frame
// into its own window, unscaled and stretched; the window's pixels are read back through GDI.
#include <windows.h>

#include <cstring>
#include <memory>

#include "host/engine_host.h"
#include "open_option.h"
#include "kxdev.h"
#include "tests/wine/host_window.h"
#include "tests/wine/wine_test.h"

namespace {

using wine_test::HostWindow;

// Each is a pure 5-6-5 component, except that green leaves its lowest bit (bit 5) clear: 62 of 63,
// still far above the threshold in colourAt.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07C0, kBlue = 0x001F;
constexpr int32_t kFrameWidth = 320, kFrameHeight = 240;
constexpr int32_t kWindowX = 8, kWindowY = 6;  // the camera's place in the window
// Leaves a black margin even around the doubled frame, which ends at x = 8 + 640 = 648 and y = 6 +
// 480 = 486.
constexpr int32_t kClientWidth = 700, kClientHeight = 520;

// The colour a window pixel shows, by its dominant component; 'k' for black, '?' for anything else.
char colourAt(HDC dc, int32_t x, int32_t y) {
    const COLORREF c = GetPixel(dc, x, y);
    // GetPixel gives CLR_INVALID for a pixel outside the clipping region. Its bits would otherwise
    // read as white, so it gets its own mark, which no sample expects.
    if (c == CLR_INVALID) return '!';
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    // The wide thresholds accept whatever rounding GDI applies when it widens 5 or 6 bits to 8.
    auto high = [](int v) { return v >= 0xC0; };
    auto low = [](int v) { return v <= 0x40; };
    if (high(r) && low(g) && low(b)) return 'r';
    if (low(r) && high(g) && low(b)) return 'g';
    if (low(r) && low(g) && high(b)) return 'b';
    if (low(r) && low(g) && low(b)) return 'k';
    return '?';
}

struct Sample {
    int32_t x, y;  // window pixel
    char colour;
};

void checkSamples(HDC dc, const Sample* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Sample& s = samples[i];
        const char seen = colourAt(dc, s.x, s.y);
        if (!CHECK_EQ(seen, s.colour)) std::printf("  at window pixel (%d, %d)\n", s.x, s.y);
    }
}

void fill(DeviceRecord* record, CameraRecord* camera, uint16_t colour, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t rect[4] = {x, y, w, h};
    // fillRectangle takes its colour from the camera, so this must be set before the call; it
    // stays set afterwards.
    camera->backgroundPixel = colour;
    record->fillRectangle(camera, rect);
}

}  // namespace

WINE_TEST(FirstFramesReachTheWindow) {
    // Taken before the engine exists and compared after the inner scope has destroyed engine,
    // window and camera, so a block left behind by any of them shows up.
    const uint32_t blocksBefore = host::memoryStats().liveBlocks;
    {
        auto engine = host::makeEngine();
        DeviceRecord* record = &engine->instance.device;
        HostWindow host("KXFIRSTFRAMES", "first frames", kClientWidth, kClientHeight);
        REQUIRE(host.window != nullptr);
        REQUIRE(host.dc != nullptr);
        REQUIRE(wine_test::openDibSectionDevice(*engine, host.window));
        uint32_t dibSection = 0;
        CHECK_EQ(record->query(1004, &dibSection, 4), 1);
        CHECK_EQ(dibSection, 1u);

        auto camera = host::makeCamera(kFrameWidth, kFrameHeight, 1, kWindowX, kWindowY);
        host::setCameraList(*engine, {camera.get()});
        CameraRecord* c = &camera->record;
        REQUIRE_EQ(record->createFrameBuffer(c, kFrameWidth, kFrameHeight), 1);

        record->beginUpdate(c, host.window);
        // The red fill covers the whole frame and must come first, or it would overwrite the two
        // smaller rectangles.
        fill(record, c, kRed, 0, 0, kFrameWidth, kFrameHeight);
        fill(record, c, kGreen, 40, 30, 60, 40);
        fill(record, c, kBlue, 200, 150, 50, 40);
        const int32_t depthAll[4] = {0, 0, kFrameWidth, kFrameHeight};
        record->clearDepth(depthAll);
        record->endUpdate(c);

        const int32_t all[4] = {0, 0, kFrameWidth, kFrameHeight};
        // Wipes the window before each show, so a matching sample can't be left over from an
        // earlier one.
        host.clear();
        CHECK(record->show(c, all, host.dc) != 0);
        // GDI may batch drawing calls; this completes them before the pixels are read.
        GdiFlush();
        // The samples straddle the edges. Green covers frame x 40 to 99 and y 30 to 69, so (99,
        // 69) is its last pixel while x = 39 and x = 100 are red. The frame's last pixel is (319,
        // 239), and x = 320 is already background.
        const Sample unscaled[] = {
            {kWindowX, kWindowY, 'r'},
            {kWindowX + 40, kWindowY + 30, 'g'},
            {kWindowX + 99, kWindowY + 69, 'g'},
            {kWindowX + 39, kWindowY + 30, 'r'},
            {kWindowX + 100, kWindowY + 69, 'r'},
            {kWindowX + 220, kWindowY + 170, 'b'},
            {kWindowX + 319, kWindowY + 239, 'r'},
            {kWindowX + 320, kWindowY + 239, 'k'},
            {kWindowX - 1, kWindowY, 'k'},
            {kWindowX + 440, kWindowY + 340, 'k'},
        };
        checkSamples(host.dc, unscaled, sizeof unscaled / sizeof unscaled[0]);

        // Twice the size: every frame pixel becomes 2 x 2 window pixels.
        struct { int32_t w, h; CameraRecord* camera; } stretch{2 * kFrameWidth, 2 * kFrameHeight, c};
        REQUIRE_EQ(record->control(1000, 0, &stretch, 12), 1);
        host.clear();
        CHECK(record->show(c, all, host.dc) != 0);
        GdiFlush();
        // Halving an offset gives the frame pixel: (81, 61) comes from (40, 30), green's first,
        // and (78, 70) from (39, 35), still red. Offset (440, 340) was background unscaled and now
        // shows blue from (220, 170).
        const Sample stretched[] = {
            {kWindowX + 1, kWindowY + 1, 'r'},
            {kWindowX + 90, kWindowY + 70, 'g'},
            {kWindowX + 78, kWindowY + 70, 'r'},
            {kWindowX + 81, kWindowY + 61, 'g'},
            {kWindowX + 440, kWindowY + 340, 'b'},
            {kWindowX + 638, kWindowY + 478, 'r'},
            {kWindowX + 642, kWindowY + 478, 'k'},
        };
        checkSamples(host.dc, stretched, sizeof stretched / sizeof stretched[0]);

        // An empty rectangle copies nothing.
        host.clear();
        // Only the width is zero. The stretch is still in force, so any copying would turn the
        // sampled corner red.
        const int32_t empty[4] = {0, 0, 0, kFrameHeight};
        record->show(c, empty, host.dc);
        CHECK_EQ(colourAt(host.dc, kWindowX + 1, kWindowY + 1), 'k');

        record->destroyFrameBuffer(c);
        CHECK_EQ(record->close(0), 0);
        record->release();
    }
    CHECK_EQ(host::memoryStats().liveBlocks, blocksBefore);
}
