/*
 * Keeps the last shown text; whether it has lines decides if a lit line belongs to the list or the
 * menu.
 */
#include "frontend/common/shown_text_record.h"

namespace foliant::frontend {

void ShownTextRecord::ShowText(std::span<const uint8_t> codes, int line_chars,
                               reader::TextPlace place) {
  lines_.clear();
  if (line_chars > 0) {
    // A tail shorter than line_chars is dropped: 85 codes at 40 give two lines.
    for (size_t at = 0; at + size_t(line_chars) <= codes.size(); at += size_t(line_chars)) {
      lines_.emplace_back(codes.begin() + at, codes.begin() + at + line_chars);
    }
  }
  place_ = place;
  if (place.section != 0 && place.entry != 0 && place.page != 0) last_page_read_ = place;
  list_lit_ = kNoLit;
  ++serial_;
}

void ShownTextRecord::ShowLit(uint8_t line) {
  if (lines_.empty()) {
    menu_lit_ = line;
  } else {
    list_lit_ = line;
  }
  ++lit_serial_;
}

}  // namespace foliant::frontend
