// The demo scene on a real screen: a Windows host loads the DLL, opens the "MSWindows" device in
// DIB-section mode with depth buffering on, draws the scene of points, outlines, polylines and
// flat, Gouraud and translucent polygons (demo/solid_scene.h) over a sky and a field, as the
// golden-image test does, and shows it in its own window. A few
// frame pixels must hold the values of the golden image (tests/golden/solid_scene.png, same size)
// and the window must show them.
#include <windows.h>

#include <cstdlib>

#include "demo/solid_scene.h"
#include "host/engine_host.h"
#include "kxdev.h"
#include "open_option.h"
#include "tests/wine/host_window.h"
#include "tests/wine/wine_test.h"

namespace {

using wine_test::HostWindow;

constexpr int32_t kFrameWidth = 160, kFrameHeight = 120;
constexpr int32_t kWindowX = 10, kWindowY = 12;  // the camera's place in the window
constexpr int32_t kClientWidth = 400, kClientHeight = 300;

// Frame pixels of the golden image: what the Linux build draws for the same scene.
struct Sample {
    int32_t x, y;
    uint16_t pixel;
    const char* what;
};
constexpr Sample kSamples[] = {
    {20, 10, 0x0010, "sky"},
    {53, 51, 0xF041, "flat red pentagon (light level 23)"},
    {112, 30, 0x6311, "yellow square through the translucent blue pane (drawn later by the queue)"},
    {87, 20, 0x0017, "translucent blue pane over the sky"},
    {125, 97, 0xF79E, "depth-biased white bar in front of the translucent triangle"},
    {100, 105, 0x2BC7, "translucent Gouraud triangle over the field"},
    {0, 0, 0xF5C1, "outline around the picture, drawn through the direct bank"},
    {40, 60, 0x5B4F, "Gouraud triangle through the pentagon"},
};

// A window pixel shows the frame pixel when each component is within a few steps of it.
bool windowShows(HDC dc, int32_t x, int32_t y, uint16_t pixel) {
    const COLORREF c = GetPixel(dc, x, y);
    if (c == CLR_INVALID) return false;
    const int expected[3] = {int(pixel >> 11) * 255 / 31, int((pixel >> 6) & 31) * 255 / 31, int(pixel & 31) * 255 / 31};
    const int seen[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    for (int i = 0; i < 3; ++i)
        if (std::abs(expected[i] - seen[i]) > 16) {
            std::printf("  window pixel (%d, %d) is %02X%02X%02X, frame pixel 0x%04X\n", x, y, seen[0], seen[1], seen[2],
                        pixel);
            return false;
        }
    return true;
}

}  // namespace

WINE_TEST(SolidSceneReachesTheWindow) {
    const uint32_t blocksBefore = host::memoryStats().liveBlocks;
    {
        auto engine = host::makeEngine();
        DeviceRecord* record = &engine->instance.device;
        HostWindow host("KXSOLIDSCENE", "solid scene", kClientWidth, kClientHeight);
        REQUIRE(host.window != nullptr);
        REQUIRE(host.dc != nullptr);
        REQUIRE(wine_test::openDibSectionDevice(*engine, host.window));
        uint32_t depthBuffering = 0;
        CHECK_EQ(record->query(16, &depthBuffering, 4), 1);
        CHECK_EQ(depthBuffering, 1u);

        auto camera = host::makeCamera(kFrameWidth, kFrameHeight, 1, kWindowX, kWindowY);
        host::setCameraList(*engine, {camera.get()});
        CameraRecord* c = &camera->record;
        REQUIRE_EQ(record->createFrameBuffer(c, kFrameWidth, kFrameHeight), 1);
        record->beginUpdate(c, host.window);
        const int32_t all[4] = {0, 0, kFrameWidth, kFrameHeight};
        const int32_t field[4] = {0, kFrameHeight * 5 / 8, kFrameWidth, kFrameHeight * 3 / 8};
        c->backgroundPixel = 0x0010;
        record->fillRectangle(c, all);
        c->backgroundPixel = 0x0300;
        record->fillRectangle(c, field);
        record->clearDepth(all);
        demo::drawSolidScene(engine->instance, *c);
        record->endUpdate(c);

        const RasterRecord& frame = camera->frameBuffer;
        for (const Sample& s : kSamples) {
            const uint16_t pixel = *reinterpret_cast<const uint16_t*>(frame.pixels + intptr_t(s.y) * frame.stride + 2 * s.x);
            if (!CHECK_EQ(pixel, s.pixel)) std::printf("  frame pixel (%d, %d): %s\n", s.x, s.y, s.what);
        }

        RECT client{0, 0, kClientWidth, kClientHeight};
        FillRect(host.dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        CHECK(record->show(c, all, host.dc) != 0);
        GdiFlush();
        for (const Sample& s : kSamples)
            if (!CHECK(windowShows(host.dc, kWindowX + s.x, kWindowY + s.y, s.pixel))) std::printf("  %s\n", s.what);

        record->destroyFrameBuffer(c);
        CHECK_EQ(record->close(0), 0);
        record->release();
    }
    CHECK_EQ(host::memoryStats().liveBlocks, blocksBefore);
}
