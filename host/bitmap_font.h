// A small bitmap font for labels that a host prints onto its own images (the demo's gallery):
// 5 x 7 glyphs on a 6-pixel advance, printable ASCII; characters it lacks print as a box.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/png/png_image.h"

namespace host {

inline constexpr int32_t kGlyphWidth = 5, kGlyphHeight = 7, kGlyphAdvance = 6;

// The rows of a glyph, top first, bit 4 the leftmost column.
const uint8_t* glyphRows(char c);

// Width in pixels of the text.
inline int32_t textWidth(std::string_view text) {
    return text.empty() ? 0 : int32_t(text.size()) * kGlyphAdvance - 1;
}

// Prints text with its top-left corner at (x, y); pixels outside the image are skipped.
void drawText(Image565& image, int32_t x, int32_t y, std::string_view text, uint16_t colour);

}  // namespace host
