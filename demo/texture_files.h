// Where the demo's textures come from.
#pragma once

#include <string>

#include "host/scene_textures.h"

namespace demo {

// Fills the courtyard's textures; false with a message naming the file when one cannot be used.
bool loadSceneTextures(host::SceneTextures& textures, std::string& error);

}  // namespace demo
