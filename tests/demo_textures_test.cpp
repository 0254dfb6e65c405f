// The courtyard's texture files (demo/textures/courtyard/) hold the textures that
// host/scene_textures.cpp paints, texel for texel once through the device's raster conversion;
// scripts/update-golden (KX_UPDATE_GOLDEN=1) writes them anew from the painting code on purpose.
// A missing or wrong file is refused with a message that names it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/png/scene_texture_files.h"
#include "support/open_device_fixture.h"

namespace {

const std::string kDir = std::string(KX_SOURCE_DIR) + "/demo/textures/courtyard";

using DemoTextures = kxtest::OpenDeviceTest;

TEST_F(DemoTextures, FilesHoldThePaintedTextures) {
    openDibSection();
    const host::SceneTextures painted = host::makeSceneTextures();
    std::string error;
    if (const char* update = std::getenv("KX_UPDATE_GOLDEN"); update && std::strcmp(update, "1") == 0) {
        ASSERT_TRUE(host::writeSceneTextureFiles(painted, kDir, error)) << error;
        std::printf("wrote the courtyard's textures into %s\n", kDir.c_str());
    }
    host::SceneTextures loaded;
    ASSERT_TRUE(host::loadSceneTextureFiles(*record(), kDir, loaded, error)) << error;
    for (const host::SceneTextureSlot& slot : host::kSceneTextureSlots) {
        SCOPED_TRACE(slot.name);
        EXPECT_EQ((loaded.*slot.texture).size, slot.size);
        EXPECT_EQ((loaded.*slot.texture).texels, (painted.*slot.texture).texels);
    }
}

TEST_F(DemoTextures, AMissingOrWrongFileIsNamed) {
    openDibSection();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kx_demo_textures-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    host::SceneTextures textures;
    std::string error;
    EXPECT_FALSE(host::loadSceneTextureFiles(*record(), dir.string(), textures, error));
    EXPECT_NE(error.find((dir / "stone.png").string()), std::string::npos) << error;

    // Every file there, but the marble one 128 texels wide instead of 16, and the glass one not an image.
    ASSERT_TRUE(host::writeSceneTextureFiles(host::makeSceneTextures(), dir.string(), error)) << error;
    std::filesystem::copy_file(dir / "stone.png", dir / "marble.png", std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(host::loadSceneTextureFiles(*record(), dir.string(), textures, error));
    EXPECT_NE(error.find((dir / "marble.png").string()), std::string::npos) << error;
    std::filesystem::copy_file(dir / "mosaic.png", dir / "marble.png", std::filesystem::copy_options::overwrite_existing);
    std::ofstream(dir / "glass.png") << "not a picture";
    EXPECT_FALSE(host::loadSceneTextureFiles(*record(), dir.string(), textures, error));
    EXPECT_NE(error.find((dir / "glass.png").string()), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
