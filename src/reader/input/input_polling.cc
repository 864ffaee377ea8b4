/*
 * Merges keyboard and mouse into one result per pass, left in PollState. A pass reads the key
 * port, moves the drawn pointer and looks at the mouse button only if no accepted key came; Act
 * then turns a click into the key code it stands for, so callers handle both alike. PollRules
 * supplies the accepted keys and the action of each button. PreviousPointer ties the cursor
 * methods together: it is the spot where the pointer was last drawn and must be erased.
 */
#include "input/input_polling.h"

#include <algorithm>

#include "failure.h"

namespace foliant::input {

void InputPolling::WriteKeyboardPort(uint8_t value) {
  ports_.Out(platform::kKeyboardDataPort, value);
}

uint8_t InputPolling::ReadKeyboardPort() { return ports_.In(platform::kKeyboardDataPort); }

void InputPolling::StartKeyboard(PollState& state) {
  WriteKeyboardPort(0x00);
  state.PendingKey = kNone;
}

void InputPolling::WaitNewKey() {
  WriteKeyboardPort(0x80);
  // Only values above 80h end the wait, which are release codes: a press showing 1Eh keeps
  // looping, its release 9Eh gets out.
  while (ReadKeyboardPort() <= 0x80) {
  }
}

void InputPolling::FlushKeyboard() {
  while (keyboard_.KeyAvailable()) keyboard_.ReadKey();
  // The console break key takes effect here.
  if (keyboard_.TakeBreak()) {
    while (keyboard_.KeyAvailable()) keyboard_.ReadKey();
    // Leaves by exception from whichever method flushed, so PollPass, ReaderPollPass and
    // LeaveKeyboard can all end this way.
    throw Failure{Failure::Kind::kBreak, {}};
  }
}

void InputPolling::LeaveKeyboard() {
  WriteKeyboardPort(0x80);
  FlushKeyboard();
}

void InputPolling::HideCursor() { mouse_.Erase(PreviousPointer.x, PreviousPointer.y); }

void InputPolling::ShowCursor() {
  if (!mouse_.MousePresent) return;
  mouse_.SaveAndDraw(mouse_.MouseX, mouse_.MouseY);
  PreviousPointer = {mouse_.MouseX, mouse_.MouseY};
}

void InputPolling::ShowCursorAndPoll() {
  if (!mouse_.MousePresent) return;
  ShowCursor();
  mouse_.MousePoll();
  buttons_.HitButton(mouse_.MouseX, mouse_.MouseY);
}

PollResult InputPolling::Act(ClickAction action, const PollRules& rules, PollState& state) {
  switch (action) {
    case ClickAction::kClickCode:
      state.PendingKey = rules.click_code;
      break;
    case ClickAction::kTuneList:
      state.PendingKey = kNone;
      // With target equal to selected, PollPass does not replace this click with an Up or Down
      // afterwards.
      state.target = state.selected;
      return PollResult::kTuneListClicked;
    case ClickAction::kStopMusic:
      state.PendingKey = kNone;
      state.target = state.selected;
      music_.StopMusic();
      break;
    case ClickAction::kEsc:
      state.PendingKey = kEsc;
      break;
    case ClickAction::kEnter:
      state.PendingKey = kEnter;
      break;
    case ClickAction::kLeft:
      state.PendingKey = kLeft;
      break;
    case ClickAction::kRight:
      state.PendingKey = kRight;
      break;
    case ClickAction::kFirstPage:
      state.PendingKey = kLeft;
      // Stops one step short and leaves the rest to the pending key: from 5, selected becomes 2
      // with Left pending. The last page mirrors this, so a count of 9 gives 8 with Right.
      if (state.selected > 1) state.selected = 2;
      break;
    case ClickAction::kLastPage:
      state.PendingKey = kRight;
      if (state.selected < state.count) state.selected = uint16_t(state.count - 1);
      break;
  }
  return PollResult::kNothing;
}

uint8_t InputPolling::ReadAcceptedKey(const PollRules& rules) {
  const uint8_t value = ReadKeyboardPort();
  const bool accepted = std::find(rules.accepted_keys.begin(), rules.accepted_keys.end(), value) !=
                        rules.accepted_keys.end();
  return accepted ? value : kNone;
}

void InputPolling::FollowPointer() {
  if (mouse_.MousePresent &&
      (mouse_.MouseX != PreviousPointer.x || mouse_.MouseY != PreviousPointer.y)) {
    mouse_.Erase(PreviousPointer.x, PreviousPointer.y);
    mouse_.SaveAndDraw(mouse_.MouseX, mouse_.MouseY);
  }
  // Taken before the poll, so that afterwards a difference from MouseX and MouseY means movement
  // in this pass. PollPass relies on that, and the next pass redraws the pointer from it.
  PreviousPointer = {mouse_.MouseX, mouse_.MouseY};
  mouse_.MousePoll();
  buttons_.HitButton(mouse_.MouseX, mouse_.MouseY);
}

PollResult InputPolling::ReaderPollPass(const PollRules& rules, PollState& state) {
  state.PendingKey = ReadAcceptedKey(rules);
  const bool accepted = state.PendingKey != kNone;
  state.keyHeld = accepted;
  // The break key is noticed only here, so in this pass it waits for an accepted key, whereas
  // PollPass flushes every time.
  if (accepted) FlushKeyboard();
  FollowPointer();
  if (!accepted && mouse_.MousePresent && mouse_.LeftButton) {
    mouse_.MouseWaitRelease();
    // HitButton gives 0 outside the bar, so entry 0 of the rules is the action for a click
    // elsewhere.
    return Act(rules.buttons[buttons_.HitButton(mouse_.MouseX, mouse_.MouseY)], rules, state);
  }
  return PollResult::kNothing;
}

PollResult InputPolling::PollPass(const PollRules& rules, PollState& state) {
  state.PendingKey = ReadAcceptedKey(rules);
  FlushKeyboard();
  FollowPointer();

  if (rules.list_keys) {
    // Target is not bounded here: Up from 0 wraps to 65535.
    if (state.PendingKey == kDown) state.target = uint16_t(state.selected + 1);
    if (state.PendingKey == kUp) state.target = uint16_t(state.selected - 1);
  }
  if (state.PendingKey != kNone || !mouse_.MousePresent) return PollResult::kNothing;

  PollResult result = PollResult::kNothing;
  if (rules.band) {
    // Only vertical movement picks a row, so a resting pointer does not fight the arrow keys. With
    // origin 100 and pitch 16, y = 150 gives row 3.
    if (mouse_.MouseY > rules.threshold && mouse_.MouseY != PreviousPointer.y) {
      state.target = std::min<uint16_t>(uint16_t((mouse_.MouseY - rules.origin) / rules.pitch),
                                        rules.band_max);
    } else {
      state.target = state.selected;
    }
  }
  if (mouse_.LeftButton) {
    mouse_.MouseWaitRelease();
    state.PendingKey = rules.click_code;
    result = Act(rules.buttons[buttons_.HitButton(mouse_.MouseX, mouse_.MouseY)], rules, state);
  }
  // A target off the selection overrides the click's key, so the selection moves first.
  if (rules.band) {
    if (state.target < state.selected) state.PendingKey = kUp;
    if (state.target > state.selected) state.PendingKey = kDown;
  }
  return result;
}

}  // namespace foliant::input
