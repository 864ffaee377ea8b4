// The text the reader shows, as a front end reads it between the
// program's steps: the reader tells it through its text view, and the host
// reads the lines for the clipboard and speech, the place and the lit line
// for a screen reader's view, and the last page read for --resume. One
// record a reader, kept by whoever runs the program.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "text_view.h"

namespace foliant::frontend {

class ShownTextRecord final : public reader::TextView {
 public:
  // reader::TextView
  void ShowText(std::span<const uint8_t> codes, int line_chars, reader::TextPlace place) override;
  void ShowLit(uint8_t line) override;

  // The lines as the reading screen told them (8-bit codes).
  const std::vector<std::vector<uint8_t>>& lines() const { return lines_; }
  reader::TextPlace place() const { return place_; }
  // Counts every ShowText, so a front end sees a new page or list.
  uint64_t serial() const { return serial_; }
  // The lit line of the shown list, or with no text shown the menu's lit
  // item (0 before the menu told it); kNoLit on an article page.
  static constexpr int kNoLit = -1;
  int lit() const { return lines_.empty() ? menu_lit_ : list_lit_; }
  // Counts every ShowLit, so a front end sees the light move.
  uint64_t lit_serial() const { return lit_serial_; }
  // The last article page shown (section, entry and page all set), or
  // none yet.
  reader::TextPlace last_page_read() const { return last_page_read_; }

 private:
  std::vector<std::vector<uint8_t>> lines_;
  reader::TextPlace place_;
  reader::TextPlace last_page_read_;
  uint64_t serial_ = 0;
  int menu_lit_ = 0;       // the menu's lit item
  int list_lit_ = kNoLit;  // the lit line of the shown list
  uint64_t lit_serial_ = 0;
};

}  // namespace foliant::frontend
