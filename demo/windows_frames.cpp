/*
 * Turns each BMP it finds into a 5-6-5 image, writes that out as a PNG and counts the pixels that
 * differ from the given frame. compareWindowsFrames runs the steps for one file at a time: to565
 * narrows the colours, differing compares the result. One flag gathers the outcome, and a later
 * good file cannot set it again once a bad one has cleared it.
 */
#include "demo/windows_frames.h"

#include <cstdio>
#include <filesystem>

#include "host/texture_file.h"

namespace demo {
namespace {

// A 24-bit image back to 5-6-5 (the Windows demo widened each component by bit replication).
bool to565(const host::ImageFile& file, host::Image565& image) {
    // Leaves the error text empty, so the caller prints its own message about the depth.
    if (file.bitsPerPixel != 24) return false;
    image.width = file.width;
    image.height = file.height;
    image.pixels.resize(size_t(file.width) * file.height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint8_t* p = &file.pixels[3 * i];
        // Bytes 255, 128, 8 become 31, 32, 1 and pack to 0xF800 | 0x0400 | 0x0001 = 0xFC01.
        image.pixels[i] = uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
    }
    return true;
}

// Pixels that differ once the ignored bit 5 (the lowest green bit) is set aside; -1 for another size.
int64_t differing(const host::Image565& a, const host::Image565& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int64_t n = 0;
    // Setting bit 5 on both sides hides it: 0x0400 and 0x0420 count as equal.
    for (size_t i = 0; i < a.pixels.size(); ++i) n += (a.pixels[i] | 0x20) != (b.pixels[i] | 0x20);
    return n;
}

}  // namespace

bool compareWindowsFrames(const std::string& dir, const host::Image565& frame) {
    bool ok = true, sawMode2 = false;
    for (int mode : {2, 3})
        for (const char* what : {"frame", "window"}) {
            const std::string name = "windows-mode" + std::to_string(mode) + "-" + what;
            const std::string bmp = dir + "/" + name + ".bmp";
            if (!std::filesystem::exists(bmp)) continue;
            host::ImageFile file;
            host::Image565 image;
            std::string error;
            if (!host::readBmpFile(bmp, file, error) || !to565(file, image)) {
                std::printf("windows: %s\n", error.empty() ? (bmp + ": not a 24-bit BMP").c_str() : error.c_str());
                ok = false;
                continue;
            }
            // Reached only after a successful read and conversion, so an unreadable mode 2 file
            // does not count as seen.
            sawMode2 = sawMode2 || mode == 2;
            const std::string png = dir + "/demo-" + name + ".png";
            host::writePng(png, image);
            const int64_t off = differing(image, frame);
            std::printf("windows: mode %d %s (%s): %s\n", mode, what, png.c_str(),
                        off == 0 ? "the same pixels as the Linux frame"
                        : off < 0 ? "another size than the Linux frame"
                                  : (std::to_string(off) + " pixels differ from the Linux frame").c_str());
            ok = ok && off == 0;
        }
    if (!sawMode2) std::printf("windows: no frame of mode 2 in %s\n", dir.c_str());
    return ok && sawMode2;
}

}  // namespace demo
