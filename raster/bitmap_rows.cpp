#include "raster/bitmap_rows.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine_instance.h"
#include "entry/entry_state.h"
#include "entry/host_services.h"
#include "raster/resampler.h"

namespace kx {
namespace {

constexpr int64_t kLargestPixelBlock = 0x7FFFFFFF;

// Step 1: a raster without a depth takes 24 bits when resampling or for 24-bit rows, else 8,
// with the format that depth names. A raster with a depth must store pixels of that depth, 8-bit
// indices or 24-bit red, green, blue. False for any other.
bool settleFormat(RasterRecord& r, int32_t depth, uint32_t flags) {
    if (r.depth == 0) {
        r.depth = (flags & kRowResample) || depth == 24 ? 24 : 8;
        r.bitsPerPixel = 0;
    }
    if (r.depth != 8 && r.depth != 24) return false;
    if (r.bitsPerPixel == 0) {
        r.bitsPerPixel = r.depth;
        r.alphaMask = 0;
        if (r.depth == 24) {
            r.kind = RasterDirect;
            r.redMask = 0xFF0000, r.greenMask = 0x00FF00, r.blueMask = 0x0000FF;
        } else {
            r.kind = RasterPalettized;
            r.redMask = r.greenMask = r.blueMask = 0;
        }
    }
    return r.bitsPerPixel == r.depth;
}

// Index of pixel x in a packed row of 1-, 4- or 8-bit indices (most significant bits leftmost).
uint8_t indexAt(const uint8_t* row, int32_t depth, int32_t x) {
    switch (depth) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: return row[x];
    }
}

// Step 2, in place: right to left, so no index is overwritten before it is read.
bool expandRow(uint8_t* row, int32_t width, int32_t depth, const RasterRecord& r, uint32_t flags) {
    if (r.depth == 24) {
        if (depth == 24) {
            if (flags & kRowSwapRedBlue)
                for (int32_t x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
            return true;
        }
        if (!r.palette) return false;
        for (int32_t x = width - 1; x >= 0; --x) {
            const uint8_t* entry = r.palette + 3 * indexAt(row, depth, x);
            row[3 * x] = entry[0], row[3 * x + 1] = entry[1], row[3 * x + 2] = entry[2];
        }
        return true;
    }
    if (depth == 24) return false;  // 24-bit rows have no index for an 8-bit raster
    if (depth != 8)
        for (int32_t x = width - 1; x >= 0; --x) row[x] = indexAt(row, depth, x);
    return true;
}

// Step 3 without resampling: width × height zeroed pixels at the raster's depth.
bool allocateForCopy(RasterRecord& r, int32_t width, int32_t height) {
    const int64_t stride = (int64_t(width) * (r.depth / 8) + 3) & ~int64_t(3);
    if (stride * height > kLargestPixelBlock) return false;
    void* pixels = hostAllocateZeroed(uint32_t(height), uint32_t(stride));
    if (!pixels) return false;
    r.pixels = static_cast<uint8_t*>(pixels);
    r.width = width;
    r.height = height;
    r.stride = int32_t(stride);
    return true;
}

// Step 4: the row to raster row s, or height - 1 - s for bottom-up rows.
bool copyRow(const uint8_t* row, int32_t width, int32_t height, int32_t s, RasterRecord& r, uint32_t flags) {
    const int32_t target = (flags & kRowsBottomUp) ? height - 1 - s : s;
    const int64_t bytes = int64_t(width) * (r.depth / 8);
    if (r.width < width || target >= r.height || std::abs(int64_t(r.stride)) < bytes) return false;
    std::memcpy(r.pixels + int64_t(target) * r.stride, row, size_t(bytes));
    return true;
}

}  // namespace

int32_t convertBitmapRow(uint8_t* row, int32_t width, int32_t height, int32_t depth, int32_t s,
                         RasterRecord* raster, uint32_t flags) {
    if (!row || !raster || !engine || width <= 0 || height <= 0 || s < 0 || s >= height ||
        (depth != 1 && depth != 4 && depth != 8 && depth != 24))
        return 0;
    RasterRecord& r = *raster;
    // Resampling reads three bytes per pixel: a raster preset to 8 bits would have it read past
    // the row, which holds one.
    if ((flags & kRowResample) && r.depth != 0 && r.depth != 24) return 0;
    if (!settleFormat(r, depth, flags)) return 0;
    if (!expandRow(row, width, depth, r, flags)) return 0;

    if (flags & kRowResample) {
        if ((!r.pixels || s == 0) && !startResampling(engine->device, width, height, raster)) return 0;
        if (!resampleRow(row, width, height, s, raster, flags)) return 0;
    } else {
        if (!r.pixels && !allocateForCopy(r, width, height)) return 0;
        if (!copyRow(row, width, height, s, r, flags)) return 0;
    }
    r.flags |= RasterWritten;
    return 1;
}

}  // namespace kx
