// The host samples (examples/) as a host runs them: each built program loads the shipped
// library by its path, draws its frame and writes it as a BMP, which must equal the sample's
// golden image (tests/golden/sample_NAME.png) pixel for pixel. first_frame opens without options
// (here mode 3, read back through LockRaster), options asks for DIB sections (mode 2). Under Wine
// scripts/test runs the same samples built as Windows programs against the DLL and hands their
// frames to SampleFrames.UnderWine through KX_WINE_SAMPLE_FRAMES; equal goldens make the two
// systems' frames equal too. With KX_UPDATE_GOLDEN=1 the Linux frames become the goldens: look at
// them before committing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/png/png_image.h"
#include "tests/support/golden_frame.h"
#include "tests/support/test_output.h"

namespace {

const char* const kSamples[] = {"first_frame", "options"};

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

// A 24-bit bottom-up BMP as the samples write it, back to 5-6-5 pixels (their expansion of each
// component to 8 bits keeps its top bits, so this is exact).
bool readBmp(const std::string& path, host::Image565& image, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return error = path + " is no BMP", false;
    const uint32_t offset = le(b, 10, 4), width = le(b, 18, 4), height = le(b, 22, 4), bits = le(b, 28, 2);
    const size_t rowBytes = (3 * size_t(width) + 3) & ~size_t(3);
    if (bits != 24 || width == 0 || height == 0 || b.size() < offset + rowBytes * height)
        return error = path + ": not a whole 24-bit BMP", false;
    image.width = int32_t(width), image.height = int32_t(height);
    image.pixels.assign(size_t(width) * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = &b[offset + rowBytes * (height - 1 - y)];
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t blue = row[3 * x], green = row[3 * x + 1], red = row[3 * x + 2];
            image.pixels[size_t(y) * width + x] = uint16_t((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
        }
    }
    return true;
}

TEST(SampleFrames, OnLinuxTheyEqualTheirGoldens) {
    const bool update = kxtest::updatingGoldens();
    for (const char* sample : kSamples) {
        SCOPED_TRACE(sample);
        const std::string bmp = kxtest::testOutputPath(std::string("sample_") + sample + ".bmp");
        std::remove(bmp.c_str());
        const std::string command = std::string(KX_SAMPLES_DIR) + "/" + sample + " " + KX_LIBRARY_PATH + " " + bmp + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command << ": the sample failed or left host blocks behind";
        host::Image565 frame;
        std::string error;
        ASSERT_TRUE(readBmp(bmp, frame, error)) << error;
        if (update) {
            ASSERT_TRUE(host::writePng(kxtest::goldenPath(std::string("sample_") + sample), frame));
            std::printf("wrote %s\n", kxtest::goldenPath(std::string("sample_") + sample).c_str());
            continue;
        }
        EXPECT_EQ(kxtest::compareWithGolden(std::string("sample_") + sample, frame), "") << "the frame is in " << bmp;
    }
}

TEST(SampleFrames, UnderWineTheyEqualTheirGoldens) {
    const char* dir = std::getenv("KX_WINE_SAMPLE_FRAMES");
    if (!dir) GTEST_SKIP() << "scripts/test runs this after the samples ran under Wine";
    for (const char* sample : kSamples) {
        SCOPED_TRACE(sample);
        const std::string bmp = std::string(dir) + "/sample_" + sample + ".bmp";
        host::Image565 frame;
        std::string error;
        ASSERT_TRUE(readBmp(bmp, frame, error)) << error;
        EXPECT_EQ(kxtest::compareWithGolden(std::string("sample_") + sample, frame), "") << "the frame is in " << bmp;
    }
}

}  // namespace
