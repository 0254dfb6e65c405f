// The texture-file readers against files a host may meet by mistake or malice: sizes told from the
// header before any pixel memory is asked for, no exception out of a reader when memory is short,
// a message that says what is wrong with the file, the colour masks of every BMP header length,
// and the PNG round trip of the frames.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/png/png_image.h"
#include "host/png/png_texture.h"
#include "host/texture_file.h"
#include "support/raster_fixture.h"

namespace {

using TextureFileRobustness = kxtest::RasterFixture;

std::filesystem::path scratch(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("kx_texture_files-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void putBig(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
void chunk(std::vector<uint8_t>& b, const char* type, const std::vector<uint8_t>& data) {
    putBig(b, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    b.insert(b.end(), body.begin(), body.end());
    putBig(b, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}
// A PNG of the declared size and colour type (2 RGB, 6 RGBA) whose image data is `idat`.
std::vector<uint8_t> pngBytes(uint32_t width, uint32_t height, uint8_t colourType, const std::vector<uint8_t>& idat) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    putBig(ihdr, width);
    putBig(ihdr, height);
    ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
    chunk(b, "IHDR", ihdr);
    chunk(b, "IDAT", idat);
    chunk(b, "IEND", {});
    return b;
}

// BMP bytes with a header of `headerSize` bytes (40 and more), 32 bits per pixel, bit-field masks
// placed where that header length keeps them, and the given pixels (one row).
std::vector<uint8_t> maskedBmp(uint32_t headerSize, const uint32_t masks[3], const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    const bool inHeader = headerSize >= 52;
    const uint32_t offset = 14 + headerSize + (inHeader ? 0 : 12);
    b.push_back('B'), b.push_back('M');
    put(offset + 4 * uint32_t(pixels.size()), 4), put(0, 4), put(offset, 4);
    put(headerSize, 4), put(uint32_t(pixels.size()), 4), put(1, 4), put(1, 2), put(32, 2);
    put(3, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
    if (inHeader) {
        for (int i = 0; i < 3; ++i) put(masks[i], 4);
        while (b.size() < 14 + headerSize) put(0, 1);
    } else {
        while (b.size() < 14 + headerSize) put(0xEE, 1);  // header bytes that are no masks
        for (int i = 0; i < 3; ++i) put(masks[i], 4);
    }
    for (uint32_t p : pixels) put(p, 4);
    return b;
}

// A PNG declaring 16384 x 16384 pixels in a few dozen bytes: refused as a texture from its header,
// before the reader asks for a gigabyte.
TEST_F(TextureFileRobustness, AHugeDeclaredSizeIsRefusedFromTheHeader) {
    for (uint8_t colourType : {uint8_t(2), uint8_t(6)}) {
        const auto path = scratch("huge.png");
        writeBytes(path, pngBytes(16384, 16384, colourType, {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
        std::string error;
        EXPECT_FALSE(host::loadTextureFile(*record(), path.string(), 0, 255, error));
        EXPECT_NE(error.find("16384 x 16384 is not a texture size"), std::string::npos) << error;
    }
    // A BMP of 16384 x 16384 one-bit pixels (32 MiB): refused before it is decoded into 256 MiB.
    std::vector<uint8_t> bmp(14 + 40 + 8 + 2048u * 16384u, 0);
    const uint32_t fields[] = {0, 0, 62, 40, 16384, 16384};
    const size_t at[] = {2, 6, 10, 14, 18, 22};
    for (int i = 0; i < 6; ++i) std::memcpy(&bmp[at[i]], &fields[i], 4);
    bmp[0] = 'B', bmp[1] = 'M', bmp[26] = 1, bmp[28] = 1;
    host::ImageFile image;
    std::string error;
    EXPECT_FALSE(host::decodeBmp(bmp, "huge.bmp", image, error, host::ImageSizes::Texture));
    EXPECT_NE(error.find("huge.bmp: 16384 x 16384 is not a texture size"), std::string::npos) << error;
    EXPECT_TRUE(image.pixels.empty());
}

#if !defined(__SANITIZE_ADDRESS__)
// Where memory is short, a reader answers with a message instead of throwing out of the host's call
// (a child process whose address space is limited reads a PNG declaring 1 GiB of pixels).
TEST_F(TextureFileRobustness, ShortMemoryIsAMessageNotAnException) {
    const auto path = scratch("gigabyte.png");
    writeBytes(path, pngBytes(16384, 16384, 6, {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (256u << 20);
        const rlimit space{limit, limit};
        setrlimit(RLIMIT_AS, &space);
        host::ImageFile image;
        std::string error;
        const bool read = host::readPngFile(path.string(), image, error);
        _exit(!read && error.find("has no memory for its 16384 x 16384 pixels") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader died (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no message about the memory";
}
#endif

// What is wrong with a file, in the words a host developer needs.
TEST_F(TextureFileRobustness, MessagesSayWhatIsWrongWithTheFile) {
    host::Image565 frame;
    frame.width = frame.height = 16;
    frame.pixels.assign(256, 0x1234);
    const auto good = scratch("good.png");
    ASSERT_TRUE(host::writePng(good.string(), frame));
    std::ifstream in(good, std::ios::binary);
    const std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 60u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    const Case cases[] = {
        {"empty.png", {}, "empty.png: is empty"},
        {"random.png", std::vector<uint8_t>(100, 0x5A), "random.png: is neither a PNG nor a BMP file"},
        {"cut.png", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), "cut.png: is cut short"},
    };
    for (const Case& c : cases) {
        const auto path = scratch(c.name);
        writeBytes(path, c.bytes);
        std::string error;
        EXPECT_FALSE(host::loadTextureFile(*record(), path.string(), 0, 255, error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }

    std::string error;
    const auto directory = scratch("folder.png");
    std::filesystem::create_directories(directory);
    EXPECT_FALSE(host::loadTextureFile(*record(), directory.string(), 0, 255, error));
    EXPECT_NE(error.find("folder.png: is a directory"), std::string::npos) << error;

    // Past 64 MiB the size alone refuses the file (a sparse file: nothing to read in it).
    const auto large = scratch("large.bmp");
    { std::ofstream create(large, std::ios::binary); }
    std::filesystem::resize_file(large, (64u << 20) + 1);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(host::readImageFile(large.string(), bytes, error));
    EXPECT_NE(error.find("large.bmp: is larger than an image file this host reads (64 MiB)"), std::string::npos)
        << error;
    EXPECT_TRUE(bytes.empty()) << "refused before reading";
    std::filesystem::remove_all(scratch("").parent_path());
}

// A PNG with a valid header and corrupt image data fails with its message and leaks nothing (the
// leak shows under LeakSanitizer).
TEST_F(TextureFileRobustness, CorruptImageDataLeaksNothing) {
    const auto path = scratch("corrupt.png");
    writeBytes(path, pngBytes(16, 16, 2, {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56}));
    std::string error;
    EXPECT_FALSE(host::loadTextureFile(*record(), path.string(), 0, 255, error));
    EXPECT_NE(error.find("corrupt.png: "), std::string::npos) << error;
    EXPECT_EQ(error.find("is cut short"), std::string::npos) << error;
}

// The bit-field masks of 32-bit pixels stand behind a 40-, 44- or 48-byte header and inside a
// header of 52 bytes or more; narrow masks widen to full intensity.
TEST_F(TextureFileRobustness, BitFieldMasksOfEveryHeaderLength) {
    const uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
    // Full intensity, each component at half (16 of 31, 32 of 63) and nothing.
    const std::vector<uint32_t> pixels = {0xFFFF, 0x8000, 0x0400, 0x0010, 0};
    const std::vector<uint8_t> expected = {255, 255, 255, 131, 0, 0, 0, 129, 0, 0, 0, 131, 0, 0, 0};
    for (uint32_t headerSize : {40u, 44u, 48u, 52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        host::ImageFile image;
        std::string error;
        ASSERT_TRUE(host::decodeBmp(maskedBmp(headerSize, masks565, pixels), "masks.bmp", image, error)) << error;
        EXPECT_EQ(image.bitsPerPixel, 24);
        EXPECT_EQ(image.pixels, expected);
    }
}

// Every 5-6-5 pixel survives a PNG round trip.
TEST_F(TextureFileRobustness, EveryPixelSurvivesThePngRoundTrip) {
    host::Image565 all;
    all.width = all.height = 256;
    for (uint32_t p = 0; p < 65536; ++p) all.pixels.push_back(uint16_t(p));
    const auto path = scratch("all.png");
    ASSERT_TRUE(host::writePng(path.string(), all));
    host::Image565 back;
    ASSERT_TRUE(host::readPng(path.string(), back));
    ASSERT_EQ(back.pixels.size(), all.pixels.size());
    for (uint32_t p = 0; p < 65536; ++p) ASSERT_EQ(back.pixels[p], all.pixels[p]) << "pixel " << p;
}

}  // namespace
