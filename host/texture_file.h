// Textures from image files, as an engine host makes them: the file is decoded into a host image
// raster (8-bit palettized, 24-bit RGB or 32-bit RGBA) and the device's own convert raster entry
// (slot 52) turns it into 16-bit texels. Pixels with alpha 0 become the clear texel 0; every other
// pixel stays visible, black included.
//
//   std::string error;
//   auto brick = host::loadTextureFile(engine.device, "demo/textures/brick.bmp", renderMode, 255, error);
//   if (!brick) std::fprintf(stderr, "%s\n", error.c_str());   // names the file and what is wrong
//
// BMP files (1, 4, 8, 24 or 32 bits, uncompressed, either row order) are read everywhere; PNG files
// through libpng on Linux only: loadTextureFile there is in host/png/png_texture.h (kxpng), here
// loadBmpTexture. The device must be open: slot 52 is installed at open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine_instance.h"
#include "host/engine_host.h"

namespace host {

// A decoded image, top row first, rows packed without padding.
struct ImageFile {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;      // 8: palette indices; 24: red, green, blue; 32: red, green, blue, alpha
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;  // 8 bits: 256 entries of red, green, blue
};

// What a reader accepts: any size it can decode (up to 16384 pixels a side), or only the device's
// texture sizes, told from the file's header before any pixel memory is asked for.
enum class ImageSizes { Any, Texture };

// Reads a BMP file. False with a message naming the file when it cannot be read or is not a BMP
// this reader knows. Never throws: a lack of memory is a message too.
bool readBmpFile(const std::string& path, ImageFile& image, std::string& error, ImageSizes sizes = ImageSizes::Any);
// Decodes BMP bytes; `name` is used in the message.
bool decodeBmp(const std::vector<uint8_t>& bytes, const std::string& name, ImageFile& image, std::string& error,
               ImageSizes sizes = ImageSizes::Any);

// Reads a whole image file of at most 64 MiB; a missing file, a directory and a larger file are
// refused from what the file system says, before anything is read.
bool readImageFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// True for the device's texture sizes, 128 x 128 and 16 x 16; else false with the message.
bool isTextureSize(int64_t width, int64_t height, const std::string& name, std::string& error);

// Converts the image through slot 52 of the open device into a textured material. The image must
// be 128 × 128 or 16 × 16 texels (the device's texture sizes). Null with a message naming `name`
// when it is not, or when the conversion fails.
std::unique_ptr<Material> makeTextureFromImage(DeviceRecord& device, const ImageFile& image, const std::string& name,
                                               uint8_t renderMode, uint8_t opacity, std::string& error);

// readBmpFile, then makeTextureFromImage.
std::unique_ptr<Material> loadBmpTexture(DeviceRecord& device, const std::string& path, uint8_t renderMode,
                                         uint8_t opacity, std::string& error);

}  // namespace host
