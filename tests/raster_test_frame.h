// A test frame for the renderers: a 16-bit frame and a DepthBuffer with guard words around them, a
// RowTable over the frame, a test LightTable, and a ReciprocalTable, LogTable and ExpTable built from
// their definitions, all installed into the raster globals the renderers read. Restores the
// globals when it goes away.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/depth_buffer.h"
#include "raster/raster_layer.h"
#include "raster/raster_state.h"
#include "tests/support/raster_globals.h"

namespace kxtest {

inline constexpr uint16_t kGuard = 0xA5A5;
inline constexpr int32_t kGuardWords = 64;

struct TestFrame {
    int32_t width, height;
    int32_t strideWords;     // frame stride in 16-bit words (≥ width)
    int32_t rowOffsetWords;  // where row 0 starts inside the first row slot (0..3: alignment cases)
    std::vector<uint16_t> frame;  // guard | rows | guard
    std::vector<uint16_t> depth;  // guard | rows | guard
    std::vector<uint8_t*> rowTable;
    RasterTables tables;

    TestFrame(int32_t w, int32_t h, uint16_t background = 0, int32_t rowOffset = 0, int32_t extraStrideWords = 4)
        : width(w), height(h), strideWords(w + extraStrideWords), rowOffsetWords(rowOffset) {
        frame.assign(size_t(kGuardWords) * 2 + size_t(strideWords) * h + rowOffset, kGuard);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) pixelRef(x, y) = background;
        depth.assign(size_t(kGuardWords) * 2 + size_t(w) * h, kGuard);
        for (int32_t i = 0; i < w * h; ++i) depth[kGuardWords + i] = 0;
        rowTable.resize(h);
        for (int32_t y = 0; y < h; ++y) rowTable[y] = reinterpret_cast<uint8_t*>(&pixelRef(0, y));

        install();
    }
    ~TestFrame() { kx::ResetRasterLayerState(); }
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;

    uint8_t* lightTable() { return tables.lightTable(); }

    void install() {
        installRasterGlobals(tables, {rowTable.data(), strideWords * 2, width, height, &depth[kGuardWords], width * 2});
    }

    uint16_t& pixelRef(int32_t x, int32_t y) {
        return frame[size_t(kGuardWords) + rowOffsetWords + size_t(y) * strideWords + x];
    }
    uint16_t pixel(int32_t x, int32_t y) { return pixelRef(x, y); }
    uint16_t& depthRef(int32_t x, int32_t y) { return depth[size_t(kGuardWords) + size_t(y) * width + x]; }
    uint16_t depthAt(int32_t x, int32_t y) { return depthRef(x, y); }

    void fill(uint16_t value) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) pixelRef(x, y) = value;
    }
    void fillDepth(uint16_t value) {
        for (int32_t i = 0; i < width * height; ++i) depth[kGuardWords + i] = value;
    }

    // Every word outside the frame's pixels (guards and the padding between rows) still holds kGuard,
    // and every word outside the DepthBuffer too.
    bool guardsIntact() const {
        for (size_t i = 0; i < frame.size(); ++i) {
            const int64_t inside = int64_t(i) - kGuardWords - rowOffsetWords;
            const bool pixelWord = inside >= 0 && inside < int64_t(strideWords) * height && inside % strideWords < width;
            if (!pixelWord && frame[i] != kGuard) return false;
        }
        for (int32_t i = 0; i < kGuardWords; ++i)
            if (depth[i] != kGuard || depth[depth.size() - 1 - i] != kGuard) return false;
        return true;
    }

    // Number of pixels that differ from `value`.
    int32_t countNot(uint16_t value) {
        int32_t n = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) n += pixel(x, y) != value;
        return n;
    }
};

// The lit pixel of a colour under a light triple with the test LightTable (levels 0..31).
inline uint16_t litPixel(uint16_t colour, int32_t red, int32_t green, int32_t blue) {
    return static_cast<uint16_t>((testLight(red, (colour >> 11) & 31) << 11) | (testLight(green, (colour >> 6) & 31) << 6) |
                                 testLight(blue, colour & 31));
}

}  // namespace kxtest
