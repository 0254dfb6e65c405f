/*
 * Decodes a PNG held whole in memory into 8-bit RGB or RGBA pixels, and turns a PNG or BMP file
 * into a device material. Both public functions read the file first and share one PNG decoder,
 * which checks for a texture size only when loading a texture. The same error string is passed
 * down through the steps, and the first one that fails ends the work.
 */
#include "host/png/png_texture.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace host {
namespace {

bool fail(std::string& error, const std::string& path, const std::string& what) {
    error = path + ": " + what;
    return false;
}

// libpng's own words, with what they mean for a file read whole from memory.
std::string libpngReason(const png_image& png) {
    const std::string message = png.message;
    if (message.find("Read Error") != std::string::npos || message.find("beyond end") != std::string::npos)
        return "is cut short (libpng: " + message + ")";
    return "cannot be decoded (libpng: " + message + ")";
}

bool decodePng(const std::vector<uint8_t>& bytes, const std::string& path, ImageFile& image, std::string& error,
               ImageSizes sizes) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return fail(error, path, bytes.empty() ? "is empty" : "is not a PNG file (no PNG signature)");
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // When this call fails libpng has released its own state, so only the later exits need
    // png_image_free.
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return fail(error, path, libpngReason(png));
    // The upper limit also keeps the byte count within 32 bits: 16384 x 16384 x 4 is
    // 1,073,741,824.
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
        png_image_free(&png);
        return fail(error, path, "has an impossible size");
    }
    if (sizes == ImageSizes::Texture && !isTextureSize(png.width, png.height, path, error)) {
        png_image_free(&png);
        return false;
    }
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Makes libpng expand grey and palette images to plain channels. It must come before
    // PNG_IMAGE_SIZE, which counts bytes from the format.
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    try {
        image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    } catch (const std::bad_alloc&) {
        png_image_free(&png);
        image.pixels.clear();
        return fail(error, path,
                    "has no memory for its " + std::to_string(png.width) + " x " + std::to_string(png.height) + " pixels");
    }
    image.width = int32_t(png.width);
    image.height = int32_t(png.height);
    image.bitsPerPixel = alpha ? 32 : 24;
    image.palette.clear();
    // A stride of 0 means tightly packed rows, top row first. On failure the image already has its
    // new size, so its content counts only when true is returned.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        fail(error, path, libpngReason(png));
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace

bool readPngFile(const std::string& path, ImageFile& image, std::string& error) {
    std::vector<uint8_t> bytes;
    return readImageFile(path, bytes, error) && decodePng(bytes, path, image, error, ImageSizes::Any);
}

std::unique_ptr<Material> loadTextureFile(DeviceRecord& device, const std::string& path, uint8_t renderMode,
                                          uint8_t opacity, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readImageFile(path, bytes, error)) return nullptr;
    ImageFile image;
    // The leading bytes decide the type, not the file name; the length tests keep short files from
    // being read past their end.
    const bool png = bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
    const bool bmp = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    if (bytes.empty()) {
        fail(error, path, "is empty");
        return nullptr;
    }
    if (!png && !bmp) {
        fail(error, path, "is neither a PNG nor a BMP file");
        return nullptr;
    }
    if (!(png ? decodePng(bytes, path, image, error, ImageSizes::Texture)
              : decodeBmp(bytes, path, image, error, ImageSizes::Texture)))
        return nullptr;
    return makeTextureFromImage(device, image, path, renderMode, opacity, error);
}

}  // namespace host
