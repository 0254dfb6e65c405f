// The host's texture loader: image files decoded and converted through the device's slot 52.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstring>

#include "host/png/png_texture.h"
#include "host/texture_file.h"
#include "support/raster_fixture.h"

namespace {

using TextureFile = kxtest::RasterFixture;

const std::string kTextures = std::string(KX_SOURCE_DIR) + "/demo/textures/";

constexpr uint16_t rgb(int r, int g, int b) { return uint16_t((r << 11) | (g << 6) | b); }

uint16_t texel(const host::Material& m, int size, int u, int v) { return m.texels[size_t(v) * size + u]; }

// BMP file bytes: a 40-byte header, the colour table, then the rows as given (already padded).
std::vector<uint8_t> bmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint32_t>& table,
                         const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t offset = 14 + 40 + 4 * uint32_t(table.size());
    b.push_back('B'), b.push_back('M');
    put(offset + uint32_t(rows.size()), 4), put(0, 4), put(offset, 4);
    put(40, 4), put(uint32_t(width), 4), put(uint32_t(height), 4), put(1, 2), put(bits, 2);
    put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(uint32_t(table.size()), 4), put(0, 4);
    for (uint32_t c : table) put(c, 4);  // 0x00RRGGBB is stored blue, green, red, 0
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

TEST_F(TextureFile, DemoTexturesConvertToTheirTexels) {
    struct Probe {
        const char* file;
        int size, u, v;
        uint16_t expected;
    };
    // Hand-picked texels of each drawing: mortar and brick, tile border and faces, the face's clear
    // corner, eye and mouth, the checker's two blues, the stripes, the glass frame, pane and clear centre.
    const Probe probes[] = {
        {"brick.bmp", 128, 0, 0, rgb(18, 18, 17)},    {"brick.bmp", 128, 5, 5, rgb(22, 9, 6)},
        {"brick.bmp", 128, 40, 5, rgb(24, 10, 6)},    {"tile.bmp", 128, 16, 3, rgb(8, 8, 9)},
        {"tile.bmp", 128, 3, 3, rgb(24, 24, 22)},     {"tile.bmp", 128, 20, 3, rgb(14, 15, 17)},
        {"face.bmp", 16, 0, 0, 0},                    {"face.bmp", 16, 5, 5, rgb(2, 2, 4)},
        {"face.bmp", 16, 7, 11, rgb(20, 2, 2)},       {"face.bmp", 16, 8, 8, rgb(31, 28, 4)},
        {"checker.bmp", 16, 0, 0, rgb(20, 26, 31)},   {"checker.bmp", 16, 4, 0, rgb(4, 12, 28)},
        {"stripe.bmp", 16, 0, 0, rgb(30, 26, 18)},    {"stripe.bmp", 16, 3, 0, rgb(30, 12, 2)},
        {"glass.bmp", 128, 2, 30, rgb(10, 6, 2)},     {"glass.bmp", 128, 10, 10, rgb(6, 22, 26)},
        {"glass.bmp", 128, 30, 30, 0},
    };
    for (const Probe& p : probes) {
        std::string error;
        auto m = host::loadTextureFile(*record(), kTextures + p.file, 1, 255, error);
        ASSERT_TRUE(m) << error;
        ASSERT_EQ(m->texels.size(), size_t(p.size) * p.size) << p.file;
        EXPECT_EQ(texel(*m, p.size, p.u, p.v), p.expected) << p.file << " at " << p.u << ", " << p.v;
        EXPECT_EQ(m->record.texture->texels, m->texels.data());
        EXPECT_EQ(m->record.renderMode, 1);
    }
}

TEST_F(TextureFile, PngWithAndWithoutAlpha) {
    // 16 × 16 RGBA: clear at (0, 0), opaque black at (1, 0), a colour elsewhere.
    std::vector<uint8_t> rgba(16 * 16 * 4, 0);
    for (size_t i = 0; i < 256; ++i) {
        rgba[4 * i] = 255, rgba[4 * i + 1] = 128, rgba[4 * i + 2] = 64, rgba[4 * i + 3] = 255;
    }
    std::memset(&rgba[0], 0, 4);
    rgba[4] = rgba[5] = rgba[6] = 0;
    const std::string path = ::testing::TempDir() + "texture_file_test.png";
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png.height = 16;
    png.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr));
    std::string error;
    auto m = host::loadTextureFile(*record(), path, 0, 255, error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(texel(*m, 16, 0, 0), 0) << "alpha 0 is the clear texel";
    EXPECT_EQ(texel(*m, 16, 1, 0), 0x0001) << "opaque black stays visible";
    EXPECT_EQ(texel(*m, 16, 2, 0), 0xFC08);

    png.format = PNG_FORMAT_RGB;  // the same image without alpha: nothing is clear
    std::vector<uint8_t> rgb(16 * 16 * 3);
    for (size_t i = 0; i < 256; ++i) std::memcpy(&rgb[3 * i], &rgba[4 * i], 3);
    ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr));
    m = host::loadTextureFile(*record(), path, 0, 255, error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(texel(*m, 16, 0, 0), 0x0001);
    EXPECT_EQ(texel(*m, 16, 2, 0), 0xFC08);
    std::remove(path.c_str());
}

