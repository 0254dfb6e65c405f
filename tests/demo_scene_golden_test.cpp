// The demo's courtyard (host/courtyard.h) drawn by an opened device at a small size, against its
// golden image tests/golden/courtyard.png. With KX_UPDATE_GOLDEN=1 in the environment
// (scripts/update-golden) the test writes the golden image instead, and its hash into
// tests/golden/courtyard_golden.h; look at the new picture before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "host/courtyard.h"
#include "host/png/png_image.h"
#include "tests/golden/courtyard_golden.h"
#include "tests/support/open_device_fixture.h"
#include "tests/support/golden_frame.h"

namespace {

using DemoScene = kxtest::OpenDeviceTest;

constexpr int32_t kWidth = golden::kCourtyardWidth, kHeight = golden::kCourtyardHeight;
const std::string kGoldenPath = std::string(KX_SOURCE_DIR) + "/tests/golden/courtyard.png";

host::Image565 drawFrame(host::Engine& engine, host::Courtyard& courtyard, double phase, ShadeSet* haze = nullptr) {
    DeviceRecord& r = engine.instance.device;
    auto camera = host::makeCamera(kWidth, kHeight);
    host::setCameraList(engine, {camera.get()});
    CameraRecord& c = camera->record;
    host::Image565 frame;
    if (r.createFrameBuffer(&c, kWidth, kHeight) != 1) return frame;
    host::drawCourtyard(courtyard, engine.instance, c, phase, nullptr, haze);
    frame.width = kWidth, frame.height = kHeight;
    frame.pixels.resize(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        std::memcpy(&frame.pixels[size_t(y) * kWidth], camera->frameBuffer.pixels + intptr_t(y) * camera->frameBuffer.stride,
                    size_t(kWidth) * 2);
    r.destroyFrameBuffer(&c);
    host::setCameraList(engine, {});
    return frame;
}

TEST_F(DemoScene, MatchesItsGoldenImage) {
    openDibSection();
    const host::SceneTextures textures = host::makeSceneTextures();
    host::CourtyardPtr courtyard = host::makeCourtyard(textures);
    const host::Image565 frame = drawFrame(*engine, *courtyard, golden::kCourtyardPhase);
    ASSERT_EQ(frame.width, kWidth) << "no frame buffer";
    // The loop closes: phase 1 is phase 0 again, and drawing a frame twice gives the same pixels.
    EXPECT_EQ(drawFrame(*engine, *courtyard, 1.0).pixels, drawFrame(*engine, *courtyard, 0.0).pixels);
    EXPECT_EQ(drawFrame(*engine, *courtyard, golden::kCourtyardPhase).pixels, frame.pixels);
    const kxtest::GoldenHash hash{"courtyard_golden.h", "kCourtyardHash", golden::kCourtyardHash};
    kxtest::expectGolden("courtyard", frame, &hash);
}

// A haze kept from frame to frame draws the frames a haze made per frame draws and stays with the
// host: alive after the frames, the default light table selected again after each.
TEST_F(DemoScene, KeptHazeDrawsTheFramesOfAHazeMadePerFrame) {
    openDibSection();
    const host::SceneTextures textures = host::makeSceneTextures();
    host::CourtyardPtr courtyard = host::makeCourtyard(textures);
    DeviceRecord& r = engine->instance.device;
    ShadeSet* haze = host::createCourtyardHaze(r);
    ASSERT_NE(haze, nullptr);
    for (double phase : {0.3, golden::kCourtyardPhase}) {
        const host::Image565 kept = drawFrame(*engine, *courtyard, phase, haze);
        ASSERT_EQ(kept.width, kWidth) << "no frame buffer";
        EXPECT_EQ(kept.pixels, drawFrame(*engine, *courtyard, phase).pixels) << "phase " << phase;
        EXPECT_TRUE(host::isLiveBlock(haze));
        EXPECT_EQ(r.lightTableState, 1u) << "the default light table is selected after a frame";
    }
    r.destroyShadeSet(haze);
    EXPECT_FALSE(host::isLiveBlock(haze));
}

}  // namespace
