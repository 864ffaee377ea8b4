/*
 * Runs a section's contents list: each round acts on the pending key, then polls until a key or a
 * button comes. Enter opens the article of the selected line, or leaves from the back line.
 * SelectedLine is the line drawn lit, while TargetLine carries the poll pass's proposal to
 * MoveSelection in the next round.
 */
#include "reading/contents_list.h"

#include "reading/article_reader.h"
#include "reading/list_screen.h"
#include "reading/tune_list.h"

namespace foliant::reading {
namespace {

constexpr ListGeometry kGeometry{15, issue::kContentsShown};

}  // namespace

void ContentsList(ReaderState& s, uint16_t startRecord) {
  static const input::PollRules kRules = ListRules(kGeometry, input::ClickAction::kTuneList);
  ListLines lines(s, kGeometry, {s.CurrentItem, 0, 0});
  ContentsEntries entries{};
  input::PollState state;
  uint8_t SelectedLine = OpenList(s, lines, startRecord, &entries, state);
  uint8_t TargetLine = SelectedLine;
  bool stay = true;
  for (;;) {
    if (state.PendingKey == input::kEnter) {
      if (SelectedLine == 0) {
        stay = false;
      } else {
        s.input.HideCursor();
        ShowArticle(s, entries[SelectedLine - 1].number, {s.CurrentItem, SelectedLine, 0});
        s.input.HideCursor();  // the reader leaves the cursor drawn
        // The article's last page is still in the text area, and the lines would be drawn over its
        // ink.
        s.text.RestoreTextArea();
        lines.DrawAll(SelectedLine);
        s.input.ShowCursorAndPoll();
      }
    } else {
      MoveSelection(s, lines, state.PendingKey, SelectedLine, TargetLine);
    }
    s.input.WaitNewKey();
    if (!stay) break;
    do {
      if (PollListPass(s, kRules, state, SelectedLine, TargetLine) ==
          input::PollResult::kTuneListClicked) {
        TuneList(s);  // it restores the text area itself
        s.input.HideCursor();
        lines.DrawAll(SelectedLine);
        s.input.ShowCursorAndPoll();
      }
    } while (ListWaits(s, state));
    if (ListLeaveAsked(s, state)) break;
  }
  LeaveList(s);
}

}  // namespace foliant::reading
