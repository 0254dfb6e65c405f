/*
 * Loads a PNG or BMP file as a textured material. The first bytes choose the reader, the reader
 * fills a plain image, and the device then converts that image; the first step to fail leaves its
 * message in error.
 */
#include "host/png/png_texture.h"

#include <png.h>

#include <cstdio>

namespace host {

bool readPngFile(const std::string& path, ImageFile& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = path + ": is not a PNG file this host reads (" + png.message + ")";
        return false;
    }
    // Checked before the pixel buffer is allocated. At the limit, four bytes per pixel come to 1
    // GiB, which still fits in 32 bits.
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
        png_image_free(&png);
        error = path + ": has an impossible size";
        return false;
    }
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Must be set before PNG_IMAGE_SIZE, which works out the bytes from it: 128 x 128 texels need
    // 49152 as RGB and 65536 as RGBA.
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    image.width = int32_t(png.width);
    image.height = int32_t(png.height);
    image.bitsPerPixel = alpha ? 32 : 24;
    image.palette.clear();
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        error = path + ": cannot be decoded (" + png.message + ")";
        png_image_free(&png);
        return false;
    }
    return true;
}

std::unique_ptr<Material> loadTextureFile(DeviceRecord& device, const std::string& path, uint8_t renderMode,
                                          uint8_t opacity, std::string& error) {
    unsigned char signature[8] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot be opened";
        return nullptr;
    }
    const size_t n = std::fread(signature, 1, sizeof signature, file);
    std::fclose(file);
    ImageFile image;
    // A file shorter than eight bytes cannot match and goes to the BMP reader.
    const bool png = n == sizeof signature && png_sig_cmp(signature, 0, sizeof signature) == 0;
    if (!(png ? readPngFile(path, image, error) : readBmpFile(path, image, error))) return nullptr;
    return makeTextureFromImage(device, image, path, renderMode, opacity, error);
}

}  // namespace host
