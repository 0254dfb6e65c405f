/*
 * Converts 5-6-5 frames to 8-bit RGB PNG files and back through libpng's row interface, one row
 * buffer at a time. Both directions run the same course: open the file, create the two libpng
 * structures, set the error return point, transfer the rows from the top, then release everything
 * at one common exit.
 */
#include "host/png/png_image.h"

#include <png.h>

#include <cstdio>

namespace host {
namespace {

// Copying the top bits into the low ones makes full scale reach 255: 31 gives 248 + 7, and 16
// gives 128 + 4 = 132. Shifting right by 3 gets the 5-bit value back, so a written frame reads
// back unchanged.
uint8_t widen5(uint32_t c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); }
uint8_t widen6(uint32_t c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); }

}  // namespace

bool writePng(const std::string& path, const Image565& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(size_t(image.width) * 3);
    bool ok = png && info;
    // libpng reports an error by jumping back here with a nonzero value. That clears ok, skips the
    // block below and still reaches the cleanup, so the structures and the file are released on
    // failure too.
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                const uint16_t p = image.pixels[size_t(y) * image.width + x];
                row[3 * x + 0] = widen5(p >> 11);
                row[3 * x + 1] = widen6((p >> 5) & 63);
                row[3 * x + 2] = widen5(p & 31);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

bool readPng(const std::string& path, Image565& image) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    std::vector<uint8_t> row;
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    if (ok) {
        png_init_io(png, file);
        png_read_info(png, info);
        // Other layouts, RGBA or palette for instance, are refused before the caller's image is
        // touched.
        if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB) {
            ok = false;
        } else {
            image.width = static_cast<int32_t>(png_get_image_width(png, info));
            image.height = static_cast<int32_t>(png_get_image_height(png, info));
            image.pixels.assign(size_t(image.width) * image.height, 0);
            row.resize(size_t(image.width) * 3);
            for (int32_t y = 0; y < image.height; ++y) {
                png_read_row(png, row.data(), nullptr);
                for (int32_t x = 0; x < image.width; ++x)
                    image.pixels[size_t(y) * image.width + x] =
                        static_cast<uint16_t>(((row[3 * x] >> 3) << 11) | ((row[3 * x + 1] >> 2) << 5) |
                                              (row[3 * x + 2] >> 3));
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

}  // namespace host
