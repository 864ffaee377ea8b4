// What text the reader's screen shows, for the front end's clipboard,
// speech and screen-reader view: the reading screens tell it each time they
// draw a whole page or list, and the menu and the lists each time their
// light moves. It draws nothing and is not traced; the reader gets it beside
// the platform, whose PC knows nothing of screens or menus.
#pragma once
#include <cstdint>
#include <span>

namespace foliant::reader {

// Where the shown text stands in the issue: section 1 to 4, the entry of
// its contents list and the article's page, from 1 (0: not on one).
struct TextPlace {
  uint8_t section = 0;
  uint8_t entry = 0;
  uint8_t page = 0;
  bool operator==(const TextPlace&) const = default;
};

class TextView {
 public:
  virtual ~TextView() = default;
  // The screen now shows `lines` lines of `line_chars` codes each, laid
  // out one after the other in `codes` (the 8-bit codes; code 0 is
  // a blank). No lines: the screen shows no text.
  virtual void ShowText(std::span<const uint8_t> codes, int line_chars, TextPlace place) = 0;
  // The screen lights `line`: while no text is shown, item 1 to 5 of the
  // title screen's menu; over a list, its line (0 the back line, the
  // entries from 1).
  virtual void ShowLit(uint8_t line) = 0;
};

}  // namespace foliant::reader
