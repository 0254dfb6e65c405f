// GDI bitmap import (slot 56), the row converter and the resampler, on bitmaps of the simulated
// machine. Expected texels come from a model of the picture (indices, colours and a box filter in
// double precision), not from the device's arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "display/bitmap_import.h"
#include "platform/sim/sim.h"
#include "raster/bitmap_rows.h"
#include "raster/raster_pixels.h"
#include "raster/resampler.h"
#include "support/bitmap_pictures.h"
#include "support/open_device_fixture.h"

namespace {

using pictures::Picture;
using pictures::boxFilter;
using pictures::copied;
using pictures::largestDifference;
using pictures::randomPicture;
using pictures::roundingBound;

// A DIB section of the simulated machine holding the picture, selected into a memory context.
struct SimBitmap {
    plat::DC dc = nullptr;
    plat::Bitmap bitmap = nullptr;
    void* handles[2] = {};

    SimBitmap(const Picture& p, bool topDown) {
        std::vector<uint32_t> info(10 + p.table.size(), 0);
        auto* header = reinterpret_cast<plat::BitmapInfoHeader*>(info.data());
        header->size = 40;
        header->width = p.width;
        header->height = topDown ? -p.height : p.height;
        header->planes = 1;
        header->bitCount = uint16_t(p.bits);
        if (!p.table.empty()) std::memcpy(info.data() + 10, p.table.data(), p.table.size() * 4);
        void* bits = nullptr;
        bitmap = plat::CreateDIBSection(nullptr, reinterpret_cast<plat::BitmapInfo*>(info.data()), plat::DibRgbColours,
                                        &bits, nullptr, 0);
        EXPECT_NE(bitmap, nullptr);
        pictures::writeDibRows(p, static_cast<uint8_t*>(bits), topDown);
        dc = plat::CreateCompatibleDC(nullptr);
        plat::SelectObject(dc, bitmap);
        handles[0] = dc, handles[1] = bitmap;
    }
    ~SimBitmap() {
        plat::DeleteDC(dc);
        plat::DeleteObject(bitmap);
    }
};

// A host texture record with its palette, which starts as a pattern the import must leave where
// the colour table does not reach.
struct Texture {
    RasterRecord record{};
    std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0xA5);
    Texture() { record.palette = palette.data(); }
    ~Texture() { kx::FreeRasterPixels(&record); }
    const uint8_t* row(int32_t y) const { return record.pixels + intptr_t(y) * record.stride; }
    // The whole raster, rows packed, top row first.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        const int32_t rowBytes = record.width * int32_t(record.bitsPerPixel / 8);
        for (int32_t y = 0; y < record.height; ++y) out.insert(out.end(), row(y), row(y) + rowBytes);
        return out;
    }
};

class BitmapImport : public kxtest::OpenDeviceTest {
protected:
    void SetUp() override {
        OpenDeviceTest::SetUp();
        openDibSection();
    }
    uint32_t import(SimBitmap& b, uint32_t flags, Texture& t) { return record()->importBitmap(b.handles, flags, &t.record); }
};

TEST_F(BitmapImport, IsInstalledAtOpenWithTheTextureSizes) {
    EXPECT_EQ(record()->importBitmap, &kx::ImportBitmap);
    EXPECT_EQ(record()->textureWidth, 128u);
    EXPECT_EQ(record()->smallTextureWidth, 16u);
}

TEST_F(BitmapImport, EightBitTextureShapeIsCopiedWithItsWholePalette) {
    const Picture p = randomPicture(8, 128, 256, 1);
    SimBitmap b(p, false);
    Texture t;
    EXPECT_EQ(import(b, 1, t), 128u * 65536 + 256);
    EXPECT_EQ(t.record.depth, 8u) << "flag bit 0 cleared: no resampling";
    EXPECT_EQ(t.record.kind, uint32_t(RasterPalettized));
    EXPECT_EQ(t.record.width, 128);
    EXPECT_EQ(t.record.height, 256);
    EXPECT_EQ(t.bytes(), copied(p));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(t.palette[3 * i], p.table[i].red) << i;
        EXPECT_EQ(t.palette[3 * i + 1], p.table[i].green) << i;
        EXPECT_EQ(t.palette[3 * i + 2], p.table[i].blue) << i;
    }
    EXPECT_EQ(t.record.flags & (RasterWritten | RasterNeedsLock), RasterWritten | RasterNeedsLock);
}

