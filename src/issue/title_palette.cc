// The palette of the title picture. The entries that the reader relies on
// are fixed; the others serve the sample issue's title picture.
#include "issue/issue_data.h"

namespace foliant::issue {
namespace {

constexpr Palette MakeTitlePalette() {
  Palette p{};
  auto set = [&p](int i, uint8_t r, uint8_t g, uint8_t b) {
    p[3 * i] = r;
    p[3 * i + 1] = g;
    p[3 * i + 2] = b;
  };
  for (int i = 0; i < 256; ++i) set(i, uint8_t(i / 4), uint8_t(i / 4), uint8_t(i / 4));
  for (int i : {42, 43, 44, 45, 46}) set(i, 55, 34, 21);  // menu labels
  set(47, 21, 15, 7);                                     // the menu's highlight colour
  for (int i = 96; i <= 102; ++i) set(i, 45, 28, 17);     // button icons, first colour
  for (int i = 247; i <= 253; ++i) set(i, 52, 32, 20);    // button icons, second colour
  set(95, 31, 0, 0);  // cursor outline
  set(88, 46, 0, 0);
  set(82, 58, 0, 0);
  set(81, 60, 0, 0);
  set(78, 63, 26, 0);
  set(220, 18, 14, 6);   // text
  set(214, 34, 22, 12);  // selected text
  return p;
}

}  // namespace

const Palette kTitlePalette = MakeTitlePalette();

}  // namespace foliant::issue
