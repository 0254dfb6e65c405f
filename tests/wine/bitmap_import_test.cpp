// GDI bitmap import by KXMMXDEV.DLL on real GDI: DIB sections of every depth, device-dependent
// bitmaps from CreateBitmap and BMP files loaded with LoadImage, held to the expectations of the
// Linux tests (tests/support/bitmap_pictures.h).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/engine_host.h"
#include "raster_record.h"
#include "tests/support/bitmap_pictures.h"
#include "tests/wine/host_window.h"
#include "tests/wine/wine_test.h"

namespace {

using pictures::Picture;

// A bitmap selected into a memory context, as a host hands it to the import.
struct HostBitmap {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The object that SelectObject replaced; it has to go back into the context before the bitmap
    // can be deleted.
    HGDIOBJ previous = nullptr;
    // The import receives the address of this pair: the context first, then the bitmap.
    void* handles[2] = {};

    // Takes ownership of the bitmap, which the destructor deletes. Callers check for a null bitmap
    // themselves, after construction.
    explicit HostBitmap(HBITMAP made) : bitmap(made) {
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
        handles[0] = dc, handles[1] = bitmap;
    }
    // The order matters: GDI does not delete a bitmap that is still selected into a context, so
    // the old object returns first and the bitmap goes last.
    ~HostBitmap() {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

// Builds a DIB section holding the picture's pixels; the caller owns the result, which is null if
// GDI could not create it.
HBITMAP dibSection(const Picture& p, bool topDown) {
    // Ten 32-bit words are the 40 bytes of BITMAPINFOHEADER, and the colour table follows at word
    // 10. With biClrUsed left zero, GDI expects the full table for depths up to 8: 256 entries at
    // 8 bits, 266 words in all.
    std::vector<uint32_t> info(10 + p.table.size(), 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = p.width;
    // A negative height tells GDI that the first row in memory is the top one.
    header->biHeight = topDown ? -p.height : p.height;
    header->biPlanes = 1;
    header->biBitCount = WORD(p.bits);
    header->biCompression = BI_RGB;
    if (!p.table.empty()) std::memcpy(info.data() + 10, p.table.data(), p.table.size() * 4);
    void* bits = nullptr;
    // The memory behind bits belongs to the bitmap and goes away with it, so it is not freed here.
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits,
                                      nullptr, 0);
    if (bitmap && bits) {
        pictures::writeDibRows(p, static_cast<uint8_t*>(bits), topDown);
        GdiFlush();
    }
    return bitmap;
}

// A host texture record whose palette starts as a pattern; its pixels go back through slot 608.
struct Texture {
    DeviceRecord* device;
    RasterRecord record{};
    std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0xA5);
    explicit Texture(DeviceRecord* d) : device(d) { record.palette = palette.data(); }
    // Pixels exist only after a successful import or conversion and go back to the device that
    // made them, so a Texture must die before its Session closes that device.
    ~Texture() {
        if (record.pixels) device->freePixels(&record);
    }
    // Packs the rows without their padding, so that pictures compare equal whatever the stride: a
    // 24-bit row of 33 pixels gives 99 bytes.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        const int32_t rowBytes = record.width * int32_t(record.bitsPerPixel / 8);
        for (int32_t y = 0; y < record.height; ++y) {
            const uint8_t* row = record.pixels + intptr_t(y) * record.stride;
            out.insert(out.end(), row, row + rowBytes);
        }
        return out;
    }
};

// Checks both what the import wrote and what it left alone. At 4 bits the first 16 entries must
// equal the picture's table and the other 240 still hold 0xA5; above 8 bits the whole palette must
// be untouched.
bool palettesAgree(const Texture& t, const Picture& p) {
    const size_t entries = p.bits <= 8 ? size_t(1) << p.bits : 0;
    for (size_t i = 0; i < 256; ++i) {
        const bool copied = i < entries;
        if (t.palette[3 * i] != (copied ? p.table[i].red : 0xA5) ||
            t.palette[3 * i + 1] != (copied ? p.table[i].green : 0xA5) ||
            t.palette[3 * i + 2] != (copied ? p.table[i].blue : 0xA5))
            return false;
    }
    return true;
}

// Opens a device for one test and checks for leaked blocks at the end. Tests declare it first, so
// that their textures are destroyed, and their pixels freed, before the count is compared.
struct Session {
    std::unique_ptr<host::Engine> engine = host::makeEngine();
    DeviceRecord* record = &engine->instance.device;
    // Taken after the engine exists and before the device opens; members initialise in this order,
    // so the engine's own blocks are part of the baseline.
    uint32_t blocksBefore = host::memoryStats().liveBlocks;
    bool open = wine_test::openDibSectionDevice(*engine, nullptr);
    ~Session() {
        if (open) record->close(0);
        record->release();
        CHECK_EQ(host::memoryStats().liveBlocks, blocksBefore);
    }
};

// Returns the full path, or an empty string if the file cannot be opened; the caller deletes the
// file. Binary mode keeps 0x0A bytes from being expanded to two.
std::string writeFile(const char* name, const std::vector<uint8_t>& bytes) {
    char directory[MAX_PATH];
    GetTempPathA(MAX_PATH, directory);
    const std::string path = std::string(directory) + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return {};
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

}  // namespace

// Every depth, either row order, with and without resampling (8 × 8 into the 16 × 16 small texture).
WINE_TEST(ImportOfDibSectionsMatchesTheLinuxExpectations) {
    Session s;
    REQUIRE(s.open);
    for (int32_t bits : {1, 4, 8, 16, 24, 32})
        for (bool topDown : {false, true})
            for (bool resample : {false, true}) {
                // The depth is the seed, so all four combinations of row order and resampling
                // import the same picture.
                const Picture p = pictures::randomPicture(bits, 8, 8, uint32_t(bits));
                HostBitmap b(dibSection(p, topDown));
                Texture t(s.record);
                // The chain stops at the first failure, so pixels are read only after the import
                // delivered some. The result packs the source size, width in the high half: 8 ×
                // 65536 + 8, even when the texture becomes 16 × 16.
                bool ok = CHECK(b.bitmap != nullptr) &&
                          CHECK_EQ(s.record->importBitmap(b.handles, resample ? 1 : 0, &t.record), 8u * 65536 + 8) &&
                          CHECK(t.record.pixels != nullptr) && CHECK(palettesAgree(t, p));
                // Doubling 8 × 8 puts each target pixel inside a single source pixel, so nothing
                // is averaged and the match must be exact.
                if (ok && resample)
                    ok = CHECK_EQ(t.record.width, 16) && CHECK_EQ(t.record.height, 16) &&
                         CHECK_EQ(pictures::largestDifference(t.bytes(), pictures::boxFilter(p, 16, 16)), 0.0);
                else if (ok)
                    ok = CHECK_EQ(t.record.depth, bits <= 8 ? 8u : 24u) && CHECK(t.bytes() == pictures::copied(p));
                if (!ok) std::printf("  in: %d bits, %s%s\n", bits, topDown ? "top-down" : "bottom-up", resample ? ", resampled" : "");
            }
}

// Odd widths in either row order, copied and resampled, and bitmaps wider than the texture.
WINE_TEST(ImportOfOddWidthsMatchesTheLinuxExpectations) {
    Session s;
    REQUIRE(s.open);
    uint32_t seed = 40;
    for (const pictures::OddCase& c : pictures::kOddCases)
        for (bool topDown : {false, true})
            for (bool resample : {false, true}) {
                const Picture p = pictures::randomPicture(c.bits, c.width, c.height, ++seed);
                HostBitmap b(dibSection(p, topDown));
                Texture t(s.record);
                bool ok = CHECK(b.bitmap != nullptr) &&
                          CHECK_EQ(s.record->importBitmap(b.handles, resample ? 1 : 0, &t.record),
                                   uint32_t(c.width) * 65536 + uint32_t(c.height));
                if (ok && resample) {
                    // A tall target is a stack of squares as wide as the texture, so the rounding
                    // bound is worked out for one square and its share of the source rows.
                    const int32_t squares = c.targetHeight / c.targetWidth;
                    ok = CHECK_EQ(t.record.width, c.targetWidth) && CHECK_EQ(t.record.height, c.targetHeight) &&
                         CHECK(pictures::largestDifference(t.bytes(), pictures::boxFilter(p, c.targetWidth, c.targetHeight)) <=
                               pictures::roundingBound(c.width, c.height / squares, c.targetWidth, c.targetWidth));
                } else if (ok) {
                    ok = CHECK_EQ(t.record.width, c.width) && CHECK(t.bytes() == pictures::copied(p));
                }
                if (!ok)
                    std::printf("  in: %d bits, %d x %d, %s%s\n", c.bits, c.width, c.height,
                                topDown ? "top-down" : "bottom-up", resample ? ", resampled" : "");
            }
}

// Random 24-bit pictures downsampled and stacked, within the rounding bound of the Linux tests.
WINE_TEST(ResampledImportAgreesWithABoxFilter) {
    Session s;
    REQUIRE(s.open);
    struct Case {
        int32_t width, height, targetWidth, targetHeight;
    };
    const Case cases[] = {{200, 150, 128, 128}, {64, 256, 128, 512}, {33, 45, 16, 16}};
    uint32_t seed = 40;
    for (const Case& c : cases) {
        const Picture p = pictures::randomPicture(24, c.width, c.height, ++seed);
        HostBitmap b(dibSection(p, false));
        Texture t(s.record);
        CHECK_EQ(s.record->importBitmap(b.handles, 1, &t.record), uint32_t(c.width) * 65536 + uint32_t(c.height));
        // Buffers of different sizes cannot be compared; CHECK has recorded the failure, so go on
        // with the next case.
        if (!CHECK_EQ(t.record.width, c.targetWidth) || !CHECK_EQ(t.record.height, c.targetHeight)) continue;
        // For 64 × 256 into 128 × 512 this is 4, and the bound is taken for 64 × 64 into 128 ×
        // 128.
        const int32_t squares = c.targetHeight / c.targetWidth;
        CHECK(pictures::largestDifference(t.bytes(), pictures::boxFilter(p, c.targetWidth, c.targetHeight)) <=
              pictures::roundingBound(c.width, c.height / squares, c.targetWidth, c.targetWidth));
    }
}

// Device-dependent bitmaps: a monochrome one reads back as black and white indices, a 32-bit one
// as its colours.
WINE_TEST(ImportOfCreateBitmapBitmaps) {
    Session s;
    REQUIRE(s.open);
    const uint8_t mono[2 * 2] = {0xA0, 0, 0x50, 0};  // rows of 16 bits: 1010, 0101
    HostBitmap b(CreateBitmap(4, 2, 1, 1, mono));
    Texture t(s.record);
    CHECK_EQ(s.record->importBitmap(b.handles, 0, &t.record), 4u * 65536 + 2);
    CHECK(t.bytes() == (std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 1}));
    // Entry 0 is black and entry 1, from byte 3, white. Byte 6 opens entry 2, which one bit per
    // pixel cannot reach, so the pattern must remain.
    CHECK_EQ(t.palette[0], 0);
    CHECK_EQ(t.palette[3], 255);
    CHECK_EQ(t.palette[6], 0xA5);