TEST_F(TextureFile, BmpDepthsAndRowOrders) {
    host::ImageFile image;
    std::string error;
    // 1 bit, bottom-up, 2 × 2: bottom row 10, top row 01.
    ASSERT_TRUE(host::decodeBmp(bmp(2, 2, 1, {0x000000, 0xFFFFFF}, {0x80, 0, 0, 0, 0x40, 0, 0, 0}), "one", image, error))
        << error;
    EXPECT_EQ(image.bitsPerPixel, 8);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 1, 1, 0}));
    EXPECT_EQ(image.palette[3], 255);
    // 4 bits, top-down (negative height), 3 × 1: indices 2, 15, 1.
    ASSERT_TRUE(host::decodeBmp(bmp(3, -1, 4, std::vector<uint32_t>(16, 0x102030), {0x2F, 0x10, 0, 0}), "four",
                                image, error));
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{2, 15, 1}));
    EXPECT_EQ(image.palette[45], 0x10);
    EXPECT_EQ(image.palette[47], 0x30);
    // 24 bits: stored blue, green, red.
    ASSERT_TRUE(host::decodeBmp(bmp(1, 1, 24, {}, {1, 2, 3, 0}), "rgb", image, error));
    EXPECT_EQ(image.bitsPerPixel, 24);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{3, 2, 1}));
}

TEST_F(TextureFile, BadFilesGetAMessageNamingThem) {
    std::string error;
    EXPECT_FALSE(host::loadTextureFile(*record(), "/no/such/texture.bmp", 0, 255, error));
    EXPECT_NE(error.find("/no/such/texture.bmp"), std::string::npos) << error;

    host::ImageFile image;
    const std::vector<uint8_t> good = bmp(2, 2, 8, {0}, std::vector<uint8_t>(8, 0));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    std::vector<uint8_t> rle = good;
    rle[30] = 1;
    std::vector<uint8_t> huge = good;
    huge[21] = 0x7F;
    std::vector<uint8_t> sixteen = bmp(1, 1, 16, {}, {0, 0, 0, 0});
    const Case cases[] = {{"empty", {}}, {"text", std::vector<uint8_t>(80, 'x')}, {"cut short", cut},
                          {"compressed", rle}, {"too wide", huge}, {"16 bits", sixteen}};
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(host::decodeBmp(c.bytes, "bad.bmp", image, error)) << c.what;
        EXPECT_EQ(error.rfind("bad.bmp: ", 0), 0u) << c.what << ": " << error;
    }

    // A readable image of the wrong size, and a device that is not open.
    ASSERT_TRUE(host::decodeBmp(good, "small.bmp", image, error));
    EXPECT_FALSE(host::makeTextureFromImage(*record(), image, "small.bmp", 0, 255, error));
    EXPECT_NE(error.find("small.bmp: 2 x 2 is not a texture size"), std::string::npos) << error;
    DeviceRecord closed{};
    image.width = image.height = 16;
    image.pixels.assign(256, 0);
    EXPECT_FALSE(host::makeTextureFromImage(closed, image, "closed.bmp", 0, 255, error));
    EXPECT_NE(error.find("closed.bmp"), std::string::npos);
}

TEST_F(TextureFile, AFailedConversionLeavesNothingBehind) {
    host::ImageFile image;
    image.width = image.height = 16;
    image.bitsPerPixel = 24;
    image.pixels.assign(16 * 16 * 3, 200);
    host::failAllocation(host::Service::Any, 0, -1);
    std::string error;
    EXPECT_FALSE(host::makeTextureFromImage(*record(), image, "mem.bmp", 0, 255, error));
    EXPECT_NE(error.find("mem.bmp"), std::string::npos);
    host::clearAllocationFailures();
    auto m = host::makeTextureFromImage(*record(), image, "mem.bmp", 0, 255, error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(texel(*m, 16, 15, 15), rgb(25, 25, 25));  // 200: 25 at five bits, 50 at six
}

// A header that claims more than the file holds: the decoder reads nothing past the end of the file
// (the fault shows under the address sanitizer).
TEST_F(TextureFile, HeadersThatOverstateTheFile) {
    host::ImageFile image;
    std::string error;
    // A 32-bit file with masks (compression 3) and a 44-byte header that ends the file: the masks
    // would lie past its end.
    std::vector<uint8_t> masked = bmp(1, 1, 32, {}, {});
    masked[14] = 44;
    masked[30] = 3;
    masked.insert(masked.end(), 4, 0);
    const std::vector<uint8_t> exact(masked.begin(), masked.end());  // no spare capacity to read into
    EXPECT_FALSE(host::decodeBmp(exact, "masks.bmp", image, error));
    EXPECT_EQ(error.rfind("masks.bmp: ", 0), 0u) << error;
}

}  // namespace
