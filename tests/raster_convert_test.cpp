// Raster conversion between pixel formats, mask application and the background copy.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "camera_record.h"
#include "raster/raster_pixels.h"
#include "support/raster_fixture.h"

namespace {

using kxtest::RasterFixture;

// A host raster over its own memory.
struct Image {
    RasterRecord record{};
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> palette;
};

std::unique_ptr<Image> image(uint32_t kind, uint32_t bits, uint32_t red, uint32_t green, uint32_t blue,
                             uint32_t alpha, int32_t width, int32_t height, std::vector<uint8_t> pixels) {
    auto i = std::make_unique<Image>();
    i->bytes = std::move(pixels);
    RasterRecord& r = i->record;
    r.kind = kind;
    r.bitsPerPixel = bits;
    r.depth = bits;
    r.redMask = red;
    r.greenMask = green;
    r.blueMask = blue;
    r.alphaMask = alpha;
    r.width = width;
    r.height = height;
    r.stride = width * int32_t(bits / 8);
    r.pixels = i->bytes.data();
    return i;
}

RasterRecord destination(uint32_t depth) {
    RasterRecord d{};
    d.depth = depth;
    return d;
}

uint32_t pixel16(const RasterRecord& r, int x, int y = 0) {
    const uint8_t* p = r.pixels + y * r.stride + 2 * x;
    return p[0] | p[1] << 8;
}

class RasterConvertTest : public RasterFixture {
protected:
    // Converts a one-row source into a 5-6-5 destination and returns its pixels.
    std::vector<uint32_t> to565(Image& source, uint32_t flags = 0) {
        RasterRecord d = destination(16);
        std::vector<uint32_t> out;
        if (kx::ConvertRaster(&source.record, &d, flags) != &d) return out;
        for (int x = 0; x < d.width; ++x) out.push_back(pixel16(d, x));
        kx::FreeRasterPixels(&d);
        return out;
    }
};

TEST_F(RasterConvertTest, DirectSourcesToFiveSixFive) {
    // 24-bit pixels are stored red, green, blue.
    auto rgb = image(RasterDirect, 24, 0xFF0000, 0xFF00, 0xFF, 0, 4, 1, {0, 0, 0, 255, 255, 255, 255, 128, 64, 0, 0, 3});
    EXPECT_EQ(to565(*rgb), (std::vector<uint32_t>{0x0001, 0xFFFF, 0xFC08, 0x0001}));
    // With the source-alpha flag and no alpha mask, only a zero source pixel becomes transparent.
    EXPECT_EQ(to565(*rgb, 8), (std::vector<uint32_t>{0x0000, 0xFFFF, 0xFC08, 0x0001}));

    auto x555 = image(RasterDirect, 16, 0x7C00, 0x03E0, 0x001F, 0, 2, 1, {0xFF, 0x7F, 0x1F, 0x00});
    EXPECT_EQ(to565(*x555), (std::vector<uint32_t>{0xFFDF, 0x001F}));
}

TEST_F(RasterConvertTest, PalettizedSources) {
    auto indexed = image(RasterPalettized, 8, 0, 0, 0, 0, 3, 1, {0, 1, 2});
    EXPECT_EQ(kx::ConvertRaster(&indexed->record, nullptr, 0), nullptr);
    RasterRecord d = destination(16);
    EXPECT_EQ(kx::ConvertRaster(&indexed->record, &d, 0), nullptr) << "no palette";
    indexed->palette = {255, 128, 64, 0, 0, 0, 8, 4, 8};
    indexed->record.palette = indexed->palette.data();
    EXPECT_EQ(to565(*indexed), (std::vector<uint32_t>{0xFC08, 0x0001, 0x0821}));
}

TEST_F(RasterConvertTest, DestinationTakesSizeStorageAndFormat) {
    auto rgb = image(RasterDirect, 24, 0xFF0000, 0xFF00, 0xFF, 0, 3, 2, std::vector<uint8_t>(18, 255));
    RasterRecord d = destination(16);
    ASSERT_EQ(kx::ConvertRaster(&rgb->record, &d, 0), &d);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.stride, 8);
    EXPECT_EQ(d.greenMask, 0x07E0u);
    EXPECT_EQ(pixel16(d, 2, 1), 0xFFFFu);
    kx::FreeRasterPixels(&d);

