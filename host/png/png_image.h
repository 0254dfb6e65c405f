// 16-bit 5-6-5 frames to and from PNG files (Linux hosts: the demo, golden-image tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Image565 {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> pixels;  // row-major, top row first
};

// Writes the image as an 8-bit RGB PNG (each 5- or 6-bit component widened by bit replication).
bool writePng(const std::string& path, const Image565& image);
// Reads an 8-bit RGB PNG written by writePng back into 5-6-5 pixels.
bool readPng(const std::string& path, Image565& image);

}  // namespace host
