// The golden frame of the demo's courtyard at 160 x 120 (tests/golden/courtyard.png), drawn with
// the textures painted in code, as a hash of its pixels for the Windows test program, which has
// no PNG reader. The Linux test checks that this hash and the PNG agree; both change only through
// scripts/update-golden.
#pragma once

#include <cstdint>

#include "tests/golden/textured_scene_golden.h"

namespace golden {

inline constexpr int32_t kCourtyardWidth = 160, kCourtyardHeight = 120;
inline constexpr double kCourtyardPhase = 0.45;
inline constexpr uint64_t kCourtyardHash = 0x8EB9BE9CF9071544ull;

}  // namespace golden
