// The bitmap import at its limits: the resampled texels compared exactly with the resampling rule
// (a model in this file, written from the rule, not from the device's code), a raster one row
// shorter than the bitmap, and the largest bitmap side the answer can carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "display/bitmap_import.h"
#include "raster/bitmap_rows.h"
#include "raster/raster_pixels.h"
#include "raster_record.h"
#include "support/open_device_fixture.h"

namespace {

// The resampling rule for 24-bit rows, step by step: target size and steps, a column pass per
// source row, the row pass with its fill, the last row emitted once more when short.
struct ResampleModel {
    int64_t W, H, TW, TH, height, xStep, yStep, yInverse, norm, yFill = 0, next = 0;
    std::vector<int64_t> rowSums, columnSums;  // 3 × TW each, channel-major
    std::vector<uint8_t> out;                  // height rows of 3 × TW bytes, top row first
    bool overflow = false;

    static int64_t r8(int64_t v) { return (v + 128) >> 8; }

    ResampleModel(int64_t w, int64_t h, int64_t textureWidth, int64_t textureHeight, int64_t smallWidth,
                  int64_t smallHeight)
        : W(w), H(h) {
        const bool small = smallWidth != 0 && 2 * w < textureWidth;  // W less than half the texture width
        TW = small ? smallWidth : textureWidth;
        TH = small ? smallHeight : textureHeight;
        const int64_t ratio = (H * 65536) / W;
        if (ratio % 65536 == 0 && ratio / 65536 > 1) {
            const int64_t k = ratio / 65536;
            height = TW * k;
            yStep = (H * 65536) / (TH * k);
            yInverse = (TH * ratio) / H;
        } else {
            height = TH;
            yStep = (H * 65536) / TH;
            yInverse = (TH * 65536) / H;
        }
        xStep = (W * 65536) / TW;
        norm = r8(65536 * TW / W) * r8(yInverse);
        rowSums.assign(3 * TW, 0);
        columnSums.assign(3 * TW, 0);
        out.assign(size_t(height * 3 * TW), 0);
    }
    void emit() {
        if (next >= height) {
            overflow = true;
            return;
        }
        for (int64_t j = 0; j < TW; ++j)
            for (int c = 0; c < 3; ++c)
                out[size_t(next * 3 * TW + 3 * j + c)] =
                    uint8_t(std::min<int64_t>(255, (r8(norm) * r8(rowSums[c * TW + j])) >> 16));
        ++next;
    }
    void row(const uint8_t* pixels, int64_t s) {
        std::fill(columnSums.begin(), columnSums.end(), 0);
        for (int64_t j = 0; j < TW; ++j) {
            const int64_t begin = j * xStep, end = (j + 1) * xStep;
            for (int64_t p = 0; p < W; ++p) {
                const int64_t covered = std::min(end, (p + 1) * 65536) - std::max(begin, p * 65536);
                if (covered > 0)
                    for (int c = 0; c < 3; ++c) columnSums[c * TW + j] += pixels[3 * p + c] * covered;
            }
        }
        if (yFill + yInverse < 65536) {
            for (size_t i = 0; i < rowSums.size(); ++i) rowSums[i] += columnSums[i];
            yFill += yInverse;
        } else {
            const int64_t rest = 65536 - yFill;
            const int64_t w = r8(yStep) * r8(rest);
            if (w != 0)
                for (size_t i = 0; i < rowSums.size(); ++i) rowSums[i] += r8(columnSums[i]) * r8(w);
            emit();
            int64_t left = yInverse - rest;
            while (left >= 65536) {
                for (size_t i = 0; i < rowSums.size(); ++i) rowSums[i] = r8(columnSums[i]) * r8(yStep);
                emit();
                left -= 65536;
            }
            const int64_t w2 = r8(left) * r8(yStep);
            for (size_t i = 0; i < rowSums.size(); ++i) rowSums[i] = w2 == 0 ? 0 : r8(columnSums[i]) * r8(w2);
            yFill = left;
        }
        if (s == H - 1 && next < height) emit();
    }
};

class ImportLimits : public kxtest::OpenDeviceTest {
protected:
    void SetUp() override {
        OpenDeviceTest::SetUp();
        openDibSection();
    }
};

TEST_F(ImportLimits, ResampledTexelsFollowTheRuleExactly) {
    struct Size {
        int32_t width, height;
    };
    // Tall and wide, small-texture and texture targets, whole ratios (stacked squares) and not.
    const Size sizes[] = {{22, 910}, {910, 22}, {63, 17}, {64, 256}, {130, 97}, {127, 129}, {17, 1000}, {200, 400},
                          {1, 1}, {3, 2000}};
    std::mt19937 rng(5);
    const DeviceRecord& d = *record();
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        ResampleModel model(size.width, size.height, d.textureWidth, d.textureHeight, d.smallTextureWidth,
                            d.smallTextureHeight);
        RasterRecord raster{};
        std::vector<uint8_t> row(size_t(kx::bitmapRowBytes(size.width)));
        for (int32_t s = 0; s < size.height; ++s) {
            std::vector<uint8_t> source(3 * size_t(size.width));
            for (auto& b : source) b = (rng() & 3) == 0 ? (rng() & 1 ? 255 : 0) : uint8_t(rng());
            std::memcpy(row.data(), source.data(), source.size());
            model.row(source.data(), s);
            ASSERT_EQ(kx::convertBitmapRow(row.data(), size.width, size.height, 24, s, &raster, kx::kRowResample), 1)
                << "row " << s;
        }
        ASSERT_FALSE(model.overflow);
        ASSERT_EQ(raster.width, model.TW);
        ASSERT_EQ(raster.height, model.height);
        for (int64_t y = 0; y < model.height; ++y)
            for (int64_t x = 0; x < 3 * model.TW; ++x)
                ASSERT_EQ(raster.pixels[y * raster.stride + x], model.out[size_t(y * 3 * model.TW + x)])
                    << "row " << y << " byte " << x;
        kx::FreeRasterPixels(&raster);
    }
}

