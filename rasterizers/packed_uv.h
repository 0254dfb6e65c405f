// The packed texture coordinate of the affine span loops: u and v in one 32-bit word.
//
//   bit 31 30        24 23       16 15 14         8 7         0
//      [ g | v texel    | v fraction | g | u texel   | u fraction ]
//
// Each lane holds 15 bits (7 bits of texel, 8 of fraction for a 128-texel texture; a 16-texel
// texture uses texel bits 8-11 of a lane); the guard bits 15 and 31 are cleared after every step,
// so each lane wraps on its own modulo one repeat.
#pragma once

#include "kx_abi.h"

namespace kx {

inline constexpr uint32_t UVLaneMask = 0x7FFF7FFF;

// A 16.16 coordinate (or step), 1.0 = one repeat, as a 15-bit lane: its fraction bits halved.
constexpr uint32_t uvLane(int32_t c) { return (static_cast<uint32_t>(c) & 0xFFFE) >> 1; }
constexpr uint32_t packUV(int32_t u, int32_t v) { return uvLane(u) | (uvLane(v) << 16); }
constexpr uint32_t addUV(uint32_t uv, uint32_t step) { return (uv + step) & UVLaneMask; }

// Texel index (not bytes) of a packed coordinate: row-major, 128 or 16 texels a row.
constexpr uint32_t texelIndex128(uint32_t uv) { return ((uv >> 24) & 0x7F) * 128 + ((uv >> 8) & 0x7F); }
constexpr uint32_t texelIndex16(uint32_t uv) { return ((uv >> 24) & 0xF) * 16 + ((uv >> 8) & 0xF); }

// Dithered sampling with dither byte b: u moves by b as a signed byte (in 1/256 texel), v by a
// 16-bit offset of high byte 0xFF or 0x00 (bit 7 of b) and low byte b XOR 0xAA; the running
// coordinate itself is not changed.
constexpr int32_t ditherOffsetU(uint8_t b) { return static_cast<int8_t>(b); }
constexpr int32_t ditherOffsetV(uint8_t b) {
    return static_cast<int16_t>(((b & 0x80) ? 0xFF00 : 0x0000) | (b ^ 0xAA));
}
constexpr uint32_t ditheredU(uint32_t uv, uint8_t b) { return (uv + static_cast<uint32_t>(ditherOffsetU(b))) >> 8; }
constexpr uint32_t ditheredV(uint32_t uv, uint8_t b) {
    return ((uv >> 16) + static_cast<uint32_t>(ditherOffsetV(b))) >> 8;
}
constexpr uint32_t ditheredTexelIndex128(uint32_t uv, uint8_t b) {
    return (ditheredV(uv, b) & 0x7F) * 128 + (ditheredU(uv, b) & 0x7F);
}
constexpr uint32_t ditheredTexelIndex16(uint32_t uv, uint8_t b) {
    return (ditheredV(uv, b) & 0xF) * 16 + (ditheredU(uv, b) & 0xF);
}

static_assert(uvLane(0x8000) == 0x4000 && uvLane(-2) == 0x7FFF);
static_assert(texelIndex128(packUV(0x14000, 0x4000)) == texelIndex128(packUV(0x4000, 0x4000)));
static_assert(ditherOffsetV(0x02) == 0xA8 && ditherOffsetV(0x82) == -216 && ditherOffsetU(0x82) == -126);

}  // namespace kx
