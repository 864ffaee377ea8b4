// The seven buttons along the bottom of the title picture: which one lies
// under a point, and lighting it through its two palette entries.
#pragma once
#include <array>
#include <cstdint>

#include "issue/issue_data.h"
#include "screen/palette.h"

namespace foliant::input {

struct ButtonRect {
  uint16_t x1, y1, x2, y2;
};

inline constexpr std::array<ButtonRect, issue::kButtonCount> ButtonBar = {{
    {53, 446, 97, 471},    // 1: a musical note
    {102, 446, 142, 471},  // 2: a cross
    {229, 443, 272, 469},  // 3: an arrow to the left against a bar
    {317, 443, 360, 470},  // 4: an arrow to the left
    {364, 443, 441, 470},  // 5: the word ENTER
    {445, 443, 484, 470},  // 6: an arrow to the right
    {542, 441, 578, 473},  // 7: an arrow to the right against a bar
}};

class ButtonBarState {
 public:
  explicit ButtonBarState(screen::Palette& palette) : palette_(palette) {}

  // The button under (x, y), 0 for none; lights it and unlights the one
  // lit before, writing the DAC only when the lit button changes.
  uint8_t HitButton(uint16_t x, uint16_t y);

  uint8_t LitButton = 0;

 private:
  screen::Palette& palette_;
};

}  // namespace foliant::input