TEST_F(BitmapImport, TwentyFourBitsSwapRedAndBlueAndLeaveThePalette) {
    Picture p;
    p.bits = 24, p.width = 3, p.height = 2;
    p.raw = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0x000000, 0xFFFFFF};
    SimBitmap b(p, false);
    Texture t;
    EXPECT_EQ(import(b, 0, t), 3u * 65536 + 2);
    EXPECT_EQ(t.record.depth, 24u);
    EXPECT_EQ(t.record.redMask, 0xFF0000u);
    EXPECT_EQ(t.bytes(), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 0x12, 0x34, 0x56, 0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(t.palette, std::vector<uint8_t>(768, 0xA5));
}

TEST_F(BitmapImport, FourBitsCopySixteenEntriesAndLeaveTheRest) {
    const Picture p = randomPicture(4, 5, 3, 2);
    SimBitmap b(p, true);
    Texture t;
    EXPECT_EQ(import(b, 0, t), 5u * 65536 + 3);
    EXPECT_EQ(t.bytes(), copied(p)) << "one index byte per pixel";
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t.palette[3 * i + 1], p.table[i].green) << i;
    EXPECT_EQ(std::vector<uint8_t>(t.palette.begin() + 48, t.palette.end()), std::vector<uint8_t>(720, 0xA5));
}

// Every depth the machine makes, either row order, with and without resampling, on an 8 × 8
// picture. Resampled, it becomes the 16 × 16 small texture: each pixel a 2 × 2 block, exactly.
TEST_F(BitmapImport, DepthsRowOrdersAndResampling) {
    for (int32_t bits : {1, 4, 8, 16, 24, 32})
        for (bool topDown : {false, true})
            for (bool resample : {false, true}) {
                SCOPED_TRACE(::testing::Message() << bits << " bits, " << (topDown ? "top-down" : "bottom-up")
                                                  << (resample ? ", resampled" : ""));
                const Picture p = randomPicture(bits, 8, 8, uint32_t(bits));
                SimBitmap b(p, topDown);
                Texture t;
                ASSERT_EQ(import(b, resample ? 1 : 0, t), 8u * 65536 + 8);
                if (resample) {
                    EXPECT_EQ(t.record.depth, 24u);
                    EXPECT_EQ(t.record.width, 16);
                    EXPECT_EQ(t.record.height, 16);
                    EXPECT_EQ(largestDifference(t.bytes(), boxFilter(p, 16, 16)), 0.0);
                } else {
                    EXPECT_EQ(t.record.depth, bits <= 8 ? 8u : 24u);
                    EXPECT_EQ(t.record.width, 8);
                    EXPECT_EQ(t.bytes(), copied(p));
                }
                const size_t entries = bits <= 8 ? size_t(3) << bits : 0;
                for (size_t i = 0; i < entries; i += 3) EXPECT_EQ(t.palette[i], p.table[i / 3].red);
                for (size_t i = entries; i < 768; ++i) ASSERT_EQ(t.palette[i], 0xA5) << i;
            }
}

// Device-dependent bitmaps from CreateBitmap, as the Windows test program makes them: a
// monochrome one reads back as black and white indices, a 32-bit one as its colours.
TEST_F(BitmapImport, CreateBitmapBitmaps) {
    struct Ddb {
        plat::Bitmap bitmap;
        plat::DC dc = plat::CreateCompatibleDC(nullptr);
        void* handles[2];
        explicit Ddb(plat::Bitmap made) : bitmap(made), handles{dc, made} { plat::SelectObject(dc, bitmap); }
        ~Ddb() {
            plat::DeleteDC(dc);
            plat::DeleteObject(bitmap);
        }
    };
    const uint8_t mono[2 * 2] = {0xA0, 0, 0x50, 0};  // rows of 16 bits: 1010, 0101
    Ddb b(plat::CreateBitmap(4, 2, 1, 1, mono));
    Texture t;
    EXPECT_EQ(record()->importBitmap(b.handles, 0, &t.record), 4u * 65536 + 2);
    EXPECT_EQ(t.bytes(), (std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 1}));
    EXPECT_EQ(t.palette[0], 0);
    EXPECT_EQ(t.palette[3], 255);
    EXPECT_EQ(t.palette[6], 0xA5);

    const uint32_t colours[2] = {0x00102030, 0x00FFEEDD};  // 0x00RRGGBB
    Ddb c(plat::CreateBitmap(2, 1, 1, 32, colours));
    Texture u;
    EXPECT_EQ(record()->importBitmap(c.handles, 0, &u.record), 2u * 65536 + 1);
    EXPECT_EQ(u.bytes(), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF, 0xEE, 0xDD}));
}

