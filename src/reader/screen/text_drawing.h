// Text in the issue's 8x14 font, drawn transparently over the title
// picture, and the saved pieces of the title picture that erase it.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "issue/issue_rules.h"
#include "platform_interface/dos.h"
#include "screen/banked_screen.h"

namespace foliant::screen {

inline constexpr int kGlyphRows = 14;
inline constexpr int kCellWidth = 9;
inline constexpr int kMaxLineChars = 59;  // what the working line image holds
inline constexpr uint32_t kLineImageBytes = 7560;
inline constexpr uint32_t kBackgroundBlockBytes = 65535;
using issue::kLineChars;
using issue::kPageLines;

using Font8x14 = std::array<uint8_t, 256 * kGlyphRows>;
using issue::Page;
using issue::PageLine;

struct Rect {
  int16_t x1, y1, x2, y2;
};
inline constexpr Rect kTextArea{210, 150, 608, 435};
inline constexpr Rect kTextAreaUpper{210, 150, 608, 312};
inline constexpr Rect kTextAreaLower{210, 313, 608, 435};
inline constexpr Rect kPageNumberArea{220, 135, 345, 152};
// An article page's lines, from the text area's top-left corner down.
inline constexpr int16_t kPageLinePitch = 15;

class TextDrawing {
 public:
  TextDrawing(BankedScreen& screen, platform::Dos& dos) : screen_(screen), dos_(dos) {}
  ~TextDrawing();
  TextDrawing(const TextDrawing&) = delete;
  TextDrawing& operator=(const TextDrawing&) = delete;

  // Draws `text` at (x, y) in `colour`; `slant` moves each glyph row that
  // many pixels further left than the row above it.
  void DrawTextLine(int16_t x, int16_t y, uint8_t colour, std::span<const uint8_t> text,
                    int16_t slant);
  // Restores the text area and draws the 18 lines of an article page.
  void DrawTextPage(const Page& lines);
  // Obtains the two heap blocks (run-time error 203 when the heap has no
  // room) and captures the text area and the page-number area.
  void SaveTextBackgrounds();
  // Gives the two heap blocks back (the orderly ends).
  void ReleaseTextBackgrounds();
  void RestoreTextArea();
  void RestorePageNumberArea();

  Font8x14 font{};
  bool backgrounds_saved() const { return upper_ != nullptr; }

 private:
  BankedScreen& screen_;
  platform::Dos& dos_;
  std::array<uint8_t, kLineImageBytes> line_image_{};
  uint8_t* upper_ = nullptr;
  uint8_t* lower_ = nullptr;
  std::array<uint8_t, ImageBytes(126, 18)> page_number_image_{};
};

}  // namespace foliant::screen
