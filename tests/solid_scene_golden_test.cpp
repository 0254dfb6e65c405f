// The solid demo scene drawn by the device at a small size over a sky and a field, compared pixel
// for pixel with the golden image tests/golden/solid_scene.png. scripts/update-golden rewrites the
// image on purpose (KX_UPDATE_GOLDEN=1); look at the new picture before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "demo/solid_scene.h"
#include "host/png/png_image.h"
#include "tests/support/golden_frame.h"
#include "support/open_device_fixture.h"

namespace {

constexpr int32_t kWidth = 160, kHeight = 120;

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

    kxtest::expectGolden("solid_scene", image);
}

}  // namespace
