/*
 * Trims each line of codes, converts it through the Mazovia table, and cuts the finished string
 * once.
 */
#include "frontend/common/shown_text.h"

#include "code_pages.h"

namespace foliant::frontend {

std::string ShownTextUtf8(const std::vector<std::vector<uint8_t>>& lines) {
  const auto& table = psf::CharsetTable(psf::Charset::kMazovia);
  std::string out;
  size_t kept = 0;  // the length up to the last line with text
  for (const std::vector<uint8_t>& line : lines) {
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == 0 || line[end - 1] == ' ')) --end;
    for (size_t i = 0; i < end; ++i) psf::AppendUtf8(out, line[i] == 0 ? U' ' : table[line[i]]);
    out += '\n';
    // Measured after the newline, so lines "A", "", "B", "" give 2, 2, 5, 5: the inner blank line
    // stays.
    if (end > 0) kept = out.size();
  }
  out.resize(kept);
  return out;
}

}  // namespace foliant::frontend
