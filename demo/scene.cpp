/*
 * Paints one frame from back to front: flat blocks, then the solid scene, then the textured one.
 * The depth clear sits between the blocks and the primitives, so the primitives are tested against
 * an empty depth buffer. Translucent textured panels are only queued here and appear when the
 * caller ends the update.
 */
#include "demo/scene.h"

#include "demo/solid_scene.h"
#include "demo/textured_scene.h"

namespace demo {
namespace {

struct Block {
    uint16_t colour;  // 5-6-5
    int32_t x, y, width, height;
};

// A dark blue sky, a green field and three coloured panels.
constexpr Block kBlocks[] = {
    {0x0010, 0, 0, 640, 300},     {0x0300, 0, 300, 640, 180},   {0xF800, 60, 80, 140, 100},
    {0x07C0, 250, 120, 140, 100}, {0xFFE0, 440, 160, 140, 100}, {0xFFFF, 301, 351, 37, 29},
};

// The fill colour travels through the camera's background pixel, which is overwritten on each call
// and keeps the last block's colour afterwards.
void fill(DeviceRecord& record, CameraRecord& camera, const Block& block) {
    const int32_t rect[4] = {block.x, block.y, block.width, block.height};
    camera.backgroundPixel = block.colour;
    record.fillRectangle(&camera, rect);
}

}  // namespace

void drawScene(EngineInstance& engine, CameraRecord& camera) {
    DeviceRecord& record = engine.device;
    // Table order matters: later blocks cover earlier ones, so the sky and field come first.
    for (const Block& block : kBlocks) fill(record, camera, block);
    const int32_t all[4] = {0, 0, camera.width, camera.height};
    record.clearDepth(all);
    drawSolidScene(engine, camera);
    drawTexturedScene(engine, camera);
}

}  // namespace demo
