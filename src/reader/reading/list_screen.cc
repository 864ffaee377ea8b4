#include "reading/list_screen.h"

#include <algorithm>
#include <span>

namespace foliant::reading {

using input::ClickAction;

// The capacity must not exceed kListTableEntries, which sizes both lines_ and the table in
// DrawAll. lines_[0] stays unused, because DrawLine has its own text for the back line.
void ListLines::Load(uint16_t first, ContentsEntries* entries) {
  ContentsEntries read{};
  issue::DataFile::Run run(s_.data, first);
  EntryCount = issue::ReadList(run, geometry_.capacity, read);
  run.Finish();
  for (uint8_t k = 1; k <= EntryCount; ++k) {
    lines_[k][0] = 0;
    std::copy(read[k - 1].title.begin(), read[k - 1].title.end(), lines_[k].begin() + 1);
  }
  if (entries != nullptr) *entries = read;
}

void ListLines::DrawLine(uint8_t k, uint8_t colour) {
  static constexpr std::array<uint8_t, 5> kBackLine = {0x20, kBackLineCode, kBackLineCode,
                                                       kBackLineCode, 0x20};
  const int16_t y = int16_t(screen::kTextArea.y1 + geometry_.pitch * k);
  if (k == 0) {
    s_.text.DrawTextLine(kListX, y, colour, kBackLine, 1);
  } else {
    s_.text.DrawTextLine(kListX, y, colour, lines_[k], 1);
  }
}

void ListLines::DrawAll(uint8_t selected) {
  for (uint8_t k = 0; k <= EntryCount; ++k) {
    DrawLine(k, k == selected ? issue::kSelectedTextColour : issue::kTextColour);
  }
  // The entries' titles, without the blank glyph in front.
  constexpr int kTitleChars = kListLineChars - 1;
  std::array<uint8_t, issue::kListTableEntries * kTitleChars> codes{};
  for (uint8_t k = 1; k <= EntryCount; ++k) {
    std::copy(lines_[k].begin() + 1, lines_[k].end(), codes.begin() + (k - 1) * kTitleChars);
  }
  s_.view.ShowText(std::span(codes).first(size_t(EntryCount) * kTitleChars), kTitleChars, place_);
  s_.view.ShowLit(selected);
}

// The pitch must be the one DrawLine uses, and the origin its top row, so that the mouse rows
// match the drawn lines.
input::PollRules ListRules(ListGeometry geometry, ClickAction button1) {
  return input::PollRules{
      .accepted_keys = {input::kUp, input::kDown, input::kEnter, input::kEsc},
      .list_keys = true,
      .band = true,
      .threshold = uint16_t(screen::kTextArea.y1),
      .origin = uint16_t(screen::kTextArea.y1),
      .pitch = uint16_t(geometry.pitch),
      .band_max = 0xFFFF,
      .click_code = input::kEnter,
      .buttons = {ClickAction::kClickCode, button1, ClickAction::kStopMusic,
                  ClickAction::kClickCode, ClickAction::kClickCode, ClickAction::kEsc,
                  ClickAction::kClickCode, ClickAction::kClickCode},
  };
}

uint8_t OpenList(ReaderState& s, ListLines& lines, uint16_t first, ContentsEntries* entries,
                 input::PollState& state) {
  s.text.RestoreTextArea();
  lines.Load(first, entries);
  // The original selected line 1 of a list without entries, a line that is
  // not there; we start on the back line, so that Enter returns.
  const uint8_t selected = lines.EntryCount == 0 ? 0 : 1;
  s.input.HideCursor();
  lines.DrawAll(selected);
  s.input.ShowCursorAndPoll();
  s.input.StartKeyboard(state);
  return selected;
}

void MoveSelection(ReaderState& s, ListLines& lines, uint8_t key, uint8_t& selected,
                   uint8_t target) {
  if (key == input::kDown && selected < lines.EntryCount) {
    target = std::min(target, lines.EntryCount);
  } else if (key != input::kUp || selected == 0) {
    return;
  }
  s.input.HideCursor();
  lines.DrawLine(selected, issue::kTextColour);
  selected = target;
  lines.DrawLine(selected, issue::kSelectedTextColour);
  s.view.ShowLit(selected);
  s.input.ShowCursorAndPoll();
}

// state.selected is not copied back: only MoveSelection changes the selection, together with its
// drawing.
input::PollResult PollListPass(ReaderState& s, const input::PollRules& rules,
                               input::PollState& state, uint8_t selected, uint8_t& target) {
  state.selected = selected;
  state.target = target;
  const input::PollResult result = s.input.PollPass(rules, state);
  target = uint8_t(state.target);
  return result;
}

// A left click ends the wait even without a key; the next round then finds nothing to move and
// polls again.
bool ListWaits(const ReaderState& s, const input::PollState& state) {
  return state.PendingKey == input::kNone && !s.mouse.LeftButton && !s.mouse.RightButton;
}

bool ListLeaveAsked(const ReaderState& s, const input::PollState& state) {
  return state.PendingKey == input::kEsc || s.mouse.RightButton;
}

// Callers count on the restored text area: ContentsList draws its lines straight onto it after
// TuneList.
void LeaveList(ReaderState& s) {
  s.mouse.MouseWaitRelease();
  s.input.HideCursor();
  s.input.LeaveKeyboard();
  s.text.RestoreTextArea();
  s.view.ShowText({}, 0, {});
  s.input.ShowCursorAndPoll();
}

}  // namespace foliant::reading
