// Test pictures for the bitmap import, shared by the Linux tests and the Windows test program so
// that both hold real and simulated GDI to the same expectations: a picture model (raw pixels and
// colour table, in display orientation), DIB rows written from it, and the texels an import must
// give (plain copies, and a box filter in double precision for resampling with the bound its
// rounding allows).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace pictures {

// A picture in display orientation (row 0 at the top): raw pixel values as the bitmap stores
// them (indices, 5-5-5 at 16 bits, 0xRRGGBB at 24 and 32) and the colour table of indexed depths.
struct Picture {
    int32_t bits = 8;
    int32_t width = 0, height = 0;
    std::vector<plat::RgbQuad> table;
    std::vector<uint32_t> raw;

    uint32_t at(int32_t x, int32_t y) const { return raw[size_t(y) * width + x]; }
    // The colour GDI reports for a pixel at 24 bits: 0xRRGGBB.
    uint32_t rgb(int32_t x, int32_t y) const {
        const uint32_t v = at(x, y);
        if (bits <= 8) return uint32_t(table[v].red) << 16 | uint32_t(table[v].green) << 8 | table[v].blue;
        if (bits == 16) {
            auto widen = [](uint32_t c) { return (c << 3) | (c >> 2); };
            return widen(v >> 10 & 31) << 16 | widen(v >> 5 & 31) << 8 | widen(v & 31);
        }
        return v & 0xFFFFFF;
    }
    // Channel c (0 red, 1 green, 2 blue).
    double channel(int32_t x, int32_t y, int c) const { return double(rgb(x, y) >> (16 - 8 * c) & 255); }
};

inline Picture randomPicture(int32_t bits, int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    Picture p;
    p.bits = bits, p.width = width, p.height = height;
    if (bits <= 8)
        for (uint32_t i = 0; i < (1u << bits); ++i)
            p.table.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random()), 0});
    const uint32_t range = bits <= 8 ? (1u << bits) : bits == 16 ? 0x8000 : 0x1000000;
    for (int32_t i = 0; i < width * height; ++i) p.raw.push_back(random() % range);
    return p;
}

// Writes the picture into the memory of a DIB of its depth (rows padded to 4 bytes, 24-bit pixels
// blue, green, red), bottom row first unless top-down.
inline void writeDibRows(const Picture& p, uint8_t* bits, bool topDown) {
    const int32_t stride = (p.width * p.bits + 31) / 32 * 4;
    std::memset(bits, 0, size_t(stride) * p.height);
    for (int32_t y = 0; y < p.height; ++y) {
        uint8_t* row = bits + size_t(topDown ? y : p.height - 1 - y) * stride;
        for (int32_t x = 0; x < p.width; ++x) {
            const uint32_t v = p.at(x, y);
            switch (p.bits) {
            case 1: row[x >> 3] |= uint8_t((v & 1) << (7 - (x & 7))); break;
            case 4: row[x >> 1] |= uint8_t((v & 15) << ((x & 1) ? 0 : 4)); break;
            case 8: row[x] = uint8_t(v); break;
            case 16: row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8); break;
            case 24: row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v >> 8), row[3 * x + 2] = uint8_t(v >> 16); break;
            default: std::memcpy(row + 4 * x, &v, 4); break;
            }
        }
    }
}

// The picture as a BMP file of its depth, bottom-up, with its colour table.
inline std::vector<uint8_t> bmpFile(const Picture& p) {
    const uint32_t stride = uint32_t(p.width * p.bits + 31) / 32 * 4;
    const uint32_t offset = 14 + 40 + 4 * uint32_t(p.table.size());
    std::vector<uint8_t> b(offset + stride * uint32_t(p.height), 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, uint32_t(b.size()), 4), put(10, offset, 4);
    put(14, 40, 4), put(18, uint32_t(p.width), 4), put(22, uint32_t(p.height), 4), put(26, 1, 2);
    put(28, uint32_t(p.bits), 2), put(46, uint32_t(p.table.size()), 4);
    if (!p.table.empty()) std::memcpy(&b[54], p.table.data(), 4 * p.table.size());
    writeDibRows(p, &b[offset], false);
    return b;
}