TEST_F(BitmapImport, ResamplerTargets) {
    struct Case {
        int32_t width, height, smallWidth;
        int32_t targetWidth, targetHeight;
        double bound;  // largest difference from the box filter
    };
    // 64 × 256: ratio 4, four stacked 128 × 128 squares (each pixel 2 × 2, exact). 32 × 32: the 16 × 16
    // small texture when enabled (2 × 2 averages, truncated), the 128 × 128 texture when not (4 × 4
    // blocks, exact).
    const Case cases[] = {{64, 256, 16, 128, 512, 0.0}, {32, 32, 16, 16, 16, 0.75}, {32, 32, 0, 128, 128, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", small width " << c.smallWidth);
        record()->smallTextureWidth = uint32_t(c.smallWidth);
        const Picture p = randomPicture(8, c.width, c.height, 7);
        SimBitmap b(p, false);
        Texture t;
        ASSERT_EQ(import(b, 1, t), uint32_t(c.width) * 65536 + uint32_t(c.height));
        EXPECT_EQ(t.record.width, c.targetWidth);
        EXPECT_EQ(t.record.height, c.targetHeight);
        EXPECT_EQ(t.record.bitsPerPixel, 24u);
        EXPECT_EQ(t.record.stride, c.targetWidth * 3);
        EXPECT_LE(largestDifference(t.bytes(), boxFilter(p, c.targetWidth, c.targetHeight)), c.bound);
    }
    record()->smallTextureWidth = 16;
}

// A 3 × 3 picture with a white middle column, worked by hand through the 16.16 steps into the
// 16 × 16 small texture: xStep = 12288, yStep = 12288, yInverse = 349525, norm = 1365 × 1365.
TEST_F(BitmapImport, HandWorkedPixels) {
    Picture p;
    p.bits = 24, p.width = 3, p.height = 3;
    p.raw = {0, 0xFFFFFF, 0, 0, 0xFFFFFF, 0, 0, 0xFFFFFF, 0};
    SimBitmap b(p, false);
    Texture t;
    ASSERT_EQ(import(b, 1, t), 3u * 65536 + 3);
    // Bottom row, column 8 lies inside the white pixel: sum 255 × 12288, (12240 × 48 + 128) >> 8 = 2295,
    // (7278 × 2295) >> 16 = 254 (the rounded norm makes white a little darker).
    EXPECT_EQ(t.row(15)[3 * 8], 254);
    // Column 5 covers 4096 of the black pixel and 8192 of the white one: 8160 × 48 -> 1530, (7278 × 1530)
    // >> 16 = 169, where the box filter gives 170.
    EXPECT_EQ(t.row(15)[3 * 5], 169);
    EXPECT_EQ(t.row(15)[3 * 5 + 2], 169);
    EXPECT_EQ(t.row(15)[0], 0);
    EXPECT_EQ(t.row(0)[3 * 8 + 1], 254);
}

// Random pictures of sizes that do not divide the texture, downsampled and upsampled, against the
// box filter within that bound (3.8 for 200 x 150, 6.6 for 300 x 300).
TEST_F(BitmapImport, RandomPicturesAgreeWithABoxFilter) {
    struct Case {
        int32_t width, height, targetWidth, targetHeight;
    };
    const Case cases[] = {{200, 150, 128, 128}, {100, 37, 128, 128}, {300, 300, 128, 128},
                          {129, 64, 128, 128},  {70, 140, 128, 256}, {33, 45, 16, 16}};
    uint32_t seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const Picture p = randomPicture(24, c.width, c.height, ++seed);
        SimBitmap b(p, false);
        Texture t;
        ASSERT_EQ(import(b, 1, t), uint32_t(c.width) * 65536 + uint32_t(c.height));
        ASSERT_EQ(t.record.width, c.targetWidth);
        ASSERT_EQ(t.record.height, c.targetHeight);
        // Stacked squares resample each square from its share of the rows.
        const int32_t squares = c.targetHeight / c.targetWidth;
        EXPECT_LE(largestDifference(t.bytes(), boxFilter(p, c.targetWidth, c.targetHeight)),
                  roundingBound(c.width, c.height / squares, c.targetWidth, c.targetWidth));
    }
}