    host::failAllocation(host::Service::Allocate);
    RasterRecord none = destination(16);
    EXPECT_EQ(kx::ConvertRaster(&rgb->record, &none, 0), nullptr);
}

TEST_F(RasterConvertTest, DestinationAlpha) {
    // A 1-5-5-5 source into a described 32-bit ARGB destination.
    auto argb1555 = image(RasterDirect, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 2, 1, {0x1F, 0x80, 0x10, 0x00});
    auto run = [&](uint32_t flags) {
        RasterRecord d = destination(32);
        d.kind = RasterDirect;
        d.bitsPerPixel = 32;
        d.redMask = 0xFF0000;
        d.greenMask = 0xFF00;
        d.blueMask = 0xFF;
        d.alphaMask = 0xFF000000;
        std::vector<uint32_t> out;
        if (kx::ConvertRaster(&argb1555->record, &d, flags) == &d)
            for (int x = 0; x < 2; ++x) {
                uint32_t v;
                std::memcpy(&v, d.pixels + 4 * x, 4);
                out.push_back(v);
            }
        kx::FreeRasterPixels(&d);
        return out;
    };
    // Blue 0x1F moves to 0xF8; pixel 1 has blue 0x10 -> 0x80.
    EXPECT_EQ(run(0), (std::vector<uint32_t>{0xFF0000F8, 0xFF000080}));
    EXPECT_EQ(run(4), (std::vector<uint32_t>{0xF80000F8, 0x80000080})) << "alpha from the blue bits";
    EXPECT_EQ(run(8), (std::vector<uint32_t>{0x800000F8, 0x00000080})) << "alpha from the source's alpha bit";
}

// A source with alpha bits into a destination without any: with the source-alpha flag a pixel whose
// alpha bits are all clear becomes 0 (transparent), an opaque one keeps its colour.
TEST_F(RasterConvertTest, SourceAlphaIntoADestinationWithoutAlpha) {
    // 32-bit ARGB, little-endian words: opaque blue, transparent blue, opaque black, transparent white.
    auto argb = image(RasterDirect, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 4, 1,
                      {0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0});
    EXPECT_EQ(to565(*argb, 8), (std::vector<uint32_t>{0x001F, 0x0000, 0x0001, 0x0000}));
    // Without the flag the alpha bits are ignored.
    EXPECT_EQ(to565(*argb), (std::vector<uint32_t>{0x001F, 0x001F, 0x0001, 0xFFFF}));

    // 1-5-5-5: the top bit is the alpha.
    auto argb1555 = image(RasterDirect, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 2, 1, {0x1F, 0x80, 0x1F, 0x00});
    EXPECT_EQ(to565(*argb1555, 8), (std::vector<uint32_t>{0x001F, 0x0000}));
}

int32_t locks = 0, unlocks = 0, lockFailures = 0;
int32_t failLockAt = 0;  // 1-based index of the lock call that fails; 0: none
int32_t KX_CDECL lockSpy(RasterRecord*) {
    ++locks;
    if (locks != failLockAt) return 1;
    ++lockFailures;
    return 0;
}
int32_t KX_CDECL unlockSpy(RasterRecord*) { ++unlocks; return 1; }

