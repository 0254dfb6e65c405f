// The golden frame of the textured demo scene at 160 × 120 (tests/golden/textured_scene.png),
// as a hash of its pixels for the Windows test program, which has no PNG reader. The Linux test
// checks that this hash and the PNG agree; both change only through scripts/update-golden.
#pragma once

#include <cstddef>
#include <cstdint>

namespace golden {

inline constexpr int32_t kTexturedSceneWidth = 160, kTexturedSceneHeight = 120;
inline constexpr uint64_t kTexturedSceneHash = 0xF9AFA24416CC8514ull;

// FNV-1a over the pixels, row by row, low byte first.
inline uint64_t frameHash(const uint16_t* pixels, size_t count) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < count; ++i)
        for (uint8_t byte : {uint8_t(pixels[i]), uint8_t(pixels[i] >> 8)}) h = (h ^ byte) * 1099511628211ull;
    return h;
}

}  // namespace golden
