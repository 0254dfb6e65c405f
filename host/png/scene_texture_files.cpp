/*
 * Moves the scene's textures between memory and a directory of PNG files, driven by one slot table
 * that gives each texture's file name, edge length and place in the record. Loading goes through
 * the device's conversion, while writing expands the texels directly. Both stop at the first
 * failure, so slots already handled keep their new contents.
 */
#include "host/png/scene_texture_files.h"

#include <png.h>

#include <vector>

#include "host/png/png_texture.h"

namespace host {
namespace {

uint8_t widen5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }
uint8_t widen6(uint32_t c) { return uint8_t((c << 2) | (c >> 4)); }

}  // namespace

bool loadSceneTextureFiles(DeviceRecord& device, const std::string& dir, SceneTextures& textures, std::string& error) {
    for (const SceneTextureSlot& slot : kSceneTextureSlots) {
        const std::string path = dir + "/" + slot.name + ".png";
        std::unique_ptr<Material> material = loadTextureFile(device, path, 0, 255, error);
        if (!material) return false;
        // Compares the number of texels: a slot of size 128 needs 16384.
        if (material->texels.size() != size_t(slot.size) * slot.size) {
            error = path + ": is not " + std::to_string(slot.size) + " x " + std::to_string(slot.size) + " texels";
            return false;
        }
        Texture& t = textures.*slot.texture;
        t.size = slot.size;
        // Only the texels are kept; the rest of the material is freed at the end of this pass.
        t.texels = std::move(material->texels);
    }
    return true;
}

bool writeSceneTextureFiles(const SceneTextures& textures, const std::string& dir, std::string& error) {
    for (const SceneTextureSlot& slot : kSceneTextureSlots) {
        const Texture& t = textures.*slot.texture;
        const std::string path = dir + "/" + slot.name + ".png";
        std::vector<uint8_t> rgba(t.texels.size() * 4);
        for (size_t i = 0; i < t.texels.size(); ++i) {
            const uint16_t p = t.texels[i];
            rgba[4 * i + 0] = widen5(p >> 11);
            rgba[4 * i + 1] = widen6((p >> 5) & 63);
            rgba[4 * i + 2] = widen5(p & 31);
            // Texel 0 is the transparent one, so it alone gets alpha 0.
            rgba[4 * i + 3] = p ? 255 : 0;
        }
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = uint32_t(t.size);
        png.height = uint32_t(t.size);
        png.format = PNG_FORMAT_RGBA;
        if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr)) {
            error = path + ": cannot be written (" + png.message + ")";
            return false;
        }
    }
    return true;
}

}  // namespace host