// A raster the host made one row shorter than the bitmap: the row that does not fit answers 0 and
// nothing is written past the raster (its pixels are a block of exactly its size).
TEST_F(ImportLimits, ARasterOneRowShortTakesNoRowPastItsEnd) {
    for (uint32_t flags : {0u, uint32_t(kx::kRowsBottomUp)}) {
        SCOPED_TRACE(flags);
        const int32_t width = 8, height = 6;
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(width) * (height - 1)]);
        std::memset(pixels.get(), 0xEE, size_t(width) * (height - 1));
        RasterRecord r{};
        r.kind = RasterPalettized;
        r.depth = r.bitsPerPixel = 8;
        r.width = width, r.height = height - 1, r.stride = width;
        r.pixels = pixels.get();
        std::vector<uint8_t> row(size_t(kx::bitmapRowBytes(width)), 0x11);
        int32_t taken = 0;
        for (int32_t s = 0; s < height; ++s) taken += kx::convertBitmapRow(row.data(), width, height, 8, s, &r, flags);
        EXPECT_EQ(taken, height - 1) << "the row that lands below the raster is refused";
        const int32_t refused = flags ? 0 : height - 1;
        EXPECT_EQ(kx::convertBitmapRow(row.data(), width, height, 8, refused, &r, flags), 0);
    }
}

// 65535 pixels is the largest side the answer (width << 16 | height) can carry: accepted.
TEST_F(ImportLimits, A1x65535BitmapImportsWithItsSizeInTheAnswer) {
    std::vector<uint32_t> info(10, 0);
    auto* header = reinterpret_cast<plat::BitmapInfoHeader*>(info.data());
    header->size = 40, header->width = 1, header->height = 65535, header->planes = 1, header->bitCount = 24;
    void* bits = nullptr;
    plat::Bitmap bitmap =
        plat::CreateDIBSection(nullptr, reinterpret_cast<plat::BitmapInfo*>(info.data()), plat::DibRgbColours, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    plat::DC dc = plat::CreateCompatibleDC(nullptr);
    plat::SelectObject(dc, bitmap);
    void* handles[2] = {dc, bitmap};
    RasterRecord raster{};
    EXPECT_EQ(record()->importBitmap(handles, 0, &raster), (1u << 16) | 65535u);
    EXPECT_EQ(raster.height, 65535);
    kx::FreeRasterPixels(&raster);
    plat::DeleteDC(dc);
    plat::DeleteObject(bitmap);
}

}  // namespace
