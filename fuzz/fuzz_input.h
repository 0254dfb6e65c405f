// The bytes of one fuzz input read as a stream of small choices. Past the end every read
// answers 0, so any input is a complete program.
#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>

namespace fuzz {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return uint16_t(byte() | byte() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
    bool flag() { return byte() & 1; }
    // A value in lo..hi (both included).
    int32_t range(int32_t lo, int32_t hi) {
        const uint32_t span = uint32_t(hi - lo) + 1;
        const uint32_t raw = span <= 256 ? byte() : span <= 65536 ? u16() : u32();
        return lo + int32_t(span ? raw % span : raw);
    }
    // A 16.16 light level as a host's record may hold it: mostly 0 .. 31.99, else one of the ends
    // of the 32-bit range or any 32-bit value.
    int32_t light() {
        static constexpr int32_t ends[] = {INT32_MIN, -1, -0x10000, 0x200000, 0xFF0000, INT32_MAX};
        const uint8_t choice = byte();
        if (choice < 192) return range(0, (32 << 16) - 1);
        if (choice < 224) return pick(ends);
        return int32_t(u32());
    }
    // One of the values of a table.
    template <class T, size_t N> T pick(const T (&values)[N]) { return values[range(0, int32_t(N) - 1)]; }
};

}  // namespace fuzz
