// The textured demo scene through an opened device, against its golden image. With
// KX_UPDATE_GOLDEN=1 in the environment (scripts/update-golden) the test writes the golden image
// instead, and its hash into tests/golden/textured_scene_golden.h.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "demo/textured_scene.h"
#include "host/png/png_image.h"
#include "tests/golden/textured_scene_golden.h"
#include "tests/support/open_device_fixture.h"
#include "tests/support/golden_frame.h"

namespace {

using TexturedScene = kxtest::OpenDeviceTest;

constexpr int32_t kWidth = golden::kTexturedSceneWidth, kHeight = golden::kTexturedSceneHeight;

TEST_F(TexturedScene, MatchesItsGoldenImage) {
    openDibSection();
    auto camera = host::makeCamera(kWidth, kHeight);
    host::setCameraList(*engine, {camera.get()});
    CameraRecord& c = camera->record;
    DeviceRecord& r = *record();
    // A failed creation ends the test here, before anything draws into or reads from the frame
    // buffer.
    ASSERT_EQ(r.createFrameBuffer(&c, kWidth, kHeight), 1);

    r.beginUpdate(&c, nullptr);
    const int32_t all[4] = {0, 0, kWidth, kHeight};
    // Set before the fill, which is given no colour of its own. In 5-6-5 form 0x0010 is blue 16 of
    // 31, with red and green 0.
    c.backgroundPixel = 0x0010;
    r.fillRectangle(&c, all);
    r.clearDepth(all);
    demo::drawTexturedScene(engine->instance, c);
    EXPECT_EQ(kx::deferredQueue.pending, 1) << "the translucent panels wait for the end of the update";
    r.endUpdate(&c);
    EXPECT_EQ(kx::deferredQueue.pending, 0);

    // Copied only after endUpdate, once the queue is empty; an earlier copy would lack the
    // deferred panels.
    host::Image565 frame;
    frame.width = kWidth, frame.height = kHeight;
    frame.pixels.resize(size_t(kWidth) * kHeight);
    // Row by row, because the buffer's rows lie stride apart while the image packs them kWidth
    // pixels apart. The signed offset also allows a negative stride.
    for (int32_t y = 0; y < kHeight; ++y)
        std::memcpy(&frame.pixels[size_t(y) * kWidth], camera->frameBuffer.pixels + intptr_t(y) * camera->frameBuffer.stride,
                    size_t(kWidth) * 2);
    // The frame holds its own copy of the pixels by now, so the comparison below doesn't need the
    // buffer.
    r.destroyFrameBuffer(&c);
    const kxtest::GoldenHash hash{"textured_scene_golden.h", "kTexturedSceneHash", golden::kTexturedSceneHash};
    kxtest::expectGolden("textured_scene", frame, &hash);
}

}  // namespace
