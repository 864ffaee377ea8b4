// The text a reading screen shows (the 8-bit codes, Mazovia) as
// UTF-8, for the clipboard and for speech.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace foliant::frontend {

// One line of text per line, each ended by "\n"; code 0 (a blank glyph)
// becomes a space, blanks at a line's end and blank lines at the end are
// dropped. No lines: "".
std::string ShownTextUtf8(const std::vector<std::vector<uint8_t>>& lines);

}  // namespace foliant::frontend
