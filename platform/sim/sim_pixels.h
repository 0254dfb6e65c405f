// Pixel memory of the simulated machine: one description for bitmaps, DIB sections, window
// client areas, the screen and DirectDraw surfaces, with the conversions and copies between them.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace sim {

struct Pixmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bpp = 0;                        // 1, 4, 8, 16, 24 or 32
    uint32_t red = 0, green = 0, blue = 0;  // masks of 16- and 32-bit pixels
    std::vector<plat::RgbQuad> table;       // colours of indexed pixels
    uint8_t* bits = nullptr;                // first byte of the memory
    int32_t stride = 0;                     // bytes per row
    bool bottomUp = false;                  // the memory holds the bottom row first

    uint8_t* row(int32_t y) const { return bits + (bottomUp ? height - 1 - y : y) * stride; }
    bool contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Largest pixel memory the machine hands out for one object.
inline constexpr uint64_t MaxPixelBytes = 64u << 20;

// Sets width, height, format and stride (aligned to `alignBytes`) and sizes `memory` for it,
// zero-filled. False when the size is unreasonable.
bool allocatePixmap(Pixmap& pixmap, std::vector<uint8_t>& memory, int32_t width, int32_t height, int32_t bpp,
                    int32_t alignBytes);
void setMasks(Pixmap& pixmap, uint32_t red, uint32_t green, uint32_t blue);
void setDefaultMasks(Pixmap& pixmap);       // 5-5-5 for 16 bits, 8-8-8 for 32
std::vector<plat::RgbQuad> defaultTable(int32_t bpp);  // black/white, 16 VGA colours, 256 colours

uint32_t readRaw(const Pixmap& pixmap, int32_t x, int32_t y);
void writeRaw(Pixmap& pixmap, int32_t x, int32_t y, uint32_t raw);
// Colours are 0x00RRGGBB here (not the COLORREF order).
uint32_t rawToRgb(const Pixmap& pixmap, uint32_t raw);
uint32_t rgbToRaw(const Pixmap& pixmap, uint32_t rgb);
inline uint32_t readRgb(const Pixmap& p, int32_t x, int32_t y) { return rawToRgb(p, readRaw(p, x, y)); }
inline void writeRgb(Pixmap& p, int32_t x, int32_t y, uint32_t rgb) { writeRaw(p, x, y, rgbToRaw(p, rgb)); }
uint16_t rgbTo565(uint32_t rgb);
uint32_t nearestIndex(const std::vector<plat::RgbQuad>& table, uint32_t rgb);

// Copies a source rectangle onto a destination rectangle with nearest-neighbour scaling:
// destination column i (0 <= i < |width|) takes source column i * |sourceWidth| / |width|, and
// likewise for rows. Negative sizes mirror, as in StretchBlt: a negative width covers x + width
// .. x - 1 running from right to left. Pixels outside either pixmap or outside `clip` (a rectangle
// of the destination) are skipped. Formats are converted through 8-bit components.
void stretchCopy(Pixmap& destination, int32_t x, int32_t y, int32_t width, int32_t height, const Pixmap& source,
                 int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                 const plat::Rect& clip);
void fillRaw(Pixmap& pixmap, const plat::Rect& rect, uint32_t raw);

}  // namespace sim
