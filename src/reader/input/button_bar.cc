/*
 * Finds the button under a point and moves the highlight by rewriting palette entries, so no
 * pixels are redrawn and LitButton has to match what the palette shows.
 */
#include "input/button_bar.h"

namespace foliant::input {

uint8_t ButtonBarState::HitButton(uint16_t x, uint16_t y) {
  uint8_t hit = 0;
  for (uint8_t i = 0; i < ButtonBar.size(); ++i) {
    const ButtonRect& r = ButtonBar[i];
    // Both edges belong to the button: at y = 450, x = 97 hits button 1, while 98 to 101 hit
    // nothing.
    if (r.x1 <= x && x <= r.x2 && r.y1 <= y && y <= r.y2) {
      hit = uint8_t(i + 1);
      break;
    }
  }
  if (hit != LitButton) {
    if (LitButton != 0) {
      palette_.SetDacEntry(uint8_t(issue::kButtonFirstEntry + LitButton - 1),
                           issue::kButtonNormalFirst);
      palette_.SetDacEntry(uint8_t(issue::kButtonSecondEntry + LitButton - 1),
                           issue::kButtonNormalSecond);
    }
    if (hit != 0) {
      palette_.SetDacEntry(uint8_t(issue::kButtonFirstEntry + hit - 1), issue::kButtonLitFirst);
      palette_.SetDacEntry(uint8_t(issue::kButtonSecondEntry + hit - 1), issue::kButtonLitSecond);
    }
    LitButton = hit;
  }
  return hit;
}

}  // namespace foliant::input
