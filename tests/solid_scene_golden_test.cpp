// The solid demo scene drawn by the device at a small size over a sky and a field, compared pixel
// for pixel with the golden image tests/golden/solid_scene.png. scripts/update-golden rewrites the
// image on purpose (KX_UPDATE_GOLDEN=1); look at the new picture before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "demo/solid_scene.h"
#include "tests/support/test_output.h"
#include "host/png/png_image.h"
#include "support/open_device_fixture.h"

namespace {

constexpr int32_t kWidth = 160, kHeight = 120;
const std::string kGolden = std::string(KX_SOURCE_DIR) + "/tests/golden/solid_scene.png";

using SolidScene = kxtest::OpenDeviceTest;

host::Image565 drawFrame(DeviceRecord* record, host::Engine& engine) {
    auto camera = host::makeCamera(kWidth, kHeight);
    host::setCameraList(engine, {camera.get()});
    host::Image565 image;
    CameraRecord& c = camera->record;
    if (!record->createFrameBuffer(&c, kWidth, kHeight)) return image;
    record->beginUpdate(&c, nullptr);
    const int32_t all[4] = {0, 0, kWidth, kHeight}, field[4] = {0, kHeight * 5 / 8, kWidth, kHeight * 3 / 8};
    c.backgroundPixel = 0x0010;
    record->fillRectangle(&c, all);
    c.backgroundPixel = 0x0300;
    record->fillRectangle(&c, field);
    record->clearDepth(all);
    demo::drawSolidScene(engine.instance, c);
    record->endUpdate(&c);
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.resize(size_t(kWidth) * kHeight);
    const RasterRecord& frame = camera->frameBuffer;
    for (int32_t y = 0; y < kHeight; ++y)
        std::memcpy(&image.pixels[size_t(y) * kWidth], frame.pixels + intptr_t(y) * frame.stride, size_t(kWidth) * 2);
    record->destroyFrameBuffer(&c);
    return image;
}

TEST_F(SolidScene, MatchesItsGoldenImage) {
    openDibSection();
    const host::Image565 image = drawFrame(record(), *engine);
    ASSERT_EQ(image.width, kWidth) << "no frame buffer";
    // The same scene twice gives the same frame: nothing of one frame's queue leaks into the next.
    EXPECT_EQ(drawFrame(record(), *engine).pixels, image.pixels);

    const char* update = std::getenv("KX_UPDATE_GOLDEN");
    if (update && std::strcmp(update, "1") == 0) {
        ASSERT_TRUE(host::writePng(kGolden, image));
        std::printf("wrote %s\n", kGolden.c_str());
        return;
    }
    host::Image565 golden;
    ASSERT_TRUE(host::readPng(kGolden, golden)) << "missing " << kGolden << " (scripts/update-golden makes it)";
    ASSERT_EQ(golden.width, kWidth);
    ASSERT_EQ(golden.height, kHeight);
    int32_t differing = 0, firstX = -1, firstY = -1;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (image.pixels[size_t(y) * kWidth + x] != golden.pixels[size_t(y) * kWidth + x] && differing++ == 0)
                firstX = x, firstY = y;
    if (differing) {
        host::writePng(kxtest::testOutputPath("solid_scene.actual.png"), image);
        FAIL() << differing << " pixels differ, the first at (" << firstX << ", " << firstY << "): "
               << image.pixels[size_t(firstY) * kWidth + firstX] << " instead of "
               << golden.pixels[size_t(firstY) * kWidth + firstX] << "; the frame is in " << kxtest::testOutputPath("solid_scene.actual.png");
    }
}

}  // namespace
