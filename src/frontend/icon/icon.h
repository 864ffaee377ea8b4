// The program's icon: a red 3.5" diskette with a goose quill across it, the
// motif of the sample issue's masthead, drawn at any size from shapes (no
// bitmap is scaled), so that 16 pixels stay as clear as 256.
#pragma once
#include <cstdint>
#include <vector>

namespace foliant::frontend {

// The sizes of the icon theme's folders (hicolor/NxN/apps).
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// `size` x `size` pixels, 4 bytes each: red, green, blue and straight
// (not premultiplied) alpha, rows top to bottom. Empty for a size below 8
// or above 1024.
std::vector<uint8_t> DrawIcon(int size);

}  // namespace foliant::frontend
