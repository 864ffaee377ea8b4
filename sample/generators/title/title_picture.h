// The title picture of the sample issue, and of a new issue's frame: the
// texts it is painted with. The defaults are the sample's own.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace foliant::sample {

struct TitleTexts {
  std::string name = "INKAUST";  // the masthead, big gold letters
  std::string tagline = "MAGAZYN DYSKOWY \xC2\xB7 NUMER 1 \xC2\xB7 WIOSNA 1996";
  std::string number = "NR 1/96";  // beside the button bar
  // Handwritten on the diskette's label, made smaller when it is wider
  // than the label.
  std::string diskette = "NR 1";
  // The labels of menu items 1 to 5 (four sections and the exit).
  std::array<std::string, 5> labels = {"WST\xC4\x98P", "WARSZTAT", "MUZYKA", "SCENA", "KONIEC"};
};

// The 640 x 480 picture in title-palette entries: the menu labels and the
// button icons in the entries that light them, the rest in free entries.
std::vector<uint8_t> PaintTitle(const TitleTexts& texts = {});

// Why `label` cannot stand as menu item `item`'s label (0 to 4): its
// letters, accents and descenders included, do not fit the rows and
// columns the reader lights; "" when they fit. PaintTitle moves a label
// that fits only off centre as far as it must.
std::string MenuLabelFault(int item, const std::string& label);

}  // namespace foliant::sample
