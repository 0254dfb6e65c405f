#include "raster/resampler.h"

#include <algorithm>
#include <cstdlib>

#include "entry/host_services.h"
#include "raster/bitmap_rows.h"

namespace kx {
namespace {

constexpr int64_t kOne = 65536;        // 1.0 in 16.16
constexpr int32_t kLargestTarget = 8192;

// (value + 128) >> 8: a 16.16 quantity rounded to 8 fraction bits, as the products below take it.
constexpr int64_t round8(int64_t value) { return (value + 128) >> 8; }

// The six arrays inside the accumulator block.
int64_t* rowSums(int channel) { return resampler.accumulators + int64_t(channel) * resampler.capacity; }
int64_t* columnSums(int channel) { return resampler.accumulators + int64_t(3 + channel) * resampler.capacity; }

bool growAccumulators(int32_t columns) {
    if (columns <= resampler.capacity) return true;
    void* grown = hostReallocate(resampler.accumulators, uint32_t(6 * sizeof(int64_t) * uint32_t(columns)));
    if (!grown) return false;  // the old block stays, with its old capacity
    resampler.accumulators = static_cast<int64_t*>(grown);
    resampler.capacity = columns;
    return true;
}

// Column pass: for each target column j, the source interval [j × xStep, (j + 1) × xStep) adds
// every pixel it touches weighted by how much of the pixel it covers (65536 for a whole pixel).
void columnPass(const uint8_t* row, int32_t width) {
    const int32_t columns = resampler.targetWidth;
    for (int c = 0; c < 3; ++c) std::fill_n(columnSums(c), columns, int64_t(0));
    for (int32_t j = 0; j < columns; ++j) {
        const int64_t begin = j * resampler.xStep, end = (j + 1) * resampler.xStep;
        const int64_t last = std::min<int64_t>((end - 1) >> 16, width - 1);
        for (int64_t p = begin >> 16; p <= last; ++p) {
            const int64_t coverage = std::min(end, (p + 1) * kOne) - std::max(begin, p * kOne);
            for (int c = 0; c < 3; ++c) columnSums(c)[j] += row[3 * p + c] * coverage;
        }
    }
}

// Row sums := (column sums) × weight, the weight in 16.16 (0 clears them).
void setRowSums(int64_t weight) {
    for (int c = 0; c < 3; ++c)
        for (int32_t j = 0; j < resampler.targetWidth; ++j)
            rowSums(c)[j] = weight ? round8(columnSums(c)[j]) * round8(weight) : 0;
}

// Writes the row sums as target row `nextRow` and advances. False when the raster has no such row.
bool emitRow(RasterRecord* raster, uint32_t flags) {
    const int32_t i = resampler.nextRow;
    if (i >= raster->height) return false;
    uint8_t* out = raster->pixels + int64_t((flags & kRowsBottomUp) ? raster->height - 1 - i : i) * raster->stride;
    const int64_t scale = round8(resampler.norm);
    for (int32_t j = 0; j < resampler.targetWidth; ++j)
        for (int c = 0; c < 3; ++c) {
            const int64_t value = (scale * round8(rowSums(c)[j])) >> 16;
            out[3 * j + c] = uint8_t(std::clamp<int64_t>(value, 0, 255));
        }
    ++resampler.nextRow;
    return true;
}

}  // namespace

int32_t startResampling(const DeviceRecord& device, int32_t width, int32_t height, RasterRecord* raster) {
    resampler.active = false;
    if (width <= 0 || height <= 0) return 0;
    const bool small = device.smallTextureWidth != 0 && int64_t(width) * 2 < int64_t(device.textureWidth);
    const int64_t tw = small ? device.smallTextureWidth : device.textureWidth;
    const int64_t th = small ? device.smallTextureHeight : device.textureHeight;
    if (tw <= 0 || th <= 0 || tw > kLargestTarget || th > kLargestTarget) return 0;

    const int64_t ratio = int64_t(height) * kOne / width;
    int64_t targetHeight, yStep, yInverse;
    if (ratio % kOne == 0 && ratio / kOne > 1) {  // stacked squares
        const int64_t k = ratio / kOne;
        targetHeight = tw * k;
        yStep = int64_t(height) * kOne / (th * k);
        yInverse = th * ratio / height;
    } else {
        targetHeight = th;
        yStep = int64_t(height) * kOne / th;
        yInverse = th * kOne / height;
    }
    const int64_t xStep = int64_t(width) * kOne / tw;
    if (targetHeight > kLargestTarget || xStep <= 0 || yStep <= 0 || yInverse <= 0) return 0;

    const int64_t stride = bitmapRowBytes(tw);
    if (!raster->pixels) {
        void* pixels = hostAllocateZeroed(uint32_t(targetHeight), uint32_t(stride));
        if (!pixels) return 0;
        raster->pixels = static_cast<uint8_t*>(pixels);
        raster->width = int32_t(tw);
        raster->height = int32_t(targetHeight);
        raster->stride = int32_t(stride);
    } else if (raster->bitsPerPixel != 24 || raster->width < tw || raster->height < targetHeight ||
               std::abs(int64_t(raster->stride)) < 3 * tw) {
        return 0;  // pixels the host made for another size or format
    }
    if (!growAccumulators(int32_t(std::max<int64_t>(tw, device.textureWidth)))) return 0;

    resampler.sourceWidth = width;
    resampler.sourceHeight = height;
    resampler.targetWidth = int32_t(tw);
    resampler.targetHeight = int32_t(targetHeight);
    resampler.xStep = xStep;
    resampler.yStep = yStep;
    resampler.yInverse = yInverse;
    resampler.norm = round8(kOne * tw / width) * round8(yInverse);
    resampler.yFill = 0;
    resampler.nextRow = 0;
    for (int c = 0; c < 3; ++c) std::fill_n(rowSums(c), tw, int64_t(0));
    resampler.active = true;
    return 1;
}

int32_t resampleRow(const uint8_t* row, int32_t width, int32_t height, int32_t s, RasterRecord* raster,
                    uint32_t flags) {
    ResamplerState& r = resampler;
    if (!r.active || width != r.sourceWidth || height != r.sourceHeight || !raster->pixels ||
        raster->width < r.targetWidth)
        return 0;
    columnPass(row, width);

    // Row pass: a source row that ends inside the current target row adds to it whole; one that
    // reaches its end finishes it with the covered part, fills any target rows it spans, and
    // starts the next one with what is left over.
    bool ok = true;
    if (r.yFill + r.yInverse < kOne) {
        for (int c = 0; c < 3; ++c)
            for (int32_t j = 0; j < r.targetWidth; ++j) rowSums(c)[j] += columnSums(c)[j];
        r.yFill += r.yInverse;
    } else {
        const int64_t rest = kOne - r.yFill;
        const int64_t w = round8(r.yStep) * round8(rest);
        if (w != 0)
            for (int c = 0; c < 3; ++c)
                for (int32_t j = 0; j < r.targetWidth; ++j) rowSums(c)[j] += round8(columnSums(c)[j]) * round8(w);
        ok = emitRow(raster, flags);
        int64_t left = r.yInverse - rest;
        while (ok && left >= kOne) {
            setRowSums(r.yStep);
            ok = emitRow(raster, flags);
            left -= kOne;
        }
        setRowSums(round8(left) * round8(r.yStep));
        r.yFill = left;
    }
    if (ok && s == height - 1) {
        if (r.nextRow < raster->height) ok = emitRow(raster, flags);
        r.active = false;
    }
    if (!ok) r.active = false;
    return ok ? 1 : 0;
}

void releaseResampler() {
    hostRelease(resampler.accumulators);
    resampler = ResamplerState{};
}

}  // namespace kx
