// The per-pixel dither word: its seed at the first pixel of a row and its step to the next.
#pragma once

#include <cstdint>

#include "raster/raster_state.h"
#include "rasterizers/span_state.h"

namespace kx {

// The dither word of the first pixel of a row: column seed of `first` XOR the row word's low byte.
inline uint32_t firstPixelDither(const SpanState& s, int32_t first) {
    return raster.columnDitherBase[first & 7] ^ (s.ditherRow & 0xFF);
}
constexpr uint32_t nextPixelDither(uint32_t d) { return d ^ (d >> 6); }

}  // namespace kx
