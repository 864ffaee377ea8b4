/*
 * Shows a section's contents list and opens the article chosen from it, until the back line, Esc
 * or the right button closes it. Load fills the lines and, in step with them, the record numbers
 * that Enter looks up. SelectedLine is the line lit on the screen and TargetLine the one the
 * polling asks for; an arrow key brings the first to the second. On leaving, the text area is
 * restored for the caller.
 */
#include "reading/contents_list.h"

#include <algorithm>

#include "reading/article_reader.h"
#include "reading/list_screen.h"
#include "reading/tune_list.h"

namespace foliant::reading {
namespace {

// The back line and 18 entries make 19 lines of 15 rows, 285 of the text area's 286; a 20th would
// need 300.
constexpr ListGeometry kGeometry{15, 18};  // lines 1 to 18 fit in the text area

class ContentsHooks : public input::ScreenHooks {
 public:
  // The selection is held by reference, so a redraw after the tune list lights the line selected
  // at that moment.
  ContentsHooks(ReaderState& s, ListLines& lines, uint8_t& selected)
      : s_(s), lines_(lines), selected_(selected) {}
  void TuneListClicked() override {
    TuneList(s_);  // it restores the text area itself
    s_.input.HideCursor();
    lines_.DrawAll(selected_);
    s_.input.ShowCursorAndPoll();
  }

 private:
  ReaderState& s_;
  ListLines& lines_;
  uint8_t& selected_;
};

}  // namespace

void ContentsList(ReaderState& s, uint16_t startRecord) {
  static const input::PollRules kRules = ListRules(15, input::ClickAction::kTuneList);
  input::InputPolling& input = s.input;
  input::Mouse& mouse = s.mouse;

  s.text.RestoreTextArea();
  ListLines lines(s, kGeometry);
  // Entry k, counted from 1 on the screen, has its record number at k - 1.
  std::array<uint16_t, 20> numbers{};
  lines.Load(startRecord, numbers.data());
  // A section without entries starts on the back line, so Enter returns.
  uint8_t SelectedLine = lines.EntryCount == 0 ? 0 : 1;
  input.HideCursor();
  lines.DrawAll(SelectedLine);
  input.ShowCursorAndPoll();

  input::PollState state;
  input.StartKeyboard(state);
  uint8_t TargetLine = SelectedLine;
  bool stay = true;
  ContentsHooks hooks(s, lines, SelectedLine);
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
        } else {
          input.HideCursor();
          ShowArticle(s, numbers[SelectedLine - 1]);
          input.HideCursor();  // the reader leaves the cursor drawn
          s.text.RestoreTextArea();
          lines.DrawAll(SelectedLine);
          input.ShowCursorAndPoll();
        }
        break;
      default:
        break;
    }
    input.WaitNewKey();
    // Tested before the polling, so Enter on the back line leaves without another poll pass.
    if (!stay) break;
    do {
      state.selected = SelectedLine;
      state.target = TargetLine;
      input.PollPass(kRules, state, hooks);
      TargetLine = uint8_t(state.target);
    } while (state.PendingKey == input::kNone && !mouse.LeftButton && !mouse.RightButton);
    if (state.PendingKey == input::kEsc || mouse.RightButton) break;
  }

  // A right click closes this list, and the caller's poll loop also stops on a held button, so the
  // release is awaited first.
  mouse.MouseWaitRelease();
  input.HideCursor();
  input.LeaveKeyboard();
  s.text.RestoreTextArea();
  input.ShowCursorAndPoll();
}

}  // namespace foliant::reading
