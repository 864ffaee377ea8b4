// The list mechanics shared by the section contents list and the tune
// list: the lines, their drawing and the input loop's rules.
#pragma once
#include <array>
#include <cstdint>

#include "input/input_polling.h"
#include "shell/reader_state.h"

namespace foliant::reading {

inline constexpr int kListLineChars = 41;  // glyph 0, then the 40 characters of the title
inline constexpr int kListX = 214;
inline constexpr uint8_t kBackLineCode = 17;  // a solid triangle pointing left

using ListLine = std::array<uint8_t, kListLineChars>;

struct ListGeometry {
  int16_t pitch;     // pixel rows from one line to the next
  uint8_t capacity;  // entries that fit in the text area below the back line
};

class ListLines {
 public:
  ListLines(ReaderState& s, ListGeometry geometry) : s_(s), geometry_(geometry) {}

  // Reads the run from `first` on: every record before the end marker
  // becomes an entry. Entries past the capacity are read and dropped, so
  // nothing is drawn below the text area.
  void Load(uint16_t first, uint16_t* numbers);
  void DrawLine(uint8_t k, uint8_t colour);
  // Lines 0 to EntryCount, the selected one lit.
  void DrawAll(uint8_t selected);

  uint8_t EntryCount = 0;

 private:
  ReaderState& s_;
  ListGeometry geometry_;
  std::array<ListLine, 20> lines_{};
};

input::PollRules ListRules(uint16_t pitch, input::ClickAction button1);

}  // namespace foliant::reading
