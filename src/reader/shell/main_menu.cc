/*
 * Runs the title screen's menu: the outer loop acts on the pending key, the inner one polls until
 * a key or a mouse button ends it. Both share one PollState, which carries the key and the target
 * item between them. Moving the light writes palette entries and leaves the picture alone. Enter
 * opens a section's contents list and comes back here, while the exit item and Esc end the
 * program.
 */
#include "shell/main_menu.h"

#include "reading/contents_list.h"
#include "reading/tune_list.h"
#include "shell/startup.h"

namespace foliant::shell {

using input::ClickAction;

const input::PollRules kMenuRules = {
    .accepted_keys = {input::kUp, input::kDown, input::kEnter, input::kEsc},
    .list_keys = true,
    .band = true,
    .threshold = 190,
    .origin = 143,
    .pitch = 42,
    .band_max = 5,
    // Kept from the original: a left click is Enter on the lit item wherever
    // it lands, on the picture and on buttons 3 to 7 alike.
    .click_code = input::kEnter,
    .buttons = {ClickAction::kClickCode, ClickAction::kTuneList, ClickAction::kStopMusic,
                ClickAction::kClickCode, ClickAction::kClickCode, ClickAction::kClickCode,
                ClickAction::kClickCode, ClickAction::kClickCode},
};

// The old item is unlit while CurrentItem still names it: going from 2 to 3 writes colour index 1
// normal, then index 2 highlighted. The highlight comes second, so an n equal to CurrentItem still
// ends lit.
void SelectItem(ReaderState& s, uint8_t n) {
  s.palette.SetDacEntry(issue::kMenuColourIndexes[s.CurrentItem - 1], s.palette.NormalColour);
  s.CurrentItem = n;
  s.palette.SetDacEntry(issue::kMenuColourIndexes[n - 1], s.palette.HighlightColour);
  s.view.ShowLit(n);
}

void MenuLoop(ReaderState& s) {
  input::PollState state;
  state.PendingKey = input::kNone;
  state.target = s.TargetItem;
  input::Mouse& mouse = s.mouse;
  for (;;) {
    switch (state.PendingKey) {
      case input::kDown:
        if (s.CurrentItem < 5) SelectItem(s, uint8_t(state.target));
        break;
      case input::kUp:
        if (s.CurrentItem > 1) SelectItem(s, uint8_t(state.target));
        break;
      case input::kEnter:
        // Item 5 does not return from this call, so the index below stays within 0 to 3.
        if (s.CurrentItem == 5) ShutdownByExitItem(s);
        s.input.HideCursor();
        reading::ContentsList(s, s.StartNumbers[s.CurrentItem - 1]);
        s.input.HideCursor();
        s.input.ShowCursor();
        s.input.PreviousPointer = {mouse.MouseX, mouse.MouseY};
        break;
      default:
        break;
    }
    s.input.WaitNewKey();
    do {
      state.selected = s.CurrentItem;
      if (s.input.PollPass(kMenuRules, state) == input::PollResult::kTuneListClicked) {
        reading::TuneList(s);
        s.input.HideCursor();
        s.input.ShowCursorAndPoll();
      }
    } while (state.PendingKey == input::kNone && !mouse.LeftButton && !mouse.RightButton);
    s.TargetItem = state.target;
    if (state.PendingKey == input::kEsc) ShutdownByEsc(s);
  }
}

}  // namespace foliant::shell
