// cursor.png, and the arrow the reader shows when a source has none.
#include "source_parts.h"
#include "title_mapping.h"

namespace foliant::issue_tool {

const std::array<uint8_t, issue::kCursorBytes>& DefaultCursor() {
  // A red arrow: 'O' the outline (95), '.' the inside, shaded by column from
  // 88 on the left through 82 and 81 to 78, ' ' transparent.
  static constexpr const char* kArrow[issue::kCursorHeight] = {
      "O                 ", "OO                ", "O.O               ", "O..O              ",
      "O...O             ", "O....O            ", "O.....O           ", "O......O          ",
      "O.......O         ", "O........O        ", "O.........O       ", "O..........O      ",
      "O...........O     ", "O......OOOOOO     ", "O...O...O         ", "O..OO...O         ",
      "O.O  O...O        ", "OO   O...O        ", "O     O...O       ", "      O...O       ",
      "       OOO        ",
  };
  // Built on the first call and kept for the rest of the run, so callers may hold on to the
  // returned reference.
  static const auto cursor = [] {
    std::array<uint8_t, issue::kCursorBytes> c{};
    for (uint32_t y = 0; y < issue::kCursorHeight; ++y) {
      for (uint32_t x = 0; x < issue::kCursorWidth; ++x) {
        const char p = kArrow[y][x];
        uint8_t e = 0;
        // In row 12, "O...........O", columns 0 and 12 get 95, columns 1 and 2 get 88, 3 to 5 get
        // 82, 6 to 8 get 81, and 9 to 11 get 78.
        if (p == 'O')
          e = 95;
        else if (p == '.')
          e = x <= 2 ? 88 : x <= 5 ? 82 : x <= 8 ? 81 : 78;
        c[y * issue::kCursorWidth + x] = e;
      }
    }
    return c;
  }();
  return cursor;
}

namespace source_files {

std::array<uint8_t, issue::kCursorBytes> ReadCursor(const fs::path& file) {
  const PngImage png = ReadPicture(file, {issue::kCursorWidth, issue::kCursorHeight}, "the cursor");
  std::array<uint8_t, issue::kCursorBytes> cursor{};
  for (size_t p = 0; p < cursor.size(); ++p) {
    // Indexes are taken as they stand, without a look at the PNG's own palette; only pictures with
    // real colours are matched to the nearest cursor colour.
    if (png.indexed) {
      cursor[p] = png.pixels[p];
    } else {
      const uint8_t* px = &png.pixels[4 * p];
      // Alpha is cut at the middle: 127 gives the transparent 0, 128 a colour.
      cursor[p] = px[3] < 128 ? 0 : NearestCursorColour(px[0], px[1], px[2]);
    }
  }
  return cursor;
}

}  // namespace source_files
}  // namespace foliant::issue_tool
