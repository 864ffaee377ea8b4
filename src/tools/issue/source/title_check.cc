/*
 * Judges and prepares the title picture by the palette entries that light. LightingOwner ties an
 * entry to its menu item or button, and InLabel and InButton say where that owner sits on the
 * screen. ReindexToTitlePalette uses the places to pick among entries of equal colour, while
 * TitlePictureWarnings looks for owners without pixels and for pixels away from their owner. Both
 * take the pixels row by row and need kTitleWidth x kTitleHeight of them. TitlePaletteGpl writes
 * the same roles out as entry names.
 */
#include "title_check.h"

#include <cmath>
#include <cstdio>

#include "input/button_bar.h"
#include "issue/issue_data.h"
#include "issue_model.h"
#include "screen/text_drawing.h"
#include "title_mapping.h"

namespace foliant::issue_tool {
namespace {

// TitlePictureWarnings counts in 12 slots, five for the items and the rest for the buttons, so the
// bar may hold at most seven.
constexpr int kButtons = int(input::ButtonBar.size());

// The five labels share their left and right edges, so k selects just the rows; the edges
// themselves belong to the label.
bool InLabel(int k, uint32_t x, uint32_t y) {
  const auto& rows = issue::kMenuLabelRows[size_t(k)];
  return x >= issue::kMenuLabelLeft && x <= issue::kMenuLabelRight && y >= rows.top &&
         y <= rows.bottom;
}

bool InButton(int b, uint32_t x, uint32_t y) {
  const input::ButtonRect& r = input::ButtonBar[size_t(b)];
  return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
}

// Button b (from 0) lights entries 96 + b and 247 + b.
uint8_t ButtonFirst(int b) { return uint8_t(96 + b); }
// b = 6 gives 102 and 253, so with seven buttons the two ranges stay clear of each other and of
// the uint8_t limit.
uint8_t ButtonSecond(int b) { return uint8_t(247 + b); }

// The menu item (0 to 4) or button (5 to 11) whose entry `e` is; -1 none.
int LightingOwner(uint8_t e) {
  for (int k = 0; k < 5; ++k)
    if (issue::kMenuColourIndexes[size_t(k)] == e) return k;
  for (int b = 0; b < kButtons; ++b)
    if (ButtonFirst(b) == e || ButtonSecond(b) == e) return 5 + b;
  return -1;
}

// Dropping the low two bits undoes the widening in TitlePalette8: the 6-bit value 42 is shown as
// 170, and 170 >> 2 is 42 again. A picture that stores it as 168 therefore matches too.
uint32_t Key6(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(r >> 2) << 12 | uint32_t(g >> 2) << 6 | uint32_t(b >> 2);
}

// Relative luminance of an sRGB colour: each channel is made linear before it is weighted. The
// weights add up to 1, so black gives 0 and white 1.
double Luminance(const uint8_t* rgb) {
  double l = 0;
  const double weight[3] = {0.2126, 0.7152, 0.0722};
  for (int c = 0; c < 3; ++c) {
    const double v = rgb[c] / 255.0;
    l += weight[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return l;
}

std::string Ratio(double r) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f:1", r);
  return buffer;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReindexToTitlePalette(const std::vector<uint8_t>& pixels,
                                                          const std::vector<uint8_t>& palette) {
  const auto title = TitlePalette8();
  const size_t entries = palette.size() / 3;
  // For each entry of the picture: the title entries of its colour, lowest
  // first.
  std::vector<std::vector<uint8_t>> same(entries);
  std::vector<bool> used(entries, false);
  for (uint8_t p : pixels) {
    // An index past the picture's palette has no colour to match, so the whole picture is refused.
    if (p >= entries) return std::nullopt;
    used[p] = true;
  }
  std::vector<uint8_t> plain(entries, 0);  // the entry for a pixel outside labels and buttons
  for (size_t i = 0; i < entries; ++i) {
    // Colours that no pixel uses may be foreign to the title palette without spoiling the match.
    if (!used[i]) continue;
    const uint32_t key = Key6(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
    for (int e = 0; e < 256; ++e)
      if (Key6(title[3 * e], title[3 * e + 1], title[3 * e + 2]) == key)
        same[i].push_back(uint8_t(e));
    if (same[i].empty()) return std::nullopt;
    // The lowest entry is the fallback when every entry of this colour is reserved; otherwise the
    // loop replaces it with the lowest free one.
    plain[i] = same[i].front();
    for (uint8_t e : same[i]) {
      if (!IsReservedEntry(e)) {
        plain[i] = e;
        break;
      }
    }
  }
  auto holds = [&](size_t i, uint8_t e) {
    for (uint8_t s : same[i])
      if (s == e) return true;
    return false;
  };
  std::vector<uint8_t> out(pixels.size());
  for (uint32_t y = 0; y < kTitleHeight; ++y) {
    for (uint32_t x = 0; x < kTitleWidth; ++x) {
      const size_t p = size_t{y} * kTitleWidth + x;
      const uint8_t i = pixels[p];
      uint8_t e = plain[i];
      bool placed = false;
      // A place counts only when the owner's entry has the pixel's colour, so other paint inside a
      // label or button keeps its plain entry. Labels are tried before buttons.
      for (int k = 0; k < 5 && !placed; ++k) {
        if (InLabel(k, x, y) && holds(i, issue::kMenuColourIndexes[size_t(k)])) {
          e = issue::kMenuColourIndexes[size_t(k)];
          placed = true;
        }
      }
      for (int b = 0; b < kButtons && !placed; ++b) {
        if (!InButton(b, x, y)) continue;
        // When both entries of the button have the pixel's colour, the first one wins.
        if (holds(i, ButtonFirst(b))) {
          e = ButtonFirst(b);
          placed = true;
        } else if (holds(i, ButtonSecond(b))) {
          e = ButtonSecond(b);
          placed = true;
        }
      }
      out[p] = e;
    }
  }
  return out;
}

double ContrastRatio(const uint8_t* a, const uint8_t* b) {
  const double la = Luminance(a), lb = Luminance(b);
  // The 0.05 keeps black from dividing by zero; white on black gives 1.05 / 0.05 = 21, in either
  // order.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<std::string> TitlePictureWarnings(const std::vector<uint8_t>& indexes) {
  std::vector<std::string> warnings;
  std::array<size_t, 12> lit{};  // pixels of each item's or button's entries in its place
  size_t stray = 0;
  uint32_t stray_x = 0, stray_y = 0;
  for (uint32_t y = 0; y < kTitleHeight; ++y) {
    for (uint32_t x = 0; x < kTitleWidth; ++x) {
      const int owner = LightingOwner(indexes[size_t{y} * kTitleWidth + x]);
      if (owner < 0) continue;
      // Owners from 5 on are buttons, so owner 7 is tested against rectangle 2.
      const bool home = owner < 5 ? InLabel(owner, x, y) : InButton(owner - 5, x, y);
      if (home) {
        ++lit[size_t(owner)];
      } else if (stray++ == 0) {
        stray_x = x;
        stray_y = y;
      }
    }
  }
  std::string items, buttons;
  // Items without a pixel are gathered into one warning and counted from 1: empty slots 0 and 2
  // give "1, 3".
  for (int k = 0; k < 5; ++k)
    if (lit[size_t(k)] == 0) items += (items.empty() ? "" : ", ") + std::to_string(k + 1);
  for (int b = 0; b < kButtons; ++b)
    if (lit[size_t(5 + b)] == 0) buttons += (buttons.empty() ? "" : ", ") + std::to_string(b + 1);
  if (!items.empty())
    warnings.push_back("the label of menu item " + items +
                       " has no pixel in its entry (42, 45, 43, 44, 46 for items 1 to 5): it does "
                       "not light when chosen");
  if (!buttons.empty())
    warnings.push_back("button " + buttons +
                       " has no pixel in its entries (96 to 102 and 247 to 253 for buttons 1 to "
                       "7) inside its rectangle: it does not light under the pointer");
  if (stray > 0)
    warnings.push_back(std::to_string(stray) +
                       " pixels outside the menu labels and buttons are in the entries that light "
                       "(42 to 46, 96 to 102, 247 to 253), the first at x " +
                       std::to_string(stray_x) + ", y " + std::to_string(stray_y) +
                       ": they flash when an item or a button lights");
  // The ink on the text area's mean colour, as the eye weighs it.
  const auto palette = TitlePalette8();
  // Luminances are averaged rather than RGB values, and the area's last row and column count too.
  double sum = 0;
  size_t count = 0;
  const screen::Rect area = screen::kTextArea;
  for (int y = area.y1; y <= area.y2; ++y)
    for (int x = area.x1; x <= area.x2; ++x) {
      sum += Luminance(&palette[3 * size_t(indexes[size_t(y) * kTitleWidth + size_t(x)])]);
      ++count;
    }
  const double background = sum / double(count);
  for (const auto& [entry, role] : {std::pair<uint8_t, const char*>{issue::kTextColour, "text"},
                                    {issue::kSelectedTextColour, "lit list line"}}) {
    const double l = Luminance(&palette[3 * size_t(entry)]);
    const double ratio = (std::max(l, background) + 0.05) / (std::min(l, background) + 0.05);
    if (ratio < 3.0)
      warnings.push_back("the " + std::string(role) + " colour (entry " + std::to_string(entry) +
                         ") has a contrast of " + Ratio(ratio) +
                         " on the text area, below 3:1: hard to read");
  }
  return warnings;
}

std::string TitlePaletteGpl() {
  const auto palette = TitlePalette8();
  std::string s =
      "GIMP Palette\nName: Foliant title palette\nColumns: 16\n"
      "# Entries with a role are named: paint the menu labels and the button icons in their\n"
      "# own entries, and keep those entries out of the rest of the picture.\n";
  for (int e = 0; e < 256; ++e) {
    std::string name = "entry " + std::to_string(e);
    // Roles are appended, so an entry with several of them carries all their names; entry 96 gains
    // ": button 1 (first)".
    for (int k = 0; k < 5; ++k)
      if (issue::kMenuColourIndexes[size_t(k)] == e) name += ": menu item " + std::to_string(k + 1);
    if (e == issue::kHighlightSourceEntry) name += ": the lit menu item's colour";
    for (int b = 0; b < kButtons; ++b)
      if (ButtonFirst(b) == e || ButtonSecond(b) == e)
        name +=
            ": button " + std::to_string(b + 1) + (ButtonFirst(b) == e ? " (first)" : " (second)");
    if (e == 95) name += ": cursor outline";
    if (e == 78 || e == 81 || e == 82 || e == 88) name += ": cursor";
    if (e == issue::kTextColour) name += ": text";
    if (e == issue::kSelectedTextColour) name += ": lit list line";
    char line[96];
    // Only the numbers go through the fixed buffer, 12 characters with the tab; the name, which
    // grows with its roles, is joined as a string.
    std::snprintf(line, sizeof line, "%3d %3d %3d\t", palette[3 * e], palette[3 * e + 1],
                  palette[3 * e + 2]);
    s += line + name + "\n";
  }
  return s;
}

}  // namespace foliant::issue_tool
