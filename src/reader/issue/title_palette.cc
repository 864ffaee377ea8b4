// The palette of the title picture. The entries that the reader relies on
// are fixed; the others are the colour ramps the sample issue's title
// picture is painted with (sample/generators/title).
#include <initializer_list>

#include "issue/issue_data.h"

namespace foliant::issue {
namespace {

struct Rgb6 {
  int r, g, b;
};

constexpr Palette MakeTitlePalette() {
  Palette p{};
  auto set = [&p](int i, int r, int g, int b) {
    p[3 * i] = uint8_t(r);
    p[3 * i + 1] = uint8_t(g);
    p[3 * i + 2] = uint8_t(b);
  };
  // Entries first..last run evenly from one colour to the next of `stops`.
  auto ramp = [&set](int first, int last, std::initializer_list<Rgb6> stops) {
    const int segments = int(stops.size()) - 1;
    const int count = last - first;
    for (int i = first; i <= last; ++i) {
      const int pos = (i - first) * segments;  // in units of 1/count of the whole ramp
      const int seg = count == 0 ? 0 : (pos / count < segments ? pos / count : segments - 1);
      const int num = count == 0 ? 0 : pos - seg * count;
      const Rgb6 a = stops.begin()[seg];
      const Rgb6 b = stops.begin()[seg + 1];
      auto mix = [&](int x, int y) {
        return count == 0 ? x : x + ((y - x) * num + count / 2) / count;
      };
      set(i, mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
    }
  };
  for (int i = 0; i < 256; ++i) set(i, i / 4, i / 4, i / 4);

  set(0, 0, 0, 0);
  ramp(1, 31, {{2, 1, 0}, {12, 6, 2}, {24, 14, 6}, {38, 24, 12}});  // leather and wood
  ramp(32, 41, {{8, 1, 2}, {24, 4, 6}, {44, 10, 10}});              // burgundy
  ramp(48, 77, {{10, 5, 0}, {30, 16, 2}, {50, 34, 6}, {62, 52, 18}, {63, 62, 44}});  // gold
  set(79, 6, 4, 2);  // outline of the menu labels
  set(80, 63, 63, 60);
  ramp(83, 87, {{10, 10, 12}, {40, 40, 44}});                           // pewter
  ramp(89, 94, {{46, 44, 46}, {62, 62, 63}});                           // silver
  ramp(103, 166, {{36, 28, 17}, {52, 45, 32}, {63, 60, 50}});           // parchment
  ramp(167, 198, {{0, 1, 4}, {6, 9, 24}, {14, 20, 42}, {30, 38, 58}});  // ink blue
  ramp(199, 213, {{38, 24, 12}, {46, 34, 20}});                         // sepia, wood to parchment
  ramp(215, 219, {{50, 14, 12}, {62, 30, 22}});                         // vermilion
  ramp(221, 246, {{10, 4, 2}, {34, 14, 6}, {52, 28, 14}, {63, 46, 32}});  // copper
  set(254, 63, 61, 54);
  set(255, 63, 63, 63);

  for (uint8_t i : kMenuColourIndexes) set(i, 55, 34, 21);  // menu labels
  set(kHighlightSourceEntry, 21, 15, 7);                    // the menu's highlight colour
  auto set_rgb = [&set](int i, const Rgb& c) { set(i, c[0], c[1], c[2]); };
  for (int b = 0; b < kButtonCount; ++b) {  // button icons, unlit
    set_rgb(kButtonFirstEntry + b, kButtonNormalFirst);
    set_rgb(kButtonSecondEntry + b, kButtonNormalSecond);
  }
  set(95, 31, 0, 0);  // cursor outline
  set(88, 46, 0, 0);
  set(82, 58, 0, 0);
  set(81, 60, 0, 0);
  set(78, 63, 26, 0);
  set(kTextColour, 18, 14, 6);           // text
  set(kSelectedTextColour, 34, 22, 12);  // selected text
  return p;
}

}  // namespace

const Palette kTitlePalette = MakeTitlePalette();

}  // namespace foliant::issue
