// The textured demo scene drawn by KXMMXDEV.DLL in a Windows host: the frame must equal the golden
// image that the Linux build draws (tests/golden/textured_scene.png), compared through its hash.
#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

#include "demo/textured_scene.h"
#include "host/engine_host.h"
#include "kxdev.h"
#include "open_option.h"
#include "tests/golden/textured_scene_golden.h"
#include "tests/wine/host_window.h"
#include "tests/wine/wine_test.h"

// Runs one pass of the device's drawing cycle without a window: open the device, attach a camera
// with a frame buffer, fill and clear depth, draw between beginUpdate and endUpdate. The finished
// frame is then packed into one array and reduced to a single hash, so a mismatch shows that some
// pixel differs but not which one.
WINE_TEST(TexturedSceneMatchesTheLinuxGolden) {
    constexpr int32_t kWidth = golden::kTexturedSceneWidth, kHeight = golden::kTexturedSceneHeight;
    auto engine = host::makeEngine();
    DeviceRecord* record = &engine->instance.device;
    REQUIRE(wine_test::openDibSectionDevice(*engine, nullptr));

    auto camera = host::makeCamera(kWidth, kHeight);
    host::setCameraList(*engine, {camera.get()});
    CameraRecord* c = &camera->record;
    // CHECK_EQ in an if, not REQUIRE_EQ: when the frame buffer can't be created, the test still
    // reaches close and release below.
    if (CHECK_EQ(record->createFrameBuffer(c, kWidth, kHeight), 1)) {
        record->beginUpdate(c, nullptr);
        const int32_t all[4] = {0, 0, kWidth, kHeight};
        c->backgroundPixel = 0x0010;
        record->fillRectangle(c, all);
        record->clearDepth(all);
        demo::drawTexturedScene(engine->instance, *c);
        record->endUpdate(c);

        // Rows in the frame buffer lie stride bytes apart, which may exceed 2 * kWidth. Copying
        // row by row leaves any padding out of the hash.
        std::vector<uint16_t> frame(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(&frame[size_t(y) * kWidth], camera->frameBuffer.pixels + intptr_t(y) * camera->frameBuffer.stride,
                        size_t(kWidth) * 2);
        CHECK_EQ(golden::frameHash(frame.data(), frame.size()), golden::kTexturedSceneHash);
        record->destroyFrameBuffer(c);
    }
    record->close(0);
    record->release();
}
