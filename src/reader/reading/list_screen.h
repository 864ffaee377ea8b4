// The list mechanics shared by the section contents list and the tune
// list: the lines, their drawing and the input loop's rules.
#pragma once
#include <array>
#include <cstdint>

#include "input/input_polling.h"
#include "issue/issue_rules.h"
#include "reader_state.h"

namespace foliant::reading {

inline constexpr int kListLineChars = 41;  // glyph 0, then the 40 characters of the title
inline constexpr int kListX = 214;
inline constexpr uint8_t kBackLineCode = 17;  // a solid triangle pointing left

using ListLine = std::array<uint8_t, kListLineChars>;

// An entry of a section's contents list: `number` is the first record of
// the entry's article.
using ContentsEntry = issue::ListEntry;
using ContentsEntries = issue::ListEntries;

struct ListGeometry {
  int16_t pitch;     // pixel rows from one line to the next
  uint8_t capacity;  // entries that fit in the text area below the back line
};

class ListLines {
 public:
  // `place`: where the list stands in the issue, for the text view.
  ListLines(ReaderState& s, ListGeometry geometry, reader::TextPlace place = {})
      : s_(s), geometry_(geometry), place_(place) {}

  // Reads the run from `first` on by the issue's list rule, up to the
  // capacity's entries. `entries` (null for the tune list) receives each
  // entry's number.
  void Load(uint16_t first, ContentsEntries* entries);
  void DrawLine(uint8_t k, uint8_t colour);
  // Lines 0 to EntryCount, the selected one lit; the text view is told of
  // the entries' lines.
  void DrawAll(uint8_t selected);

  uint8_t EntryCount = 0;

 private:
  ReaderState& s_;
  ListGeometry geometry_;
  reader::TextPlace place_;
  std::array<ListLine, issue::kListTableEntries + 1> lines_{};
};

input::PollRules ListRules(ListGeometry geometry, input::ClickAction button1);

// The steps both lists share. Opening: the text area restored, the run
// read, the first entry (or the back line of an empty list) selected, the
// lines drawn around a hidden cursor, the keyboard started. Returns the
// selected line.
uint8_t OpenList(ReaderState& s, ListLines& lines, uint16_t first, ContentsEntries* entries,
                 input::PollState& state);
// Step A's Down and Up: the old line drawn again unlit, the new one lit.
void MoveSelection(ReaderState& s, ListLines& lines, uint8_t key, uint8_t& selected,
                   uint8_t target);
// Step D's pass: one poll pass from the selected and target line.
[[nodiscard]] input::PollResult PollListPass(ReaderState& s, const input::PollRules& rules,
                                             input::PollState& state, uint8_t selected,
                                             uint8_t& target);
// Step D polls on while no key, no click and no right button came.
bool ListWaits(const ReaderState& s, const input::PollState& state);
// True when step E leaves: Esc or the right button.
bool ListLeaveAsked(const ReaderState& s, const input::PollState& state);
// Leaving: buttons released, cursor hidden, keyboard left, text area restored,
// cursor shown.
void LeaveList(ReaderState& s);

}  // namespace foliant::reading