TEST_F(BitmapImport, ImportingAgainIntoTheSameRasterStartsAfresh) {
    const Picture p = randomPicture(24, 8, 8, 5);
    SimBitmap b(p, false);
    Texture t;
    ASSERT_EQ(import(b, 1, t), 8u * 65536 + 8);
    const std::vector<uint8_t> first = t.bytes();
    uint8_t* pixels = t.record.pixels;
    ASSERT_EQ(import(b, 1, t), 8u * 65536 + 8) << "the raster keeps its pixels; the resampler restarts";
    EXPECT_EQ(t.record.pixels, pixels);
    EXPECT_EQ(t.bytes(), first);
}

TEST_F(BitmapImport, AccumulatorsGrowOnlyWithTheTextureWidth) {
    const Picture p = randomPicture(24, 8, 8, 3);
    SimBitmap b(p, false);
    {
        Texture t;
        ASSERT_EQ(import(b, 1, t), 8u * 65536 + 8);
    }
    EXPECT_EQ(kx::resampler.capacity, 128) << "as long as the texture width";
    host::failAllocation(host::Service::Reallocate, 0, -1);
    {
        Texture t;
        EXPECT_EQ(import(b, 1, t), 8u * 65536 + 8) << "kept between imports: no reallocation";
    }
    record()->textureWidth = 256;
    const Picture wide = randomPicture(24, 200, 8, 4);
    SimBitmap w(wide, false);
    {
        Texture t;
        EXPECT_EQ(import(w, 1, t), 0u) << "a wider texture needs larger accumulators";
    }
    host::clearAllocationFailures();
    {
        Texture t;
        EXPECT_EQ(import(w, 1, t), 200u * 65536 + 8);
        EXPECT_EQ(t.record.width, 256);
    }
    EXPECT_EQ(kx::resampler.capacity, 256);
    record()->textureWidth = 128;
}

// The combinations that would read or write outside the row, the raster or the accumulators.
TEST_F(BitmapImport, RefusesWhatWouldReachOutsideItsMemory) {
    const Picture p = randomPicture(8, 8, 8, 9);
    SimBitmap b(p, false);
    {
        Texture t;
        t.record.depth = 8;  // resampling reads three bytes per pixel of rows that hold one
        EXPECT_EQ(import(b, 1, t), 0u);
        EXPECT_EQ(t.record.pixels, nullptr);
    }
    {
        Texture t;
        sim::failCall(sim::Call::GetDIBits);  // the format and colour-table query
        EXPECT_EQ(import(b, 0, t), 0u);
        EXPECT_EQ(t.palette, std::vector<uint8_t>(768, 0xA5)) << "no uninitialised colour table copied";
        EXPECT_EQ(t.record.pixels, nullptr);
    }
    {
        Texture t;
        t.record.palette = nullptr;  // nowhere to put the colour table
        EXPECT_EQ(import(b, 0, t), 0u);
    }
    {
        Texture t;
        t.record.depth = 16;  // neither indices nor red, green, blue bytes
        EXPECT_EQ(import(b, 0, t), 0u);
    }
    EXPECT_EQ(record()->importBitmap(nullptr, 0, nullptr), 0u);
    void* stale[2] = {b.dc, reinterpret_cast<void*>(uintptr_t(0x1234))};
    Texture none;
    EXPECT_EQ(record()->importBitmap(stale, 0, &none.record), 0u) << "GetObjectA fails on a stale bitmap";

    // The row converter called directly, with a row buffer as the import makes it.
    std::vector<uint8_t> row(kx::bitmapRowBytes(8), 7);
    struct Case {
        const char* what;
        int32_t width, height, depth, s;
        uint32_t presetDepth;
        uint32_t flags;
    };
    const Case cases[] = {
        {"24-bit rows into an 8-bit raster", 8, 8, 24, 0, 8, 0}, {"row index past the bitmap", 8, 8, 8, 8, 0, 0},
        {"negative row index", 8, 8, 8, -1, 0, 0},               {"depth 2", 8, 8, 2, 0, 0, 0},
        {"no width", 0, 8, 8, 0, 0, 0},                          {"depth 32 preset", 8, 8, 24, 0, 32, 0},
    };
    for (const Case& c : cases) {
        Texture t;
        t.record.depth = c.presetDepth;
        EXPECT_EQ(kx::convertBitmapRow(row.data(), c.width, c.height, c.depth, c.s, &t.record, c.flags), 0) << c.what;
        EXPECT_EQ(t.record.pixels, nullptr) << c.what;
    }
    // Pixels the host made too small for the bitmap: 4 × 2 at 8 bits, 8 × 8 at 24 bits.
    std::vector<uint8_t> hostPixels(8 * 8 * 3, 0);
    RasterRecord narrow{};
    narrow.depth = narrow.bitsPerPixel = 8;
    narrow.width = 4, narrow.height = 2, narrow.stride = 4;
    narrow.pixels = hostPixels.data();
    EXPECT_EQ(kx::convertBitmapRow(row.data(), 8, 8, 8, 0, &narrow, 0), 0) << "row wider than the raster";
    narrow.width = 8, narrow.stride = 8;
    EXPECT_EQ(kx::convertBitmapRow(row.data(), 8, 8, 8, 5, &narrow, 0), 0) << "row below the raster";
    RasterRecord small{};
    small.kind = RasterDirect;
    small.depth = small.bitsPerPixel = 24;
    small.width = 8, small.height = 8, small.stride = 24;
    small.pixels = hostPixels.data();
    small.palette = nullptr;
    EXPECT_EQ(kx::convertBitmapRow(row.data(), 8, 8, 24, 0, &small, 1), 0) << "resampled target is 16 x 16";
    EXPECT_EQ(hostPixels, std::vector<uint8_t>(8 * 8 * 3, 0));

    // A resampling under way does not take rows of another bitmap.
    Texture t;
    EXPECT_EQ(kx::convertBitmapRow(row.data(), 8, 8, 24, 0, &t.record, 1), 1);
    EXPECT_EQ(kx::convertBitmapRow(row.data(), 8, 9, 24, 1, &t.record, 1), 0);
}

