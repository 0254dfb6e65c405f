// Textures from PNG or BMP files for Linux hosts (libpng): see host/texture_file.h.
#pragma once

#include <memory>
#include <string>

#include "host/texture_file.h"

namespace host {

// Reads a PNG file into 24-bit RGB (no alpha channel) or 32-bit RGBA pixels. False with a message
// naming the file when it cannot be read.
bool readPngFile(const std::string& path, ImageFile& image, std::string& error);
// A PNG or BMP file (told apart by their first bytes) converted through slot 52 of the open device
// into a textured material; null with a message naming the file on any failure.
std::unique_ptr<Material> loadTextureFile(DeviceRecord& device, const std::string& path, uint8_t renderMode,
                                          uint8_t opacity, std::string& error);

}  // namespace host
