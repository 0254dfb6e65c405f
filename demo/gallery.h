// The gallery: a contact sheet with one tile per rasterizer member (the 64 textured members, the
// 8 solid fillers, the point and line renderers), each tile the same small scene drawn by that
// member alone, its name printed under it.
#pragma once

#include <string>

#include "demo/device_session.h"
#include "host/scene_textures.h"

namespace demo {

bool writeGallery(DeviceSession& session, const host::SceneTextures& textures, const std::string& path,
                  std::string& error);

}  // namespace demo
