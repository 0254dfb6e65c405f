// The golden images under tests/golden/: a frame compared with its golden pixel for pixel, the
// frame written under the build tree when they differ; with KX_UPDATE_GOLDEN=1 in the environment
// (scripts/update-golden) the frame becomes the golden instead, and where the Windows test program
// reads the golden as a hash (tests/golden/*_golden.h, it has no PNG reader), the hash in that
// header is rewritten too. Look at a new picture before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "host/png/png_image.h"
#include "tests/golden/textured_scene_golden.h"
#include "tests/support/test_output.h"

namespace kxtest {

inline bool updatingGoldens() {
    const char* update = std::getenv("KX_UPDATE_GOLDEN");
    return update && std::strcmp(update, "1") == 0;
}

// tests/golden/NAME.png in the source tree.
inline std::string goldenPath(const std::string& name) {
    return std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

// A golden's hash as a header of tests/golden/ holds it: `inline constexpr uint64_t CONSTANT = 0x…ull;`.
struct GoldenHash {
    const char* header;    // file name in tests/golden/
    const char* constant;  // the constant's name
    uint64_t value;        // the constant as compiled in
};

// Rewrites the value of `hash.constant` in its header; false when the header has no such line.
inline bool writeGoldenHash(const GoldenHash& hash, uint64_t value) {
    const std::string path = std::string(KX_SOURCE_DIR) + "/tests/golden/" + hash.header;
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex line(std::string("(inline constexpr uint64_t ") + hash.constant + " = )0x[0-9A-Fa-f]+ull;");
    std::smatch found;
    if (!std::regex_search(text, found, line)) return false;
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%016llXull;", static_cast<unsigned long long>(value));
    std::ofstream(path, std::ios::trunc) << found.prefix().str() << found[1].str() << hex << found.suffix().str();
    return true;
}

// Empty when the frame equals golden NAME; else what differs (the frame is then written to the
// test output folder as NAME.actual.png).
inline std::string compareWithGolden(const std::string& name, const host::Image565& frame) {
    host::Image565 golden;
    if (!host::readPng(goldenPath(name), golden)) return "no golden " + goldenPath(name) + " (scripts/update-golden makes it)";
    std::ostringstream text;
    if (golden.width != frame.width || golden.height != frame.height) {
        text << "the frame is " << frame.width << " x " << frame.height << ", the golden " << golden.width << " x "
             << golden.height;
    } else {
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < frame.pixels.size(); ++i)
            if (frame.pixels[i] != golden.pixels[i] && differing++ == 0) first = i;
        if (differing == 0) return "";
        text << differing << " pixels differ, the first at (" << first % frame.width << ", " << first / frame.width
             << "): " << frame.pixels[first] << " instead of " << golden.pixels[first];
    }
    const std::string actual = testOutputPath(name + ".actual.png");
    host::writePng(actual, frame);
    text << "; the frame is in " << actual;
    return text.str();
}

// The frame against golden NAME (and the golden against its hash, when it has one); with
// KX_UPDATE_GOLDEN=1 the frame is written as the golden and its hash into the header.
inline void expectGolden(const std::string& name, const host::Image565& frame, const GoldenHash* hash = nullptr) {
    if (updatingGoldens()) {
        ASSERT_TRUE(host::writePng(goldenPath(name), frame)) << goldenPath(name);
        std::printf("wrote %s\n", goldenPath(name).c_str());
        if (hash) {
            const uint64_t value = golden::frameHash(frame.pixels.data(), frame.pixels.size());
            ASSERT_TRUE(writeGoldenHash(*hash, value)) << hash->header << " holds no " << hash->constant;
            std::printf("wrote %s = 0x%016llX into tests/golden/%s\n", hash->constant, static_cast<unsigned long long>(value),
                        hash->header);
        }
        return;
    }
    if (hash) {
        host::Image565 golden;
        if (host::readPng(goldenPath(name), golden)) {
            EXPECT_EQ(golden::frameHash(golden.pixels.data(), golden.pixels.size()), hash->value)
                << "the golden image and its hash in " << hash->header << " disagree";
        }
    }
    EXPECT_EQ(compareWithGolden(name, frame), "") << name;
}

}  // namespace kxtest
