/*
 * Shows the tune list over the text area and switches the music to the tune chosen. It closes
 * after a choice, on the back line, on Esc or on the right button, and it leaves the text area
 * restored without text. A caller that had text there, such as the contents list, must draw it
 * again. The lines come from the records at TuneListStart, but the file to play is found by line
 * number in TuneFileNames.
 */
#include "reading/tune_list.h"

#include <algorithm>

#include "reading/list_screen.h"

namespace foliant::reading {
namespace {

// The back line and 13 entries take 14 times 20, or 280 of the text area's 286 rows; one more
// entry would need 300.
constexpr ListGeometry kGeometry{20, 13};  // lines 1 to 13 fit in the text area

// Button 1 is no more than a click elsewhere here: the list is open.
class NoHooks : public input::ScreenHooks {
 public:
  void TuneListClicked() override {}
};

}  // namespace

void TuneList(ReaderState& s) {
  static const input::PollRules kRules = ListRules(20, input::ClickAction::kClickCode);
  input::InputPolling& input = s.input;
  input::Mouse& mouse = s.mouse;

  bool chosen = false;
  s.text.RestoreTextArea();
  ListLines lines(s, kGeometry);
  // No record numbers are asked for, because a choice is looked up by its line alone.
  lines.Load(s.TuneListStart, nullptr);
  uint8_t SelectedLine = lines.EntryCount == 0 ? 0 : 1;
  input.HideCursor();
  lines.DrawAll(SelectedLine);
  input.ShowCursorAndPoll();

  input::PollState state;
  input.StartKeyboard(state);
  uint8_t TargetLine = SelectedLine;
  bool stay = true;
  NoHooks hooks;
  for (;;) {
    switch (state.PendingKey) {
      case input::kDown:
        if (SelectedLine < lines.EntryCount) {
          input.HideCursor();
          lines.DrawLine(SelectedLine, issue::kTextColour);
          SelectedLine = std::min(TargetLine, lines.EntryCount);
          lines.DrawLine(SelectedLine, issue::kSelectedTextColour);
          input.ShowCursorAndPoll();
        }
        break;
      case input::kUp:
        if (SelectedLine > 0) {
          input.HideCursor();
          lines.DrawLine(SelectedLine, issue::kTextColour);
          SelectedLine = TargetLine;
          lines.DrawLine(SelectedLine, issue::kSelectedTextColour);
          input.ShowCursorAndPoll();
        }
        break;
      case input::kEnter:
        if (SelectedLine == 0) {
          stay = false;
        } else if (SelectedLine <= TuneFileNames.size()) {
          // A tune change always passes through a closed kit.
          input.HideCursor();
          // The cursor stays hidden from here on: a choice ends the loop before the next poll
          // pass, and the closing steps draw it again.
          chosen = true;
          s.music.ChangeTune(TuneFileNames[SelectedLine - 1]);
        }
        // A line without a file name of its own plays nothing.
        break;
      default:
        break;
    }
    input.WaitNewKey();
    if (!stay || chosen) break;
    do {
      state.selected = SelectedLine;
      state.target = TargetLine;
      input.PollPass(kRules, state, hooks);
      TargetLine = uint8_t(state.target);
    } while (state.PendingKey == input::kNone && !mouse.LeftButton && !mouse.RightButton);
    if (state.PendingKey == input::kEsc || mouse.RightButton) break;
  }

  mouse.MouseWaitRelease();
  input.HideCursor();
  input.LeaveKeyboard();
  s.text.RestoreTextArea();
  input.ShowCursorAndPoll();
}

}  // namespace foliant::reading
