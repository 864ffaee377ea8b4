// The polling scheme that every screen shares: port 60h read once a pass,
// the BIOS buffer emptied, the cursor following the mouse, the button bar
// lit under the pointer, and the mouse turned into the keyboard's codes.
// What differs between the screens is data (PollRules).
#pragma once
#include <array>
#include <cstdint>

#include "input/button_bar.h"
#include "input/mouse.h"
#include "music/music.h"
#include "platform_interface/keyboard_bios.h"
#include "platform_interface/ports.h"

namespace foliant::input {

inline constexpr uint8_t kNone = 0, kEsc = 0x01, kEnter = 0x1C, kUp = 0x48, kDown = 0x50,
                         kLeft = 0x4B, kRight = 0x4D;

// What a left click on a button (or, at index 0, on no button) does.
enum class ClickAction : uint8_t {
  kClickCode,  // the screen's click code
  kTuneList,   // PendingKey none, selection kept, the tune list
  kStopMusic,  // PendingKey none, selection kept, StopMusic
  kEsc,        // leave the screen
  kEnter,
  kLeft,
  kRight,
  kFirstPage,  // Left, and page 2 so that the turn goes straight to page 1
  kLastPage,   // Right, and the page before the last
};

struct PollRules {
  std::array<uint8_t, 4> accepted_keys;
  bool list_keys;  // Down and Up ask for the selected line + 1 and - 1
  bool band;       // the pointer's height selects a line
  uint16_t threshold, origin, pitch, band_max;
  uint8_t click_code;
  std::array<ClickAction, 8> buttons;  // index 0: a click on no button
};

struct Pointer {
  uint16_t x = 0, y = 0;
};

// What a screen's loop keeps between passes.
struct PollState {
  uint8_t PendingKey = kNone;
  uint16_t selected = 0;  // CurrentItem, SelectedLine or CurrentPage
  uint16_t target = 0;    // TargetItem or TargetLine
  uint16_t count = 0;     // the article reader's PageCount
  bool keyHeld = false;
};

// What a poll pass asks of the screen beyond its PollState.
enum class PollResult : uint8_t {
  kNothing,
  // A click on button 1 where it opens the tune list: the screen runs the
  // list and redraws itself, then goes on polling.
  kTuneListClicked,
};

class InputPolling {
 public:
  InputPolling(platform::IoPorts& ports, platform::KeyboardBios& keyboard, Mouse& mouse,
               ButtonBarState& buttons, music::Music& music)
      : ports_(ports), keyboard_(keyboard), mouse_(mouse), buttons_(buttons), music_(music) {}

  void StartKeyboard(PollState& state);
  void WaitNewKey();
  // The pass of the title screen and the lists.
  [[nodiscard]] PollResult PollPass(const PollRules& rules, PollState& state);
  // The article reader's pass: the BIOS buffer is emptied only when a key
  // was accepted (keyHeld), and a click acts only in a pass that accepted
  // no key. The rules' list keys and band are not used.
  [[nodiscard]] PollResult ReaderPollPass(const PollRules& rules, PollState& state);
  void FlushKeyboard();
  void LeaveKeyboard();
  // Writes a byte to the keyboard data port.
  void WriteKeyboardPort(uint8_t value);
  uint8_t ReadKeyboardPort();

  // The cursor protocol's hide and show, for the screens.
  void HideCursor();
  // Saves the background at the pointer, draws the cursor there and makes
  // that position the PreviousPointer.
  void ShowCursor();
  // ShowCursor, then MousePoll and HitButton at the new position (the
  // reading screens' show step).
  void ShowCursorAndPoll();

  Pointer PreviousPointer;

 private:
  PollResult Act(ClickAction action, const PollRules& rules, PollState& state);
  // The port read: the accepted key or none.
  uint8_t ReadAcceptedKey(const PollRules& rules);
  // The cursor follows the position polled in the previous pass, then the
  // mouse is polled and the button under it lit.
  void FollowPointer();

  platform::IoPorts& ports_;
  platform::KeyboardBios& keyboard_;
  Mouse& mouse_;
  ButtonBarState& buttons_;
  music::Music& music_;
};

}  // namespace foliant::input