// The pixels are allocated for the destination's depth; a destination the host described with
// wider pixels than that depth is refused before anything is allocated or written.
TEST_F(RasterConvertTest, DestinationDescribedWiderThanItsDepthIsRefused) {
    auto rgb = image(RasterDirect, 24, 0xFF0000, 0xFF00, 0xFF, 0, 25, 3, std::vector<uint8_t>(25 * 3 * 3, 0x40));
    const struct { uint32_t depth, bits; bool accepted; } cases[] = {
        {8, 16, false}, {16, 24, false}, {15, 32, false}, {24, 32, false}, {15, 16, true}, {32, 24, true}, {16, 16, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", bits " << c.bits);
        const uint32_t blocksBefore = host::memoryStats().liveBlocks;
        RasterRecord d = destination(c.depth);
        d.kind = RasterDirect;
        d.bitsPerPixel = c.bits;
        d.redMask = 0xF800, d.greenMask = 0x07E0, d.blueMask = 0x001F;
        RasterRecord* result = kx::ConvertRaster(&rgb->record, &d, 0);
        EXPECT_EQ(result != nullptr, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(d.pixels, nullptr);
            EXPECT_EQ(host::memoryStats().liveBlocks, blocksBefore) << "nothing allocated";
        }
        kx::FreeRasterPixels(&d);
    }
}

TEST_F(RasterConvertTest, LocksThroughTheRecordWhenAsked) {
    locks = unlocks = lockFailures = failLockAt = 0;
    record()->lockRaster = lockSpy;
    record()->unlockRaster = unlockSpy;
    auto rgb = image(RasterDirect, 24, 0xFF0000, 0xFF00, 0xFF, 0, 1, 1, {1, 2, 3});
    rgb->record.flags = RasterNeedsLock;
    RasterRecord d = destination(16);
    ASSERT_EQ(kx::ConvertRaster(&rgb->record, &d, 0), &d);
    EXPECT_EQ(locks, 2) << "the new destination pixels have flag bit 1 as well";
    EXPECT_EQ(unlocks, 2);
    kx::FreeRasterPixels(&d);

    // A refused lock, of the source or of the destination, fails the conversion and leaves
    // every raster that was locked unlocked again.
    for (int32_t failing : {1, 2}) {
        SCOPED_TRACE(failing == 1 ? "source lock refused" : "destination lock refused");
        locks = unlocks = lockFailures = 0;
        failLockAt = failing;
        RasterRecord d2 = destination(16);
        EXPECT_EQ(kx::ConvertRaster(&rgb->record, &d2, 0), nullptr);
        EXPECT_EQ(locks, failing);
        EXPECT_EQ(lockFailures, 1);
        EXPECT_EQ(unlocks, locks - lockFailures) << "unlocks equal the locks that succeeded";
        kx::FreeRasterPixels(&d2);
    }
    failLockAt = 0;
}

TEST_F(RasterConvertTest, MaskClearsWhereTheMaskSaysSo) {
    auto target = image(RasterDirect, 16, 0xF800, 0x07E0, 0x001F, 0, 4, 1, std::vector<uint8_t>(8, 0xAA));
    auto mask16 = image(RasterDirect, 16, 0xF800, 0x07E0, 0x001F, 0, 4, 1, {0x0F, 0, 0x10, 0, 0xEF, 0xFF, 0x1F, 0});
    EXPECT_EQ(kx::ApplyMaskRaster(&target->record, &mask16->record), &target->record);
    EXPECT_EQ(pixel16(target->record, 0), 0u);
    EXPECT_EQ(pixel16(target->record, 1), 0xAAAAu);
    EXPECT_EQ(pixel16(target->record, 2), 0u);
    EXPECT_EQ(pixel16(target->record, 3), 0xAAAAu);
    EXPECT_EQ(target->record.flags & RasterWritten, RasterWritten);
    EXPECT_EQ(mask16->record.flags & RasterWritten, RasterWritten);

    auto target24 = image(RasterDirect, 24, 0xFF0000, 0xFF00, 0xFF, 0, 2, 1, std::vector<uint8_t>(6, 0x55));
    auto mask8 = image(RasterPalettized, 8, 0, 0, 0, 0, 2, 1, {0x7F, 0x80});
    EXPECT_EQ(kx::ApplyMaskRaster(&target24->record, &mask8->record), &target24->record);
    EXPECT_EQ(target24->bytes, (std::vector<uint8_t>{0, 0, 0, 0x55, 0x55, 0x55}));

    auto mask24 = image(RasterDirect, 24, 0xFF0000, 0xFF00, 0xFF, 0, 2, 1, {0xFF, 0x80, 0xFF, 0, 0x7F, 0});
    std::fill(target24->bytes.begin(), target24->bytes.end(), 0x55);
    kx::ApplyMaskRaster(&target24->record, &mask24->record);
    EXPECT_EQ(target24->bytes, (std::vector<uint8_t>{0x55, 0x55, 0x55, 0, 0, 0})) << "byte 1 decides";
}

