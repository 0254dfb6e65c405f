// The demo's courtyard drawn by KXMMXDEV.DLL in a Windows host: the frame must equal the golden
// image that the Linux build draws (tests/golden/courtyard.png), compared through its hash.
#include <windows.h>

#include <cstring>
#include <vector>

#include "host/courtyard.h"
#include "host/engine_host.h"
#include "tests/golden/courtyard_golden.h"
#include "tests/wine/host_window.h"
#include "tests/wine/wine_test.h"

WINE_TEST(DemoSceneMatchesTheLinuxGolden) {
    constexpr int32_t kWidth = golden::kCourtyardWidth, kHeight = golden::kCourtyardHeight;
    const uint32_t blocksBefore = host::memoryStats().liveBlocks;
    {
        auto engine = host::makeEngine();
        DeviceRecord* record = &engine->instance.device;
        REQUIRE(wine_test::openDibSectionDevice(*engine, nullptr));
        const host::SceneTextures textures = host::makeSceneTextures();
        host::CourtyardPtr courtyard = host::makeCourtyard(textures);
        auto camera = host::makeCamera(kWidth, kHeight);
        host::setCameraList(*engine, {camera.get()});
        CameraRecord* c = &camera->record;
        if (CHECK_EQ(record->createFrameBuffer(c, kWidth, kHeight), 1)) {
            host::drawCourtyard(*courtyard, engine->instance, *c, golden::kCourtyardPhase);
            std::vector<uint16_t> frame(size_t(kWidth) * kHeight);
            for (int32_t y = 0; y < kHeight; ++y)
                std::memcpy(&frame[size_t(y) * kWidth], camera->frameBuffer.pixels + intptr_t(y) * camera->frameBuffer.stride,
                            size_t(kWidth) * 2);
            CHECK_EQ(golden::frameHash(frame.data(), frame.size()), golden::kCourtyardHash);
            record->destroyFrameBuffer(c);
        }
        // The fog start outlives the open: back to its value at load for the tests that follow.
        record->setFogStart(0.0f);
        record->close(0);
        record->release();
    }
    CHECK_EQ(host::memoryStats().liveBlocks, blocksBefore);
}
