#include "reading/contents_list.h"

#include "reading/article_reader.h"
#include "reading/list_screen.h"
#include "reading/tune_list.h"

namespace foliant::reading {
namespace {

constexpr ListGeometry kGeometry{15, 18};  // lines 1 to 18 fit in the text area

class ContentsHooks : public input::ScreenHooks {
 public:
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
  ListLines lines(s, kGeometry);
  std::array<uint16_t, 20> numbers{};
  input::PollState state;
  uint8_t SelectedLine = OpenList(s, lines, startRecord, numbers.data(), state);
  uint8_t TargetLine = SelectedLine;
  bool stay = true;
  ContentsHooks hooks(s, lines, SelectedLine);
  for (;;) {
    if (state.PendingKey == input::kEnter) {
      if (SelectedLine == 0) {
        stay = false;
      } else {
        s.input.HideCursor();
        ShowArticle(s, numbers[SelectedLine - 1]);
        s.input.HideCursor();  // the reader leaves the cursor drawn
        s.text.RestoreTextArea();
        lines.DrawAll(SelectedLine);
        s.input.ShowCursorAndPoll();
      }
    } else {
      MoveSelection(s, lines, state.PendingKey, SelectedLine, TargetLine);
    }
    s.input.WaitNewKey();
    if (!stay) break;
    PollList(s, kRules, state, SelectedLine, TargetLine, hooks);
    if (LeavesList(s, state)) break;
  }
  LeaveList(s);
}

}  // namespace foliant::reading