TEST_F(RasterConvertTest, MaskRefusals) {
    auto target = image(RasterDirect, 16, 0xF800, 0x07E0, 0x001F, 0, 4, 1, std::vector<uint8_t>(8, 0xAA));
    auto narrow = image(RasterDirect, 16, 0xF800, 0x07E0, 0x001F, 0, 3, 1, std::vector<uint8_t>(6, 0));
    EXPECT_EQ(kx::ApplyMaskRaster(&target->record, nullptr), nullptr);
    EXPECT_EQ(kx::ApplyMaskRaster(nullptr, &narrow->record), nullptr);
    EXPECT_EQ(kx::ApplyMaskRaster(&target->record, &narrow->record), nullptr);
    EXPECT_EQ(pixel16(target->record, 0), 0xAAAAu);
    narrow->record.pixels = nullptr;
    EXPECT_EQ(kx::ApplyMaskRaster(&target->record, &narrow->record), nullptr);
    EXPECT_EQ(narrow->record.flags & RasterWritten, RasterWritten);
}

TEST_F(RasterConvertTest, CopyBackgroundIntoTheCurrentFrame) {
    // A 6 × 4 frame and a 4 × 4 background of distinct pixels.
    std::vector<uint16_t> frame(6 * 4, 0);
    uint8_t* rows[4];
    for (int i = 0; i < 4; ++i) rows[i] = reinterpret_cast<uint8_t*>(frame.data() + 6 * i);
    kx::raster.RowTable = rows;
    kx::raster.frameStride = 12;
    std::vector<uint16_t> pixels(16);
    for (int i = 0; i < 16; ++i) pixels[i] = uint16_t(0x100 + i);
    RasterRecord background{};
    background.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    background.stride = 8;
    CameraRecord camera{};
    camera.background = &background;

    const int32_t rect[4] = {1, 2, 2, 2};
    kx::CopyBackground(&camera, rect, 3, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 3 && x < 5 && y >= 1 && y < 3;
            const uint16_t expected = inside ? uint16_t(0x100 + (2 + y - 1) * 4 + (1 + x - 3)) : 0;
            EXPECT_EQ(frame[6 * y + x], expected) << x << " " << y;
        }
    camera.background = nullptr;
    kx::CopyBackground(&camera, rect, 3, 1);
}

// An empty copy whose destination row is the bottom limit reads no RowTable entry: the table
// has one entry per row and none for the limit (a read past it shows in the sanitizer build).
TEST_F(RasterConvertTest, EmptyBackgroundCopyOnTheBottomLimitReadsNoRow) {
    std::vector<uint16_t> frame(4 * 2, 0);
    std::vector<uint8_t*> rows = {reinterpret_cast<uint8_t*>(frame.data()), reinterpret_cast<uint8_t*>(frame.data() + 4)};
    kx::raster.RowTable = rows.data();
    kx::raster.frameStride = 8;
    std::vector<uint16_t> pixels(8, 0x1234);
    RasterRecord background{};
    background.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    background.stride = 8;
    CameraRecord camera{};
    camera.background = &background;
    for (const auto& rect : {std::array<int32_t, 4>{0, 0, 4, 0}, std::array<int32_t, 4>{0, 0, 0, 1}}) {
        EXPECT_EQ(kx::CopyBackground(&camera, rect.data(), 0, 2), 0);
        EXPECT_EQ(kx::CopyBackground(&camera, rect.data(), 4, 2), 0);
    }
    for (uint16_t p : frame) EXPECT_EQ(p, 0);
}

}  // namespace