// Every allocation and every GDI call failing in turn: 0, both buffers released, and the rows
// converted before the failure kept in the raster. RealizePalette's answer is not checked.
TEST_F(BitmapImport, EveryFailureReturnsZeroAndKeepsTheEarlierRows) {
    const Picture p = randomPicture(8, 8, 8, 21);
    SimBitmap b(p, false);
    for (uint32_t flags : {0u, 1u}) {
        SCOPED_TRACE(flags ? "resampled" : "copied");
        const int32_t side = flags ? 16 : 8;
        const int32_t rowBytes = flags ? 48 : 8;
        const int32_t rowsPerScan = flags ? 2 : 1;
        kx::releaseResampler();
        const uint32_t allocationsBefore = host::memoryStats().allocations;
        const uint32_t dibitsBefore = sim::callCount(sim::Call::GetDIBits);
        Texture full;
        ASSERT_EQ(import(b, flags, full), 8u * 65536 + 8);
        const uint32_t allocations = host::memoryStats().allocations - allocationsBefore;
        const uint32_t dibits = sim::callCount(sim::Call::GetDIBits) - dibitsBefore;
        EXPECT_EQ(allocations, flags ? 4u : 3u) << "info, row, pixels (and the accumulators)";
        EXPECT_EQ(dibits, 9u) << "the format, then one call per scan line";
        const std::vector<uint8_t> expected = full.bytes();

        auto check = [&](const char* what, uint32_t index, int32_t scansConverted) {
            SCOPED_TRACE(::testing::Message() << what << " " << index);
            const uint32_t live = host::memoryStats().liveBlocks;
            Texture t;
            EXPECT_EQ(import(b, flags, t), 0u);
            host::clearAllocationFailures();
            sim::clearFailures();
            EXPECT_EQ(host::memoryStats().liveBlocks, live + (t.record.pixels ? 1 : 0)) << "only the raster's pixels";
            if (!t.record.pixels) return;
            const std::vector<uint8_t> bytes = t.bytes();
            ASSERT_EQ(bytes.size(), expected.size());
            const int32_t kept = scansConverted * rowsPerScan;  // rows from the bottom
            for (int32_t y = 0; y < side; ++y) {
                const auto begin = size_t(y) * rowBytes;
                const bool converted = y >= side - kept;
                for (int32_t i = 0; i < rowBytes; ++i)
                    ASSERT_EQ(bytes[begin + i], converted ? expected[begin + i] : 0) << "row " << y;
            }
        };
        for (uint32_t i = 0; i < allocations; ++i) {
            kx::releaseResampler();
            host::failAllocation(host::Service::Any, int32_t(i), 1);
            check("allocation", i, 0);
        }
        {
            Texture warm;  // the accumulators back, as every import but the first finds them
            ASSERT_EQ(import(b, flags, warm), 8u * 65536 + 8);
        }
        sim::failCall(sim::Call::GetObjectA);
        check("GetObjectA", 0, 0);
        for (uint32_t i = 0; i < dibits; ++i) {
            sim::failCall(sim::Call::GetDIBits, int32_t(i));
            check("GetDIBits", i, i == 0 ? 0 : int32_t(i) - 1);
        }
        sim::failCall(sim::Call::RealizePalette);
        Texture t;
        EXPECT_EQ(import(b, flags, t), 8u * 65536 + 8);
        EXPECT_EQ(t.bytes(), expected);
    }
}

