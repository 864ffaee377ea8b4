#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frontend/common/screen_render.h"
#include "frontend/common/text_font.h"

namespace foliant::frontend {
namespace {

TEST(RenderTest, SixBitComponentsSpreadOverTheFullEightBitRange) {
  // A VGA's DAC output for each 6-bit value: the six bits, then their top
  // two bits again.
  static constexpr uint8_t kShown[64] = {
      0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
      65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
      130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
      195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};
  int previous = -1;
  for (int v = 0; v < 64; ++v) {
    const int shown = Dac6To8(static_cast<uint8_t>(v));
    EXPECT_EQ(shown, kShown[v]) << v;
    EXPECT_GT(shown, previous) << v;
    EXPECT_LE(std::abs(shown - v * 255.0 / 63), 1.5) << v;
    previous = shown;
  }
  EXPECT_EQ(Dac6To8(0), 0);
  EXPECT_EQ(Dac6To8(63), 255);
  EXPECT_EQ(Dac6To8(0x40 | 42), Dac6To8(42));  // the DAC keeps six bits
}

TEST(RenderTest, GraphicsModeShowsVideoMemoryThroughTheDac) {
  std::vector<uint8_t> video(kFrameWidth * kFrameHeight);
  for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> dac(768);
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 13) % 64);
  ScreenState s;
  s.graphics = true;
  s.video = video.data();
  s.dac = dac.data();
  const auto rgb = RenderScreen(s);
  for (size_t i = 0; i < video.size(); i += 997) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(rgb[3 * i + c], Dac6To8(dac[3 * video[i] + c])) << i;
    }
  }
}

struct TextScreen {
  std::vector<uint16_t> cells = std::vector<uint16_t>(80 * 25, 0x0720);
  std::vector<uint8_t> rgb = std::vector<uint8_t>(kTextPixelsWide * kTextPixelsHigh * 3);
  void Render(uint8_t max_scan_line) { RenderTextScreen(cells.data(), max_scan_line, rgb.data()); }
  // The colour index (into kTextColours) at (x, y), -1 for none of them.
  int At(int x, int y) const {
    const uint8_t* p = &rgb[(y * kTextPixelsWide + x) * 3];
    for (int i = 0; i < 16; ++i) {
      if (p[0] == Dac6To8(kTextColours[i][0]) && p[1] == Dac6To8(kTextColours[i][1]) &&
          p[2] == Dac6To8(kTextColours[i][2]))
        return i;
    }
    return -1;
  }
};

// The colour a VGA shows for glyph row `glyph_row`, column `px` (0 to 8)
// of a cell.
int Expected(uint16_t cell, int glyph_row, int px) {
  const uint8_t code = cell & 0xFF, attribute = cell >> 8;
  const uint8_t bits = glyph_row < 16 ? TextGlyph(code)[glyph_row] : 0;
  bool on = px < 8 ? (bits >> (7 - px)) & 1 : (code >= 0xC0 && code <= 0xDF && (bits & 1));
  return on ? attribute & 0x0F : (attribute >> 4) & 0x07;
}

TEST(RenderTest, TextScreenIsNineBySixteenCellsInAttributeColours) {
  TextScreen t;
  t.cells[0] = 0x1E41;             // 'A', yellow on blue
  t.cells[1] = 0x07C4;             // a horizontal line: its ninth column is lit
  t.cells[24 * 80 + 79] = 0xCF58;  // 'X', white on red with the blink bit
  t.Render(0x4F);                  // mode 3's register 9: 16 scan lines a row
  for (int line = 0; line < 16; ++line) {
    for (int px = 0; px < 9; ++px) {
      EXPECT_EQ(t.At(px, line), Expected(t.cells[0], line, px)) << px << "," << line;
      EXPECT_EQ(t.At(9 + px, line), Expected(t.cells[1], line, px)) << px << "," << line;
      EXPECT_EQ(t.At(711 + px, 384 + line), Expected(t.cells[24 * 80 + 79], line, px));
    }
  }
  // The line character really joins its neighbours.
  int lit_ninth = 0;
  for (int line = 0; line < 16; ++line) lit_ninth += t.At(17, line) == 7;
  EXPECT_GT(lit_ninth, 0);
}

TEST(RenderTest, MaximumScanLineSetsTheRowHeightAndBlacksOutTheRest) {
  TextScreen t;
  for (int i = 0; i < 80 * 25; ++i) t.cells[i] = static_cast<uint16_t>(0x1F00 | (0x41 + i % 26));
  struct Case {
    uint8_t reg9;
    int height;
  };
  // Only bits 0 to 4 count; 17 gives rows taller than the glyphs.
  for (const Case c : {Case{0x43, 4}, Case{0x01, 2}, Case{0xEE, 15}, Case{0x11, 18}}) {
    t.Render(c.reg9);
    const int rows_shown = std::min(25, (kTextPixelsHigh + c.height - 1) / c.height);
    for (int line = 0; line < kTextPixelsHigh; ++line) {
      const int row = line / c.height, glyph_row = line % c.height;
      for (int x = 0; x < kTextPixelsWide; x += 5) {
        const int expected =
            row < rows_shown ? Expected(t.cells[row * 80 + x / 9], glyph_row, x % 9) : 0;
        ASSERT_EQ(t.At(x, line), expected)
            << "register 9 = " << int(c.reg9) << " at " << x << "," << line;
      }
    }
    if (c.height * 25 < kTextPixelsHigh) {
      // Below the last row nothing at all is lit, not even the background.
      EXPECT_EQ(t.At(0, c.height * 25), 0);
    }
  }
}

TEST(RenderTest, TextFrameFillsTheFourByThreeScreen) {
  // A screen of one background colour stays that colour everywhere once
  // shrunk to 640 x 480; with two scan lines a row only the top 50 of the
  // 400 lines are lit, which are the top 60 of the 480.
  std::vector<uint16_t> cells(80 * 25, 0x4F20);  // spaces on red
  ScreenState s;
  s.text = cells.data();
  s.max_scan_line = 0x4F;
  auto rgb = RenderScreen(s);
  const uint8_t red[3] = {Dac6To8(42), 0, 0};
  for (int i = 0; i < kFrameWidth * kFrameHeight; i += 101) {
    ASSERT_EQ(rgb[3 * i], red[0]) << i;
    ASSERT_EQ(rgb[3 * i + 1], 0) << i;
  }
  s.max_scan_line = 0x01;
  rgb = RenderScreen(s);
  for (int y = 0; y < kFrameHeight; ++y) {
    EXPECT_EQ(rgb[(y * kFrameWidth + 320) * 3], y < 60 ? red[0] : 0) << y;
  }
}

}  // namespace
}  // namespace foliant::frontend
