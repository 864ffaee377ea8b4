// The text screen's font: 256 glyphs of 8 x 16 pixels in the CP437 layout.
#pragma once
#include <cstdint>

namespace foliant::frontend {

inline constexpr int kGlyphHeight = 16;

// The 16 rows of glyph `code`, one byte a row from the top, bit 7 the
// leftmost pixel.
const uint8_t* TextGlyph(uint8_t code);

}  // namespace foliant::frontend
