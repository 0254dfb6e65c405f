// The LightTable row of a 16.16 light level. Levels 0..31 select their row; a host light outside
// that range (negative, past 31.x, up to the whole 32-bit range) is held at the nearest row, so no
// light value ever addresses memory outside the table.
#pragma once

#include <cstdint>

namespace kx {

inline constexpr int32_t kLightRows = 32;

constexpr uint32_t lightRow(int32_t level) {
    const int32_t row = level >> 16;
    return static_cast<uint32_t>(row < 0 ? 0 : row >= kLightRows ? kLightRows - 1 : row);
}

static_assert(lightRow(0) == 0 && lightRow(0x1FFFFF) == 31 && lightRow(0x200000) == 31);
static_assert(lightRow(-1) == 0 && lightRow(INT32_MIN) == 0 && lightRow(INT32_MAX) == 31);

}  // namespace kx
