// The courtyard's textures from image files (demo/textures/courtyard/NAME.png), loaded as an
// engine host loads them: each file through the device's raster conversion (host/png/png_texture.h).
#pragma once

#include <string>

#include "device_record.h"
#include "host/scene_textures.h"

namespace host {

// Fills every texture of the record from DIR/NAME.png. The device must be open. False with a
// message naming the file when one is missing, unreadable or of the wrong size.
bool loadSceneTextureFiles(DeviceRecord& device, const std::string& dir, SceneTextures& textures, std::string& error);

// Writes the textures as DIR/NAME.png (RGBA, alpha 0 where the texel is clear); false with a
// message naming the file that could not be written.
bool writeSceneTextureFiles(const SceneTextures& textures, const std::string& dir, std::string& error);

}  // namespace host
