#include "demo/texture_files.h"

namespace demo {

bool loadSceneTextures(host::SceneTextures& textures, std::string&) {
    textures = host::makeSceneTextures();
    return true;
}

}  // namespace demo
