// The textured demo scene through an opened device, against its golden image. With
// KX_UPDATE_GOLDEN=1 in the environment (scripts/update-golden) the test writes the golden image
// instead and prints the hash for tests/golden/textured_scene_golden.h.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "demo/textured_scene.h"
#include "host/png/png_image.h"
#include "tests/golden/textured_scene_golden.h"
#include "tests/support/open_device_fixture.h"
#include "tests/support/test_output.h"

namespace {

using TexturedScene = kxtest::OpenDeviceTest;

constexpr int32_t kWidth = golden::kTexturedSceneWidth, kHeight = golden::kTexturedSceneHeight;
const std::string kGoldenPath = std::string(KX_SOURCE_DIR) + "/tests/golden/textured_scene.png";

TEST_F(TexturedScene, MatchesItsGoldenImage) {
    openDibSection();
    auto camera = host::makeCamera(kWidth, kHeight);
    host::setCameraList(*engine, {camera.get()});
    CameraRecord& c = camera->record;
    DeviceRecord& r = *record();
    ASSERT_EQ(r.createFrameBuffer(&c, kWidth, kHeight), 1);

    r.beginUpdate(&c, nullptr);
    const int32_t all[4] = {0, 0, kWidth, kHeight};
    c.backgroundPixel = 0x0010;
    r.fillRectangle(&c, all);
    r.clearDepth(all);
    demo::drawTexturedScene(engine->instance, c);
    EXPECT_EQ(kx::deferredQueue.pending, 1) << "the translucent panels wait for the end of the update";
    r.endUpdate(&c);
    EXPECT_EQ(kx::deferredQueue.pending, 0);

    host::Image565 frame;
    frame.width = kWidth, frame.height = kHeight;
    frame.pixels.resize(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        std::memcpy(&frame.pixels[size_t(y) * kWidth], camera->frameBuffer.pixels + intptr_t(y) * camera->frameBuffer.stride,
                    size_t(kWidth) * 2);
    r.destroyFrameBuffer(&c);
    const uint64_t hash = golden::frameHash(frame.pixels.data(), frame.pixels.size());

    if (const char* update = std::getenv("KX_UPDATE_GOLDEN"); update && std::strcmp(update, "1") == 0) {
        ASSERT_TRUE(host::writePng(kGoldenPath, frame));
        std::printf("wrote %s; its hash for textured_scene_golden.h: 0x%016llXull\n", kGoldenPath.c_str(),
                    static_cast<unsigned long long>(hash));
        return;
    }
    host::Image565 expected;
    ASSERT_TRUE(host::readPng(kGoldenPath, expected)) << kGoldenPath;
    ASSERT_EQ(expected.width, kWidth);
    ASSERT_EQ(expected.height, kHeight);
    EXPECT_EQ(golden::frameHash(expected.pixels.data(), expected.pixels.size()), golden::kTexturedSceneHash)
        << "the golden image and its hash in textured_scene_golden.h disagree";
    int32_t differing = 0;
    for (size_t i = 0; i < frame.pixels.size(); ++i) differing += frame.pixels[i] != expected.pixels[i];
    if (differing) host::writePng(kxtest::testOutputPath("textured_scene.actual.png"), frame);
    EXPECT_EQ(differing, 0) << "pixels differ from the golden image; the frame is in " << kxtest::testOutputPath("textured_scene.actual.png");
}

}  // namespace
