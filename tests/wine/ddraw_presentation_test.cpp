// DirectDraw presentation on a real screen: the DLL opens "MSWindows" without a mode option, which
// on the 16-bit display means DirectDraw, draws the demo scenes and shows them windowed through the
// clipper, unstretched and stretched, then in an exclusive full-screen mode. What show put on the
// screen is read back from the primary surface at the window's place (control 1101): under Wine a
// windowed primary is presented on the desktop behind the host's window, so the window's own
// device context need not show it. The tests of today's 24- and 32-bit desktops run on such a
// display only (scripts/wine-tests --depth 24).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "demo/solid_scene.h"
#include "demo/textured_scene.h"
#include "host/engine_host.h"
#include "platform/platform.h"
#include "tests/golden/textured_scene_golden.h"
#include "tests/wine/host_window.h"
#include "tests/wine/wine_test.h"

namespace {

using wine_test::HostWindow;

constexpr int32_t kWidth = 160, kHeight = 120;
// The camera's place in the window (or on the screen); multiples of 8 keep the dither phase of the
// golden frame, which was drawn at (0, 0).
constexpr int32_t kCamX = 16, kCamY = 8;
constexpr int32_t kClientWidth = 400, kClientHeight = 300;

int32_t query(DeviceRecord* record, int32_t code) {
    uint32_t value = 0;
    return record->query(code, &value, 4) ? int32_t(value) : -1;
}

int32_t screenBits() {
    HDC screen = GetDC(nullptr);
    const int32_t bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return bits;
}

// Whether the display has the depth the test is for: 16 bits, or today's 24 or 32. Prints why not.
bool displayFits(bool todays) {
    const int32_t bits = screenBits();
    if (todays ? bits >= 24 : bits == 16) return true;
    std::printf("  skipped: the display has %d bits per pixel; %s\n", bits,
                todays ? "scripts/wine-tests --depth 24 runs this" : "this test needs 16");
    return false;
}

enum class Scene { Solid, Textured };

// Draws the scene into the camera's frame buffer and returns the frame, read through slots 644
// and 648 (a DirectDraw frame has pixels only while locked); empty when something failed.
std::vector<uint16_t> drawScene(host::Engine& engine, CameraRecord* c, HWND window, Scene scene) {
    DeviceRecord* record = &engine.instance.device;
    record->beginUpdate(c, window);
    const int32_t all[4] = {0, 0, kWidth, kHeight};
    c->backgroundPixel = 0x0010;
    record->fillRectangle(c, all);
    if (scene == Scene::Solid) {
        const int32_t field[4] = {0, kHeight * 5 / 8, kWidth, kHeight * 3 / 8};
        c->backgroundPixel = 0x0300;
        record->fillRectangle(c, field);
    }
    record->clearDepth(all);
    if (scene == Scene::Solid) demo::drawSolidScene(engine.instance, *c);
    else demo::drawTexturedScene(engine.instance, *c);
    record->endUpdate(c);

    std::vector<uint16_t> frame;
    RasterRecord* raster = c->frameBuffer;
    if (!CHECK_EQ(record->lockRaster(raster), 1) || !CHECK(raster->pixels != nullptr)) return frame;
    frame.resize(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        std::memcpy(&frame[size_t(y) * kWidth], raster->pixels + intptr_t(y) * raster->stride, size_t(kWidth) * 2);
    CHECK_EQ(record->unlockRaster(raster), 1);
    return frame;
}

// The frame as scale × scale blocks.
std::vector<uint16_t> scaledUp(const std::vector<uint16_t>& frame, int32_t scale) {
    std::vector<uint16_t> big;
    for (int32_t y = 0; y < kHeight * scale; ++y)
        for (int32_t x = 0; x < kWidth * scale; ++x) big.push_back(frame[size_t(y / scale) * kWidth + x / scale]);
    return big;
}

// Counts the pixels of `seen` that differ from `expected`, printing the first.
int32_t differences(const std::vector<uint16_t>& seen, const std::vector<uint16_t>& expected, int32_t width) {
    if (seen.size() != expected.size()) {
        std::printf("  read %u pixels, expected %u\n", unsigned(seen.size()), unsigned(expected.size()));
        return int32_t(expected.size());
    }
    int32_t count = 0;
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] != expected[i] && count++ == 0)
            std::printf("  first difference at (%d, %d): 0x%04X instead of 0x%04X\n", int(i % width), int(i / width),
                        seen[i], expected[i]);
    return count;
}

// Shows the frame and waits, with a bound, until the primary holds it at (x, y) of the screen.
bool primaryShows(DeviceRecord* record, CameraRecord* c, int32_t x, int32_t y, const std::vector<uint16_t>& expected,
                  int32_t width, int32_t height) {
    const int32_t all[4] = {0, 0, kWidth, kHeight};
    if (!CHECK_EQ(record->show(c, all, nullptr), 0)) return false;
    void* primary = nullptr;
    if (!CHECK_EQ(record->control(1101, 0, &primary, 4), 1) || !CHECK(primary != nullptr)) return false;
    std::vector<uint16_t> seen;
    const bool arrived = wine_test::waitUntil([&] {
        seen = wine_test::readSurface565(static_cast<plat::DDSurface>(primary), x, y, width, height);
        return seen == expected;
    });
    if (!arrived) std::printf("  %d pixels differ\n", differences(seen, expected, width));
    return arrived;
}

