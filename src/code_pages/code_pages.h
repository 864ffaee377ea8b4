// The two 8-bit character sets the fonts are laid out in: the IBM PC
// code page 437 and Mazovia (CP437 with the Polish letters in its upper half).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foliant::psf {

enum class Charset { kCp437, kMazovia };

std::optional<Charset> ParseCharset(std::string_view name);

// The Unicode code point shown by each of the 256 codes; code 0 maps to 0
// (no character: its glyph is blank).
const std::array<char32_t, 256>& CharsetTable(Charset charset);

// The 18 Polish letters and their Mazovia codes.
struct PolishLetter {
  char32_t code_point;
  uint8_t code;
};
extern const std::array<PolishLetter, 18> kMazoviaPolishLetters;

// Appends `c` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace foliant::psf
