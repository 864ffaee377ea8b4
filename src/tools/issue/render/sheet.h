// The contact sheet: every page of every article as the reader shows it,
// scaled down to a quarter with its section, entry and page, in one PNG.
#pragma once
#include <filesystem>
#include <ostream>

namespace foliant::issue_tool {

inline constexpr uint32_t kThumbScale = 4;  // a thumbnail is 160 x 120
inline constexpr uint32_t kThumbWidth = 640 / kThumbScale, kThumbHeight = 480 / kThumbScale;
inline constexpr uint32_t kSheetColumns = 6;
inline constexpr uint32_t kSheetGap = 8, kSheetLabel = 16;  // pixels between cells; label strip

// The cell of page number `n` (from 0, in reading order) on the sheet: its
// thumbnail's top left corner.
struct SheetCell {
  uint32_t x, y;
};
SheetCell SheetCellOf(size_t n);

// sheet ISSUE -o PNG [--pages DIR]: runs the reader headless through every
// page (the renderer of export) and writes the sheet; with `pages_dir`, the
// full-size shots too (made when missing; files there are replaced).
int Sheet(const std::filesystem::path& issue_file, const std::filesystem::path& output,
          const std::filesystem::path& pages_dir, std::ostream& out, std::ostream& err);

}  // namespace foliant::issue_tool