POINT clientOrigin(HWND window) {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return origin;
}

}  // namespace

WINE_TEST(DirectDrawIsTheDefaultAndDrawsWhatDibSectionsDraw) {
    if (!displayFits(false)) return;
    const uint32_t blocksBefore = host::memoryStats().liveBlocks;
    HostWindow host("KXDDWINDOWED", "DirectDraw windowed", kClientWidth, kClientHeight);
    REQUIRE(host.window != nullptr);

    // The solid scene through DIB sections first, for the comparison.
    std::vector<uint16_t> dibFrame;
    {
        auto engine = host::makeEngine();
        REQUIRE(wine_test::openDibSectionDevice(*engine, host.window));
        auto camera = host::makeCamera(kWidth, kHeight, 1, kCamX, kCamY);
        host::setCameraList(*engine, {camera.get()});
        DeviceRecord* record = &engine->instance.device;
        REQUIRE_EQ(record->createFrameBuffer(&camera->record, kWidth, kHeight), 1);
        dibFrame = drawScene(*engine, &camera->record, host.window, Scene::Solid);
        record->destroyFrameBuffer(&camera->record);
        record->close(0);
        record->release();
    }
    {
        auto engine = host::makeEngine();
        DeviceRecord* record = &engine->instance.device;
        // No mode option: on a 5-6-5 desktop with DirectDraw the device chooses DirectDraw.
        REQUIRE(wine_test::openDevice(*engine, host.window, {{1002, 1}}));
        CHECK_EQ(query(record, 1100), 1);
        CHECK(query(record, 13) >= 1);
        auto camera = host::makeCamera(kWidth, kHeight, 1, kCamX, kCamY);
        host::setCameraList(*engine, {camera.get()});
        CameraRecord* c = &camera->record;
        REQUIRE_EQ(record->createFrameBuffer(c, kWidth, kHeight), 1);

        const std::vector<uint16_t> solid = drawScene(*engine, c, host.window, Scene::Solid);
        CHECK_EQ(differences(solid, dibFrame, kWidth), 0);
        const POINT origin = clientOrigin(host.window);
        CHECK(primaryShows(record, c, origin.x + kCamX, origin.y + kCamY, solid, kWidth, kHeight));

        const std::vector<uint16_t> textured = drawScene(*engine, c, host.window, Scene::Textured);
        REQUIRE_EQ(textured.size(), size_t(kWidth) * kHeight);
        CHECK_EQ(golden::frameHash(textured.data(), textured.size()), golden::kTexturedSceneHash);
        CHECK(primaryShows(record, c, origin.x + kCamX, origin.y + kCamY, textured, kWidth, kHeight));

        // Twice the size: every frame pixel becomes 2 x 2 pixels.
        struct { int32_t w, h; CameraRecord* camera; } stretch{2 * kWidth, 2 * kHeight, c};
        REQUIRE_EQ(record->control(1000, 0, &stretch, 12), 1);
        CHECK(primaryShows(record, c, origin.x + kCamX, origin.y + kCamY, scaledUp(textured, 2), 2 * kWidth,
                           2 * kHeight));

        record->destroyFrameBuffer(c);
        CHECK_EQ(record->close(0), 0);
        record->release();
    }
    CHECK_EQ(host::memoryStats().liveBlocks, blocksBefore);
}

// Control code 3 to a full-screen entry of the ModeList: exclusive mode on the host's window, the
// frame at the camera's place on the screen with no window offset, then back to the desktop.
WINE_TEST(DirectDrawFullScreenModeChange) {
    if (!displayFits(false)) return;
    HostWindow host("KXDDFULLSCREEN", "DirectDraw full screen", kClientWidth, kClientHeight);
    REQUIRE(host.window != nullptr);
    auto engine = host::makeEngine();
    DeviceRecord* record = &engine->instance.device;
    REQUIRE(wine_test::openDevice(*engine, host.window, {{1002, 1}}));
    REQUIRE_EQ(query(record, 1100), 1);
    auto camera = host::makeCamera(kWidth, kHeight, 1, kCamX, kCamY);
    host::setCameraList(*engine, {camera.get()});
    CameraRecord* c = &camera->record;
    REQUIRE_EQ(record->createFrameBuffer(c, kWidth, kHeight), 1);

    int32_t fullScreen = -1;
    const int32_t count = query(record, 13);
    for (int32_t i = 0; i < count && fullScreen < 0; ++i) {
        DisplayModeEntry entry{};
        if (record->control(4, i, &entry, 20) == 1 && (entry.flags & 1)) fullScreen = i;
    }
    if (fullScreen < 0) {
        std::printf("  skipped: the ModeList (%d entries) has no full-screen mode\n", count);
    } else if (record->control(3, fullScreen, nullptr, 0) != 1) {
        std::printf("  skipped: Wine refused exclusive full-screen mode %d (control 3 returned 0)\n", fullScreen);
    } else {
        const std::vector<uint16_t> frame = drawScene(*engine, c, host.window, Scene::Textured);
        CHECK(primaryShows(record, c, kCamX, kCamY, frame, kWidth, kHeight));
        CHECK_EQ(record->control(3, 0, nullptr, 0), 1);
        CHECK_EQ(screenBits(), 16);
        const POINT origin = clientOrigin(host.window);
        CHECK(primaryShows(record, c, origin.x + kCamX, origin.y + kCamY, frame, kWidth, kHeight));
    }
    record->destroyFrameBuffer(c);
    CHECK_EQ(record->close(0), 0);
    record->release();
}