// Resampling asked for: only an 8-bit bitmap of texture shape (as wide as the texture or the
// enabled small texture, and a whole number of its heights high) is copied as indices instead.
TEST_F(BitmapImport, TextureShapeDecidesWhetherToResample) {
    struct Case {
        int32_t bits, width, height, smallWidth;
        bool copied;
        int32_t targetWidth, targetHeight;  // when resampled
    };
    const Case cases[] = {
        {8, 16, 32, 16, true, 0, 0},      {8, 16, 32, 0, false, 128, 256}, {8, 128, 100, 16, false, 128, 128},
        {8, 64, 128, 16, false, 128, 256}, {8, 16, 24, 16, false, 16, 16}, {4, 128, 128, 16, false, 128, 128},
        {24, 128, 128, 16, false, 128, 128}, {8, 128, 128, 0, true, 0, 0},
    };
    uint32_t seed = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits, " << c.width << " x " << c.height << ", small width "
                                          << c.smallWidth);
        record()->smallTextureWidth = uint32_t(c.smallWidth);
        const Picture p = randomPicture(c.bits, c.width, c.height, ++seed);
        SimBitmap b(p, false);
        Texture t;
        ASSERT_EQ(import(b, 1, t), uint32_t(c.width) * 65536 + uint32_t(c.height));
        if (c.copied) {
            EXPECT_EQ(t.record.depth, 8u);
            EXPECT_EQ(t.record.width, c.width);
            EXPECT_EQ(t.record.height, c.height);
            EXPECT_EQ(t.bytes(), copied(p));
            continue;
        }
        EXPECT_EQ(t.record.depth, 24u);
        ASSERT_EQ(t.record.width, c.targetWidth);
        ASSERT_EQ(t.record.height, c.targetHeight);
        const int32_t squares = c.targetHeight / c.targetWidth;
        EXPECT_LE(largestDifference(t.bytes(), boxFilter(p, c.targetWidth, c.targetHeight)),
                  roundingBound(c.width, c.height / squares, c.targetWidth, c.targetWidth));
    }
    record()->smallTextureWidth = 16;
}

// Odd widths in either row order, copied and resampled, and bitmaps wider than the texture.
TEST_F(BitmapImport, OddWidthsAndWideBitmaps) {
    uint32_t seed = 40;
    for (const pictures::OddCase& c : pictures::kOddCases)
        for (bool topDown : {false, true})
            for (bool resample : {false, true}) {
                SCOPED_TRACE(::testing::Message() << c.bits << " bits, " << c.width << " x " << c.height
                                                  << (topDown ? ", top-down" : ", bottom-up")
                                                  << (resample ? ", resampled" : ""));
                const Picture p = randomPicture(c.bits, c.width, c.height, ++seed);
                SimBitmap b(p, topDown);
                Texture t;
                ASSERT_EQ(import(b, resample ? 1 : 0, t), uint32_t(c.width) * 65536 + uint32_t(c.height));
                if (!resample) {
                    EXPECT_EQ(t.record.width, c.width);
                    EXPECT_EQ(t.record.height, c.height);
                    EXPECT_EQ(t.bytes(), copied(p));
                    continue;
                }
                ASSERT_EQ(t.record.width, c.targetWidth);
                ASSERT_EQ(t.record.height, c.targetHeight);
                const int32_t squares = c.targetHeight / c.targetWidth;
                EXPECT_LE(largestDifference(t.bytes(), boxFilter(p, c.targetWidth, c.targetHeight)),
                          roundingBound(c.width, c.height / squares, c.targetWidth, c.targetWidth));
            }
}

}  // namespace
