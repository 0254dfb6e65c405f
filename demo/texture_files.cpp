/*
 * Binds the host's texture loader to KX_DEMO_TEXTURES, passing its result and message straight
 * through.
 */
#include "demo/texture_files.h"

#include "host/png/scene_texture_files.h"

namespace demo {

bool loadSceneTextures(DeviceRecord& device, host::SceneTextures& textures, std::string& error) {
    return host::loadSceneTextureFiles(device, KX_DEMO_TEXTURES, textures, error);
}

}  // namespace demo
