/*
 * Pads 8-bit text with spaces to a record field's fixed width, and counts the records an issue
 * takes up.
 */
#include "issue_model.h"

#include <algorithm>

namespace foliant::issue_tool {

Title MakeTitle(const std::vector<uint8_t>& text) {
  Title title;
  title.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), title.size()), title.begin());
  return title;
}

Line MakeLine(const std::vector<uint8_t>& text) {
  Line line;
  line.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), line.size()), line.begin());
  return line;
}

uint32_t RecordsNeeded(const Issue& issue) {
  // An issue without entries or tunes still needs 5: this 1 and one for each section.
  uint32_t n = uint32_t(issue.tunes.size()) + 1;
  for (const auto& section : issue.sections) {
    n += uint32_t(section.size()) + 1;
    for (const Entry& e : section) n += uint32_t(e.lines.size()) + 1;
  }
  return n;
}

}  // namespace foliant::issue_tool
