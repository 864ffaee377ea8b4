// The title picture as the reader lights it: re-indexing a picture drawn in
// the title palette's colours (in any order) onto the palette's own
// entries, and the warnings for a picture whose menu or buttons would not
// light, would flash where they should not, or whose text would be hard to
// read.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace foliant::issue_tool {

// `pixels` index `palette` (RGB, 3 bytes an entry). When every colour the
// picture uses is a colour of the title palette (compared in the palette's
// 6 bits), gives the picture in title-palette entries: where several
// entries hold a colour, a pixel in menu label k takes that item's entry, a
// pixel in button b's rectangle one of b's entries, any other pixel the
// lowest entry of that colour that has no role. Nothing otherwise.
std::optional<std::vector<uint8_t>> ReindexToTitlePalette(const std::vector<uint8_t>& pixels,
                                                          const std::vector<uint8_t>& palette);

// What the reader would make of a 640 x 480 picture in title-palette
// entries: menu labels or buttons that do not light, pixels elsewhere in
// the entries that light, and ink of poor contrast on the text area.
std::vector<std::string> TitlePictureWarnings(const std::vector<uint8_t>& indexes);

// The WCAG contrast ratio of two colours given in 8 bits (1 to 21).
double ContrastRatio(const uint8_t* a, const uint8_t* b);

// The title palette as a GIMP palette, its entries named by their roles.
std::string TitlePaletteGpl();

}  // namespace foliant::issue_tool
