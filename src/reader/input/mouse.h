// The mouse and the software cursor that the reader draws itself.
#pragma once
#include <array>
#include <cstdint>

#include "issue/issue_data.h"
#include "platform_interface/mouse_driver.h"
#include "screen/banked_screen.h"

namespace foliant::input {

inline constexpr uint16_t kCursorWidth = issue::kCursorWidth, kCursorHeight = issue::kCursorHeight;
inline constexpr uint16_t kMouseMaxX = 621, kMouseMaxY = 469;
using CursorBuffer = std::array<uint8_t, 401>;

class Mouse {
 public:
  Mouse(platform::MouseDriver& driver, screen::BankedScreen& screen)
      : driver_(driver), screen_(screen) {}

  bool MouseInit();
  void MousePoll();
  void MouseWaitRelease();
  void DrawCursor(uint16_t x, uint16_t y);

  // The show step of the cursor protocol: save the background at (x, y)
  // and draw the cursor there. The caller sets PreviousPointer.
  void SaveAndDraw(uint16_t x, uint16_t y);
  // The hide step: put the saved background back at (x, y).
  void Erase(uint16_t x, uint16_t y);

  bool MousePresent = false;
  uint16_t MouseX = 0, MouseY = 0;
  bool LeftButton = false, RightButton = false;
  CursorBuffer CursorImage{};  // header written by MouseInit, pixels from the DataFile
  CursorBuffer CursorBackground{};
  CursorBuffer CursorComposite{};

 private:
  platform::MouseDriver& driver_;
  screen::BankedScreen& screen_;
};

}  // namespace foliant::input
