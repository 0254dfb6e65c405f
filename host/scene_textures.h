// The textures of the courtyard scene: 128 x 128 and 16 x 16 arrays of 5-6-5 texels (0 is
// transparent). makeSceneTextures paints them in code; a host that loads image files fills the
// same record from them (the demo does).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Texture {
    int32_t size = 0;               // 128 or 16
    std::vector<uint16_t> texels;   // size x size, row-major
};

struct SceneTextures {
    Texture stone;    // floor flagstones, 128
    Texture brick;    // walls, 128
    Texture crate;    // wooden crates, 128
    Texture water;    // the fountain's water, 128
    Texture marble;   // pillars, 16
    Texture mosaic;   // the fountain's basin, 16
    Texture glass;    // a stained-glass screen with clear panes (transparent texels), 16
};

// The texture names in the order of the record, with their sizes, for loaders that fill it.
struct SceneTextureSlot {
    const char* name;
    int32_t size;
    Texture SceneTextures::*texture;
};
inline constexpr SceneTextureSlot kSceneTextureSlots[] = {
    {"stone", 128, &SceneTextures::stone},   {"brick", 128, &SceneTextures::brick},
    {"crate", 128, &SceneTextures::crate},   {"water", 128, &SceneTextures::water},
    {"marble", 16, &SceneTextures::marble},  {"mosaic", 16, &SceneTextures::mosaic},
    {"glass", 16, &SceneTextures::glass},
};

SceneTextures makeSceneTextures();

}  // namespace host