// What a plain import holds: indices for indexed depths, red, green, blue for the others.
inline std::vector<uint8_t> copied(const Picture& p) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            if (p.bits <= 8) {
                out.push_back(uint8_t(p.at(x, y)));
            } else {
                const uint32_t c = p.rgb(x, y);
                out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
            }
        }
    return out;
}

// The area average of the picture over each of tw × th equal cells, channel by channel.
inline std::vector<double> boxFilter(const Picture& p, int32_t tw, int32_t th) {
    std::vector<double> out;
    const double cw = double(p.width) / tw, ch = double(p.height) / th;
    for (int32_t j = 0; j < th; ++j)
        for (int32_t i = 0; i < tw; ++i) {
            const double x0 = i * cw, x1 = (i + 1) * cw, y0 = j * ch, y1 = (j + 1) * ch;
            double sums[3] = {};
            for (int32_t y = int32_t(y0); y < p.height && y < y1; ++y)
                for (int32_t x = int32_t(x0); x < p.width && x < x1; ++x) {
                    const double area = (std::min(x1, x + 1.0) - std::max(x0, double(x))) *
                                        (std::min(y1, y + 1.0) - std::max(y0, double(y)));
                    for (int c = 0; c < 3; ++c) sums[c] += area * p.channel(x, y, c);
                }
            for (double s : sums) out.push_back(s / (cw * ch));
        }
    return out;
}

inline double largestDifference(const std::vector<uint8_t>& actual, const std::vector<double>& expected) {
    if (actual.size() != expected.size()) return 1e9;
    double largest = 0;
    for (size_t i = 0; i < actual.size(); ++i) largest = std::max(largest, std::abs(actual[i] - expected[i]));
    return largest;
}

// How far the resampler may stray from the box filter through the rounding of its shifts. The
// output is ((norm + 128) >> 8) × (row sum rounded to 8 fraction bits) >> 16, with norm the product
// of f1 = ((65536 × TW / W + 128) >> 8) and f2 = ((yInverse + 128) >> 8): each of the three 8-bit
// roundings (f1, f2 and norm itself, which is about f1 × f2 / 256) is off by at most half a unit,
// a relative error of 0.5 / f1 + 0.5 / f2 + 0.5 / (f1 × f2 / 256), up to 255 times that; the sums
// rounded to 8 fraction bits before each product and the truncating final shift add less than 1.5.
inline double roundingBound(int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight) {
    const double f1 = 65536.0 * targetWidth / width / 256, f2 = 65536.0 * targetHeight / height / 256;
    return 255 * (0.5 / f1 + 0.5 / f2 + 0.5 / (f1 * f2 / 256)) + 1.5;
}

// Bitmaps whose rows leave part of a byte or of a 4-byte scan line unused (1, 3, 7 and 13 pixels
// at every indexed depth and at 24 bits) and bitmaps wider than the texture, with the size they
// take when resampled (the small texture for widths below 64, stacked squares for whole ratios).
struct OddCase {
    int32_t bits, width, height, targetWidth, targetHeight;
};
inline constexpr OddCase kOddCases[] = {
    {1, 1, 1, 16, 16},     {1, 3, 5, 16, 16},     {1, 7, 3, 16, 16},       {1, 13, 26, 16, 32},
    {4, 1, 3, 16, 48},     {4, 3, 2, 16, 16},     {4, 7, 7, 16, 16},       {4, 13, 9, 16, 16},
    {8, 1, 2, 16, 32},     {8, 3, 3, 16, 16},     {8, 7, 5, 16, 16},       {24, 1, 1, 16, 16},
    {24, 3, 4, 16, 16},    {24, 5, 3, 16, 16},    {24, 7, 2, 16, 16},      {24, 13, 13, 16, 16},
    {1, 200, 5, 128, 128}, {4, 301, 7, 128, 128}, {24, 150, 300, 128, 256}, {8, 129, 1, 128, 128},
};

}  // namespace pictures
