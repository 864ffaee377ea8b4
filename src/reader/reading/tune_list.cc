#include "reading/tune_list.h"

#include "reading/list_screen.h"

namespace foliant::reading {
namespace {

constexpr ListGeometry kGeometry{20, issue::kTunesShown};

}  // namespace

void TuneList(ReaderState& s) {
  static const input::PollRules kRules = ListRules(kGeometry, input::ClickAction::kClickCode);
  bool chosen = false;
  ListLines lines(s, kGeometry);
  input::PollState state;
  uint8_t SelectedLine = OpenList(s, lines, s.TuneListStart, nullptr, state);
  uint8_t TargetLine = SelectedLine;
  bool stay = true;
  for (;;) {
    if (state.PendingKey == input::kEnter) {
      if (SelectedLine == 0) {
        stay = false;
      } else if (SelectedLine <= TuneFileNames.size()) {
        // A tune change always passes through a closed kit.
        s.input.HideCursor();
        chosen = true;
        s.music.ChangeTune(TuneFileNames[SelectedLine - 1]);
      }
      // The original's table has three file names, and a title line beyond
      // the third has none; we play nothing for such a line.
    } else {
      MoveSelection(s, lines, state.PendingKey, SelectedLine, TargetLine);
    }
    s.input.WaitNewKey();
    if (!stay || chosen) break;
    do {
      // Button 1 is no more than a click elsewhere here: the list is open.
      (void)PollListPass(s, kRules, state, SelectedLine, TargetLine);
    } while (ListWaits(s, state));
    if (ListLeaveAsked(s, state)) break;
  }
  LeaveList(s);
}

}  // namespace foliant::reading
