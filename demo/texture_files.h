// Where the demo's textures come from: the image files under demo/textures/courtyard/.
#pragma once

#include <string>

#include "device_record.h"
#include "host/scene_textures.h"

namespace demo {

// Fills the courtyard's textures from their files through the open device; false with a message
// naming the file when one cannot be used.
bool loadSceneTextures(DeviceRecord& device, host::SceneTextures& textures, std::string& error);

}  // namespace demo
