// Two 16-bit lanes packed in one 32-bit word, the form of the texture coordinate and light
// interpolants in SpanState.
#pragma once

#include <cstdint>

namespace kx {

// Two 16-bit lanes in one word: high × 65536 + low, the low lane taken as signed, so that one 32-bit
// addition of a packed step advances both lanes exactly.
//
//   bit 31          16 15           0
//      [ high lane     | low lane     ]   (a negative low lane borrows one from the high lane)
constexpr uint32_t packLanes(int32_t high, int32_t low) {
    return (static_cast<uint32_t>(high) << 16) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(low)));
}
constexpr uint16_t lowLane(uint32_t word) { return static_cast<uint16_t>(word); }
constexpr uint16_t highLane(uint32_t word) {
    return static_cast<uint16_t>((word - static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word)))) >> 16);
}
static_assert(highLane(packLanes(0x1F00, -5)) == 0x1F00 && lowLane(packLanes(0x1F00, -5)) == 0xFFFB);

}  // namespace kx