    const uint32_t colours[2] = {0x00102030, 0x00FFEEDD};  // 0x00RRGGBB
    HostBitmap c(CreateBitmap(2, 1, 1, 32, colours));
    Texture u(s.record);
    CHECK_EQ(s.record->importBitmap(c.handles, 0, &u.record), 2u * 65536 + 1);
    CHECK(u.bytes() == (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF, 0xEE, 0xDD}));
}

// BMP files the test writes, loaded with LoadImage as a host loads its textures: an 8-bit texture
// of texture shape comes in as indices with its palette; a 64 × 64 one is resampled to the
// 128 × 128 texture, then converted through slot 52 into 16-bit texels.
WINE_TEST(ImportOfBmpFilesLoadedWithLoadImage) {
    Session s;
    REQUIRE(s.open);
    const Picture shaped = pictures::randomPicture(8, 128, 256, 50);
    const std::string shapedPath = writeFile("kx_import_shaped.bmp", pictures::bmpFile(shaped));
    REQUIRE(!shapedPath.empty());
    // LR_CREATEDIBSECTION keeps the file's 8-bit format instead of converting to the display's;
    // the zero sizes keep its dimensions.
    HostBitmap b(static_cast<HBITMAP>(
        LoadImageA(nullptr, shapedPath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
    REQUIRE(b.bitmap != nullptr);
    Texture t(s.record);
    // Resampling is requested, yet a 128 × 256 picture already has texture shape and must arrive
    // unchanged.
    CHECK_EQ(s.record->importBitmap(b.handles, 1, &t.record), 128u * 65536 + 256);
    CHECK_EQ(t.record.depth, 8u);
    CHECK(palettesAgree(t, shaped));
    CHECK(t.bytes() == pictures::copied(shaped));

    const Picture small = pictures::randomPicture(8, 64, 64, 51);
    const std::string smallPath = writeFile("kx_import_small.bmp", pictures::bmpFile(small));
    HostBitmap c(static_cast<HBITMAP>(
        LoadImageA(nullptr, smallPath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
    REQUIRE(c.bitmap != nullptr);
    Texture u(s.record);
    CHECK_EQ(s.record->importBitmap(c.handles, 1, &u.record), 64u * 65536 + 64);
    // The loop below reads 128 × 128 texels, so a wrong size has to end the test here.
    REQUIRE_EQ(u.record.width, 128);
    REQUIRE_EQ(u.record.height, 128);
    CHECK_EQ(pictures::largestDifference(u.bytes(), pictures::boxFilter(small, 128, 128)), 0.0);

    RasterRecord texels{};
    // The depth alone states the wanted format; the conversion supplies the pixels and stride read
    // below.
    texels.depth = 16;
    REQUIRE(s.record->convertRaster(&u.record, &texels, 0) == &texels);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            const uint32_t c = small.rgb(x / 2, y / 2);
            // Keeps the top 5, 6 and 5 bits of red, green and blue: 0x102030 gives 0x1000 | 0x0100
            // | 0x0006 = 0x1106. Dark colours such as 0x070307 also come out as zero and become 1.
            uint32_t expected = (c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F);
            if (!expected) expected = 1;  // black stays visible
            const uint8_t* p = texels.pixels + intptr_t(y) * texels.stride + 2 * x;
            wrong += (p[0] | p[1] << 8) != int32_t(expected);
        }
    CHECK_EQ(wrong, 0);
    // No Texture owns this record, so its pixels are freed by hand before the Session counts
    // blocks.
    s.record->freePixels(&texels);
    DeleteFileA(shapedPath.c_str());
    DeleteFileA(smallPath.c_str());
}
