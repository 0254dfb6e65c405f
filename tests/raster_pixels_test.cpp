// Raster pixel storage, depth-raster lock and unlock, colour to pixel and back, combine.
#include <gtest/gtest.h>

#include "raster/depth_buffer.h"
#include "raster/raster_pixels.h"
#include "support/raster_fixture.h"

namespace {

using kxtest::RasterFixture;

// Checks how raster pixels are allocated, locked and freed, and how colours become 16-bit pixels
// and back. The tests fill RasterRecord values by hand, pass them to the layer's functions and
// read the changed fields. Image rasters own a block from AllocateRasterPixels until
// FreeRasterPixels, while depth rasters borrow the global depth buffer between LockRaster and
// UnlockRaster.
class RasterPixelsTest : public RasterFixture {};

TEST_F(RasterPixelsTest, AllocateSizesRowsAndDescribesTheFormat) {
    // The stride is the row's bytes rounded up to a multiple of 4: three 24-bit pixels take 9
    // bytes and give 12, and nine 1-bit pixels take 2 and give 4. Depths 32 and 1 get storage but
    // no format description.
    struct Case {
        uint32_t depth; int32_t width, height; int32_t stride; uint32_t kind, bits, red, green, blue;
    };
    const Case cases[] = {
        {8, 5, 3, 8, 1, 8, 0, 0, 0},
        {15, 3, 2, 8, 2, 16, 0x7C00, 0x03E0, 0x001F},
        {16, 4, 2, 8, 2, 16, 0xF800, 0x07E0, 0x001F},
        {24, 3, 2, 12, 2, 24, 0xFF0000, 0x00FF00, 0x0000FF},
        {24, 1, 1, 4, 2, 24, 0xFF0000, 0x00FF00, 0x0000FF},
        {32, 3, 1, 12, 0, 0, 0, 0, 0},
        {1, 9, 2, 4, 0, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        RasterRecord r{};
        r.depth = k.depth;
        r.width = k.width;
        r.height = k.height;
        // Stale values in present and flags show that allocation overwrites both; the dummy
        // address is not followed.
        r.present = reinterpret_cast<PresentRecord*>(8);
        r.flags = 0xF0;
        ASSERT_EQ(kx::AllocateRasterPixels(&r), &r) << k.depth;
        EXPECT_EQ(r.stride, k.stride) << k.depth;
        ASSERT_NE(r.pixels, nullptr);
        EXPECT_EQ(host::blockSize(r.pixels), uint32_t(k.stride * k.height)) << k.depth;
        EXPECT_EQ(r.present, nullptr);
        EXPECT_EQ(r.flags, 11u);
        EXPECT_EQ(r.kind, k.kind) << k.depth;
        EXPECT_EQ(r.bitsPerPixel, k.bits) << k.depth;
        EXPECT_EQ(r.redMask, k.red);
        EXPECT_EQ(r.greenMask, k.green);
        EXPECT_EQ(r.blueMask, k.blue);
        EXPECT_EQ(r.alphaMask, 0u);
        kx::FreeRasterPixels(&r);
        EXPECT_NE(r.pixels, nullptr) << "the pointer is left as it was";
    }
}

TEST_F(RasterPixelsTest, AllocateKeepsADescribedFormatAndHandlesNoPixelsAndNoMemory) {
    RasterRecord described{};
    described.depth = 16;
    described.width = 2;
    described.height = 2;
    described.bitsPerPixel = 32;
    described.redMask = 0xFF;
    kx::AllocateRasterPixels(&described);
    EXPECT_EQ(described.bitsPerPixel, 32u);
    EXPECT_EQ(described.redMask, 0xFFu);
    // The stride follows depth, not the described bitsPerPixel: 2 pixels × 2 bytes = 4.
    EXPECT_EQ(described.stride, 4);
    kx::FreeRasterPixels(&described);

    RasterRecord empty{};
    empty.depth = 16;
    empty.height = 5;
    empty.pixels = reinterpret_cast<uint8_t*>(4);
    // A raster of width 0 succeeds with null pixels, so a null result is left to mean failure.
    EXPECT_EQ(kx::AllocateRasterPixels(&empty), &empty);
    EXPECT_EQ(empty.pixels, nullptr);
    EXPECT_EQ(empty.stride, 0);
    // Without pixels the flags lack the bit of value 2 that a filled raster has (11).
    EXPECT_EQ(empty.flags, 9u);
    kx::FreeRasterPixels(&empty);

    RasterRecord big{};
    big.depth = 16;
    big.width = 100;
    big.height = 100;
    host::failAllocation(host::Service::Allocate);
    EXPECT_EQ(kx::AllocateRasterPixels(&big), nullptr);
    EXPECT_EQ(big.pixels, nullptr);
    // The size is 2^31 bytes a row times 2^30 rows, or 2^61. Cut to 32 bits it would be 0 and pass
    // for a tiny block.
    big.width = 0x40000000;
    big.height = 0x40000000;
    EXPECT_EQ(kx::AllocateRasterPixels(&big), nullptr) << "a size beyond 32 bits is refused";
}

TEST_F(RasterPixelsTest, LockGivesDepthRastersTheDepthBuffer) {
    ASSERT_NE(kx::AllocateDepthBuffer(4, 4), nullptr);
    for (uint32_t kind : {3u, 4u}) {
        RasterRecord depth{};
        depth.kind = kind;
        EXPECT_EQ(kx::LockRaster(&depth), 1);
        EXPECT_EQ(depth.pixels, reinterpret_cast<uint8_t*>(kx::depthBuffer.base));
        EXPECT_EQ(kx::UnlockRaster(&depth), 1);
        // Unlocking drops the borrowed pointer but leaves the buffer, which the second kind locks
        // again.
        EXPECT_EQ(depth.pixels, nullptr);
    }
    uint8_t pixel = 0;
    RasterRecord image{};
    image.kind = RasterDirect;
    image.pixels = &pixel;
    EXPECT_EQ(kx::LockRaster(&image), 1);
    EXPECT_EQ(kx::UnlockRaster(&image), 1);
    EXPECT_EQ(image.pixels, &pixel);
}

TEST_F(RasterPixelsTest, ColoursAndPixels) {
    const uint32_t white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    const uint32_t mixed[3] = {0x8000, 0x0400, 0x07FF};
    EXPECT_EQ(kx::ColourToPixel(white), 0xFFFFu);
    // Red 0x8000 keeps its top bits, green 0x0400 becomes 1 << 5, and blue 0x07FF falls below
    // 0x0800 and gives 0.
    EXPECT_EQ(kx::ColourToPixel(mixed), 0x8020u);  // green's sixth bit, blue below one step

    uint32_t colour[3] = {};
    // The return value is the green component. Low bits are filled with zeros, so full red reads
    // 0xF800, not 0xFFFF.
    EXPECT_EQ(kx::PixelToColour(0xFFFF, colour), 0xFC00u);
    EXPECT_EQ(colour[0], 0xF800u);
    EXPECT_EQ(colour[1], 0xFC00u);
    EXPECT_EQ(colour[2], 0xF800u);
    EXPECT_EQ(kx::PixelToColour(0x0821, colour), 0x0400u);
    EXPECT_EQ(colour[0], 0x0800u);
    EXPECT_EQ(colour[2], 0x0800u);
    EXPECT_EQ(kx::ColourToPixel(colour), 0x0821u);

    // The first value is shifted up by 8 bits: 2 × 256 + 3 = 515.
    EXPECT_EQ(kx::CombineValues(2, 3), 515u);
    // Shifted by 8, the first value leaves the 32-bit word entirely.
    EXPECT_EQ(kx::CombineValues(0x01000000, 7), 7u);
}

}  // namespace