// Today's desktops: 24 or 32 bits per pixel. Without options the device presents through DIB
// sections, converted by GDI on the way to the window.
WINE_TEST(TodaysDesktopShowsThroughDibSections) {
    if (!displayFits(true)) return;
    HostWindow host("KXTODAYDIB", "today's desktop", kClientWidth, kClientHeight);
    REQUIRE(host.window != nullptr);
    auto engine = host::makeEngine();
    DeviceRecord* record = &engine->instance.device;
    REQUIRE(wine_test::openDevice(*engine, host.window, {}));
    CHECK_EQ(query(record, 1004), 1);
    auto camera = host::makeCamera(kWidth, kHeight, 1, kCamX, kCamY);
    host::setCameraList(*engine, {camera.get()});
    CameraRecord* c = &camera->record;
    REQUIRE_EQ(record->createFrameBuffer(c, kWidth, kHeight), 1);
    const std::vector<uint16_t> frame = drawScene(*engine, c, host.window, Scene::Textured);
    REQUIRE_EQ(frame.size(), size_t(kWidth) * kHeight);
    CHECK_EQ(golden::frameHash(frame.data(), frame.size()), golden::kTexturedSceneHash);
    host.clear();
    const int32_t all[4] = {0, 0, kWidth, kHeight};
    CHECK(record->show(c, all, host.dc) != 0);
    GdiFlush();
    // The window holds the frame widened to 8 bits a component; read back as 5-6-5 it is the frame.
    std::vector<uint16_t> seen;
    const bool arrived = wine_test::waitUntil([&] {
        seen = wine_test::readPixels565(host.dc, kCamX, kCamY, kWidth, kHeight);
        for (uint16_t& p : seen) p &= 0xFFDF;  // bit 5 (the low green bit) is not the frame's
        std::vector<uint16_t> expected = frame;
        for (uint16_t& p : expected) p &= 0xFFDF;
        return seen == expected;
    });
    CHECK(arrived);
    record->destroyFrameBuffer(c);
    CHECK_EQ(record->close(0), 0);
    record->release();
}

// Today's desktops with exclusive use asked for (1006): full-screen DirectDraw in the first 5-6-5
// mode the system lists, and the desktop's depth back after the close. Where the system lists no
// such mode (Wine on Xvfb lists only the desktop's), the device opens DIB sections instead.
WINE_TEST(TodaysDesktopExclusiveIsFullScreenDirectDraw) {
    if (!displayFits(true)) return;
    const int32_t desktopBits = screenBits();
    HostWindow host("KXTODAYDD", "today's desktop, full screen", kClientWidth, kClientHeight);
    REQUIRE(host.window != nullptr);
    auto engine = host::makeEngine();
    DeviceRecord* record = &engine->instance.device;
    REQUIRE(wine_test::openDevice(*engine, host.window, {{1006, 0}}));
    if (query(record, 1100) != 1) {
        // Wine on Xvfb lists only the desktop's own mode: no 5-6-5 mode, so no DirectDraw.
        std::printf("  skipped: the system lists no 16-bit 5-6-5 display mode here, so 1006 opens DIB sections\n");
        CHECK_EQ(query(record, 1004), 1);
        CHECK_EQ(record->close(0), 0);
        record->release();
        return;
    }
    DisplayModeEntry entry{};
    CHECK_EQ(record->control(4, 0, &entry, 20), 1);
    CHECK_EQ(entry.flags, 1);
    CHECK_EQ(screenBits(), 16);
    std::printf("    full screen in %dx%dx%d\n", entry.width, entry.height, entry.bitsPerPixel);
    auto camera = host::makeCamera(kWidth, kHeight, 1, kCamX, kCamY);
    host::setCameraList(*engine, {camera.get()});
    CameraRecord* c = &camera->record;
    REQUIRE_EQ(record->createFrameBuffer(c, kWidth, kHeight), 1);
    const std::vector<uint16_t> frame = drawScene(*engine, c, host.window, Scene::Textured);
    REQUIRE_EQ(frame.size(), size_t(kWidth) * kHeight);
    CHECK_EQ(golden::frameHash(frame.data(), frame.size()), golden::kTexturedSceneHash);
    CHECK(primaryShows(record, c, kCamX, kCamY, frame, kWidth, kHeight));
    record->destroyFrameBuffer(c);
    CHECK_EQ(record->close(0), 0);
    record->release();
    CHECK(wine_test::waitUntil([&] { return screenBits() == desktopBits; }));
}
