/*
 * Keeps the mouse position and buttons as last polled, and draws a cursor in software by
 * capturing, overlaying and restoring a patch of the screen. Until MouseInit succeeds, the other
 * methods return at once. There is one background buffer, so each SaveAndDraw needs an Erase at
 * the same position before the next.
 */
#include "input/mouse.h"

namespace foliant::input {

bool Mouse::MouseInit() {
  if (driver_.Reset() != platform::kMouseInstalled) {
    LeftButton = RightButton = false;
    MousePresent = false;
    return false;
  }
  screen::SetImageSize(CursorImage.data(), kCursorWidth, kCursorHeight);
  CursorBackground = CursorImage;
  CursorComposite = CursorImage;
  MouseX = 300;
  MouseY = 200;
  LeftButton = RightButton = false;
  driver_.SetHorizontalLimits(0, kMouseMaxX);
  driver_.SetVerticalLimits(0, kMouseMaxY);
  driver_.ShowPointer();
  MousePresent = true;
  return true;
}

void Mouse::MousePoll() {
  if (!MousePresent) return;
  const platform::MouseStatus status = driver_.Status();
  MouseX = status.x;
  MouseY = status.y;
  LeftButton = (status.buttons & platform::kMouseLeft) != 0;
  RightButton = (status.buttons & platform::kMouseRight) != 0;
}

void Mouse::MouseWaitRelease() {
  if (!MousePresent) return;
  // Asks the driver directly, so LeftButton and RightButton keep their last polled values.
  while (driver_.Status().buttons != 0) {
  }
}

void Mouse::DrawCursor(uint16_t x, uint16_t y) {
  if (!MousePresent) return;
  screen_.GetImage(int16_t(x), int16_t(y), int16_t(x + kCursorWidth - 1),
                   int16_t(y + kCursorHeight - 1), CursorComposite.data());
  // The capture's own header gives its row length, while CursorImage rows stay 18 wide: r = 1, c =
  // 2 reads index 4 + 18 + 2 = 24.
  const int rows = screen::ImageHeight(CursorComposite.data());
  const int columns = screen::ImageWidth(CursorComposite.data());
  for (int r = 0; r < kCursorHeight && r < rows; ++r) {
    for (int c = 0; c < kCursorWidth && c < columns; ++c) {
      const uint8_t pixel = CursorImage[4 + r * kCursorWidth + c];
      // Zero is transparent: the captured screen pixel stays.
      if (pixel != 0) CursorComposite[4 + r * columns + c] = pixel;
    }
  }
  screen_.PutImage(int16_t(x), int16_t(y), CursorComposite.data());
}

void Mouse::SaveAndDraw(uint16_t x, uint16_t y) {
  if (!MousePresent) return;
  // Saved before drawing, or Erase would put cursor pixels back.
  screen_.GetImage(int16_t(x), int16_t(y), int16_t(x + kCursorWidth - 1),
                   int16_t(y + kCursorHeight - 1), CursorBackground.data());
  DrawCursor(x, y);
}

void Mouse::Erase(uint16_t x, uint16_t y) {
  if (!MousePresent) return;
  screen_.PutImage(int16_t(x), int16_t(y), CursorBackground.data());
}

}  // namespace foliant::input
