// PSF1 and PSF2 console fonts (as Debian's console-setup ships them), read
// from plain or gzipped files, and their glyphs laid out by a code page.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "code_pages.h"

namespace foliant::psf {

struct PsfFont {
  uint32_t glyph_count = 0;
  uint32_t width = 0;   // pixels
  uint32_t height = 0;  // pixel rows = bytes per glyph when width <= 8
  uint32_t bytes_per_row = 0;
  std::vector<uint8_t> glyphs;  // glyph_count * height * bytes_per_row
  bool has_unicode_table = false;
  // (code point, glyph) pairs from the font's Unicode table, in table order.
  std::vector<std::pair<char32_t, uint32_t>> unicode;

  std::optional<uint32_t> GlyphOf(char32_t code_point) const;
};

// Parses a PSF1 or PSF2 font from its (already decompressed) bytes. On
// failure returns nothing and sets `error`.
std::optional<PsfFont> ParsePsf(std::span<const uint8_t> bytes, std::string& error);

// The bytes of a file, gunzipped when they are gzipped (one member or
// several). Refuses bytes that unpack to more than `limit`.
std::optional<std::vector<uint8_t>> MaybeGunzip(std::vector<uint8_t> bytes, std::string& error,
                                                size_t limit = size_t{16} << 20);

// Reads a whole file (a regular file of at most `limit` bytes), gunzipping
// it when it is gzipped. Refuses files that unpack to more than `limit`
// bytes.
std::optional<std::vector<uint8_t>> ReadMaybeGzipped(const std::string& path, std::string& error,
                                                     size_t limit = size_t{16} << 20);

struct Layout {
  uint32_t height = 0;
  std::vector<uint8_t> glyphs;         // 256 * height bytes, glyph c at c * height
  std::vector<uint8_t> missing_codes;  // codes whose character the font has no glyph for
};

// Draws glyph `target` as the capital `base` under the acute accent of
// `model` (a capital with an acute whose plain letter is `plain`): the
// accent rows of `model` above its letter, and `base` squeezed into the
// rows `model`'s letter uses by dropping repeated rows. False when the
// glyphs do not allow it.
bool ComposeAcuteCapital(Layout& layout, uint8_t target, uint8_t base, uint8_t model,
                         uint8_t plain);

// Lays out 256 glyphs of 8 pixels by `charset`: code c gets the glyph of
// the code point the charset gives c, from the first of `fonts` whose
// Unicode table has it (the solid pointers of 10h and 11h are drawn when no
// font has them). Code 0 is always blank, and so is 20h for
// Mazovia. A font without a Unicode table is taken glyph for glyph. All
// fonts must have the same height; fonts wider than 8 pixels are refused.
std::optional<Layout> LayoutGlyphs(std::span<const PsfFont> fonts, Charset charset,
                                   std::string& error);

}  // namespace foliant::psf
