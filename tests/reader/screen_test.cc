// The banked screen, the palette, text drawing, the button bar and the
// cursor, on the virtual PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "failure.h"
#include "input/button_bar.h"
#include "input/mouse.h"
#include "platform/virtual_pc.h"
#include "screen/banked_screen.h"
#include "screen/palette.h"
#include "screen/text_drawing.h"
#include "support/pc_test_port.h"
#include "support/test_host.h"

namespace foliant {
namespace {

using screen::BankedScreen;
using screen::ImageHeight;
using screen::ImageWidth;

// Every test begins with the VESA mode set and a pattern written through the test port, not
// through BankedScreen, so the checked class has no part in making it.
class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() : pc(host, {}), screen(pc) {
    screen.SetVesaMode();
    // A screen where every pixel tells its place.
    uint8_t* vram = platform::VirtualPcTestPort(pc).video_memory().data();
    for (uint32_t a = 0; a < platform::kScreenBytes; ++a) vram[a] = Reference(a);
  }
  // Adding 65,536 to the address raises the result by one, because the first two terms do not
  // change modulo 256: address 0 gives 0 and address 65,536 gives 1. A pixel read from the right
  // offset of the wrong bank is therefore noticed.
  static uint8_t Reference(uint32_t a) { return uint8_t(a * 31 + (a >> 8) * 7 + (a >> 16)); }
  uint8_t* vram() { return platform::VirtualPcTestPort(pc).video_memory().data(); }
  // Lists the recorded bank switches, oldest first, each as its arguments: the window (0 or 1),
  // then the bank.
  std::vector<std::vector<int64_t>> Banks() {
    std::vector<std::vector<int64_t>> banks;
    for (const auto& e : pc.trace().events())
      if (e.kind == "bank") banks.push_back(e.args);
    return banks;
  }

  // pc is built from host and screen from pc, so these declarations must stay in this order.
  testing::TestHost host;
  platform::VirtualPc pc;
  BankedScreen screen;
};

TEST_F(ScreenTest, RowThatCrossesABankIsCopiedFromBothBanks) {
  // Row 102 starts at window offset 65,280 of bank 0: 256 pixels there, 384
  // in bank 1; row 103 starts at offset 384 of bank 1.
  std::vector<uint8_t> image(4 + 640 * 5);
  pc.trace().Enable(true);
  screen.GetImage(0, 100, 639, 104, image.data());
  EXPECT_EQ(ImageWidth(image.data()), 640);
  EXPECT_EQ(ImageHeight(image.data()), 5);
  for (int r = 0; r < 5; ++r)
    for (int x = 0; x < 640; ++x)
      ASSERT_EQ(image[4 + r * 640 + x], Reference((100 + r) * 640 + x)) << r << "," << x;
  // Bank 0 for both windows, then bank 1 once, in the middle of row 102.
  EXPECT_EQ(Banks(), (std::vector<std::vector<int64_t>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

// Row 102 starts at 65,280, so its column 255 is address 65,535, the last byte of bank 0. Row 103
// starts at offset 384 of bank 1, so the switch falls between the rows.
TEST_F(ScreenTest, RowEndingAtTheWindowsLastByteSwitchesAfterIt) {
  std::vector<uint8_t> image(4 + 256 * 2);
  pc.trace().Enable(true);
  screen.GetImage(0, 102, 255, 103, image.data());
  for (int x = 0; x < 256; ++x) {
    ASSERT_EQ(image[4 + x], Reference(102 * 640 + x));
    ASSERT_EQ(image[4 + 256 + x], Reference(103 * 640 + x));
  }
  EXPECT_EQ(Banks().size(), 4u);
  EXPECT_EQ(pc.bank(), 1);
}

// As addresses, (256, 102) is 65,536, the first byte of bank 1. (256, 101) lies in bank 0, but its
// second row starts exactly at bank 1. The second row of (255, 101) starts at 65,535, so one pixel
// comes from bank 0 and the rest from bank 1. (100, 203) is 130,020, and its second row reaches
// bank 2 after 412 pixels.
TEST_F(ScreenTest, WalksStartingAtOrJustBeforeABankBoundary) {
  struct Case {
    int16_t x, y;
    uint16_t first_bank;
  } cases[] = {{256, 102, 1}, {256, 101, 0}, {255, 101, 0}, {100, 203, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image(4 + 640 * 3);
    // Drops the previous case's events, so that Banks()[0] is this copy's first switch.
    pc.trace().Clear();
    pc.trace().Enable(true);
    screen.GetImage(c.x, c.y, 639, int16_t(c.y + 2), image.data());
    ASSERT_FALSE(Banks().empty());
    EXPECT_EQ(Banks()[0][1], c.first_bank);
    const int w = ImageWidth(image.data());
    for (int r = 0; r < 3; ++r)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(image[4 + r * w + x], Reference((c.y + r) * 640 + c.x + x))
            << c.x << "," << c.y << " row " << r;
  }
}

TEST_F(ScreenTest, ClipsAtTheRightAndBottomEdges) {
  std::vector<uint8_t> image(4 + 18 * 21);
  // Only 480 - 469 = 11 of the 21 rows asked for are on the screen; all 18 columns fit.
  screen.GetImage(621, 469, 638, 489, image.data());  // the cursor at its lowest place
  EXPECT_EQ(ImageWidth(image.data()), 18);
  EXPECT_EQ(ImageHeight(image.data()), 11);
  screen.GetImage(630, 0, 649, 0, image.data());
  EXPECT_EQ(ImageWidth(image.data()), 10);

  // An 18x21 image put at y 469 draws its first 11 rows only; one put
  // beyond x 639 shows the left part of each row, taken from its own place.
  std::vector<uint8_t> put(4 + 18 * 21);
  screen::SetImageSize(put.data(), 18, 21);
  // The 11 rows that can be drawn are pixels 0 to 197 with the values 1 to 198, all different, so
  // a pixel taken from the wrong row or column is noticed.
  for (int i = 0; i < 18 * 21; ++i) put[4 + i] = uint8_t(i % 251 + 1);
  screen.PutImage(630, 469, put.data());
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 10; ++c) ASSERT_EQ(vram()[(469 + r) * 640 + 630 + c], put[4 + r * 18 + c]);
  EXPECT_FALSE(pc.wrote_outside_video_memory());
}

TEST_F(ScreenTest, CornersOutsideTheScreenCopyNothing) {
  std::vector<uint8_t> image(4 + 100, 0xAA);
  const std::vector<uint8_t> before(pc.video_memory(), pc.video_memory() + platform::kScreenBytes);
  for (auto [x1, y1, x2, y2] : {std::array<int16_t, 4>{-1, 0, 5, 5},
                                {0, -1, 5, 5},
                                {640, 0, 650, 5},
                                {0, 480, 5, 490},
                                {10, 10, 9, 20},
                                {10, 10, 20, 9}}) {
    screen.GetImage(x1, y1, x2, y2, image.data());
    EXPECT_EQ(ImageWidth(image.data()) * ImageHeight(image.data()), 0);
    // Gives the buffer a real 3x3 size, since GetImage has just left it empty and putting an empty
    // image would prove nothing.
    screen::SetImageSize(image.data(), 3, 3);
    // Each put starts off the screen: x1 = -1 stays as it is, and the others move right by 700, so
    // 0 becomes 700, past column 639.
    screen.PutImage(x1 < 0 ? x1 : int16_t(x1 + 700), y1, image.data());
  }
  EXPECT_EQ(std::memcmp(before.data(), pc.video_memory(), before.size()), 0);
}

TEST_F(ScreenTest, GetAndPutRoundTripAgainstAPlainCopy) {
  std::mt19937 random(7);
  std::vector<uint8_t> image(4 + 640 * 480), reference(platform::kScreenBytes);
  for (int i = 0; i < 300; ++i) {
    const int16_t x1 = int16_t(random() % 640), y1 = int16_t(random() % 480);
    const int16_t x2 = int16_t(x1 + random() % 420), y2 = int16_t(y1 + random() % 300);
    screen.GetImage(x1, y1, x2, y2, image.data());
    const int w = ImageWidth(image.data()), h = ImageHeight(image.data());
    ASSERT_EQ(w, std::min(x2 - x1 + 1, 640 - x1));
    ASSERT_EQ(h, std::min(y2 - y1 + 1, 480 - y1));
    // Compared with the video memory rather than with Reference, because earlier puts have changed
    // the picture.
    for (int r = 0; r < h; ++r)
      ASSERT_EQ(std::memcmp(&image[4 + r * w], pc.video_memory() + (y1 + r) * 640 + x1, w), 0);
    // Put it somewhere else and compare with a plain row-by-row copy.
    const int16_t px = int16_t(random() % 640), py = int16_t(random() % 480);
    // Taken anew before each put, so the comparison covers the whole screen and also catches
    // pixels written outside the rectangle.
    std::memcpy(reference.data(), pc.video_memory(), reference.size());
    for (int r = 0; r < h && py + r < 480; ++r)
      std::memcpy(&reference[(py + r) * 640 + px], &image[4 + r * w], std::min(w, 640 - px));
    screen.PutImage(px, py, image.data());
    ASSERT_EQ(std::memcmp(reference.data(), pc.video_memory(), reference.size()), 0) << i;
  }
  EXPECT_FALSE(pc.wrote_outside_video_memory());
}

// --- text --------------------------------------------------------------

class TextTest : public ScreenTest {
 protected:
  TextTest() : text(screen, pc) {
    // Glyph 'A': a full top row and a single pixel at bit 0 on the bottom row.
    text.font[14 * 'A'] = 0xFF;
    // A glyph is 14 bytes, one per row from the top, with bit 7 leftmost: 0x80 inks the first ink
    // column, 0x01 the last.
    text.font[14 * 'A' + 13] = 0x80;
    text.font[14 * 'B'] = 0x01;
  }
  std::vector<uint8_t> Snapshot() {
    return std::vector<uint8_t>(pc.video_memory(), pc.video_memory() + platform::kScreenBytes);
  }
  screen::TextDrawing text;
};

// Cells are 9 pixels wide and column 0 stays blank: 'A' inks x 101 to 108, and bit 0 of 'B' lands
// at 109 + 1 + 7 = 117.
TEST_F(TextTest, DrawsInkOnlyAtTheCellsColumns) {
  const std::vector<uint8_t> before = Snapshot();
  const uint8_t line[] = {'A', 'B'};
  text.DrawTextLine(100, 50, 9, line, 0);
  std::vector<uint8_t> expected = before;
  for (int b = 0; b < 8; ++b) expected[50 * 640 + 101 + b] = 9;  // 'A' row 0, columns 1..8
  expected[63 * 640 + 101] = 9;                                  // 'A' row 13, bit 7
  expected[50 * 640 + 109 + 1 + 7] = 9;                          // 'B' row 0, bit 0
  EXPECT_EQ(Snapshot(), expected);
}

TEST_F(TextTest, SlantMovesEachRowLeftAndDropsInkLeftOfTheLine) {
  const std::vector<uint8_t> before = Snapshot();
  const uint8_t line[] = {'B', 'A'};
  text.DrawTextLine(100, 50, 9, line, 1);
  std::vector<uint8_t> expected = before;
  expected[50 * 640 + 100 + 8] = 9;                              // 'B' row 0 at column 8
  for (int b = 0; b < 8; ++b) expected[50 * 640 + 110 + b] = 9;  // 'A' row 0 upright
  // 'A' row 13, bit 7: column 9 + 1 - 13 = -3 of the line: dropped, never
  // written left of the line's rectangle.
  EXPECT_EQ(Snapshot(), expected);
  // Into the cell to the left: 'A' as the third character puts row 13 at
  // column 18 + 1 - 13 = 6, inside the first cell.
  const uint8_t line2[] = {' ', ' ', 'A'};
  text.DrawTextLine(200, 100, 5, line2, 1);
  EXPECT_EQ(vram()[113 * 640 + 206], 5);
}

// Every glyph, slant and cut by the screen's edges against a plain
// pixel-by-pixel model of the line.
TEST_F(TextTest, LinesMatchAPixelByPixelModelAtEverySlantAndEdge) {
  for (int c = 0; c < 256; ++c) {
    for (int r = 0; r < 14; ++r) text.font[14 * c + r] = uint8_t(c * 37 + r * 91 + (c >> 3));
  }
  struct Case {
    int16_t x, y, slant;
    int chars;
  };
  // The first two lines fit the screen. (605, 200) needs 90 columns and has 35; (597, 470) has 43
  // columns and 10 rows left. Slant -1 pushes row 13 right by 13, past the line's own end.
  const Case cases[] = {{210, 150, 0, 44}, {210, 150, 1, 44},  {0, 10, 2, 30},  {605, 200, 0, 10},
                        {597, 470, 1, 12}, {100, 300, -1, 20}, {300, 468, 1, 5}};
  for (const Case& k : cases) {
    const std::vector<uint8_t> before = Snapshot();
    std::vector<uint8_t> line(k.chars);
    for (int i = 0; i < k.chars; ++i) line[i] = uint8_t(i * 29 + k.x + k.slant);
    text.DrawTextLine(k.x, k.y, 77, line, k.slant);
    std::vector<uint8_t> expected = before;
    const int width = std::min(9 * k.chars, 640 - k.x);
    for (int i = 0; i < k.chars; ++i) {
      // Spaces are skipped by their code, not because the glyph is empty: this font gives the
      // space ink too. The first case has one at i = 38, as 38 * 29 + 210 = 1312, which is 32
      // modulo 256.
      if (line[i] == ' ') continue;
      for (int r = 0; r < 14 && k.y + r < 480; ++r) {
        for (int b = 0; b < 8; ++b) {
          if (!(text.font[14 * line[i] + r] & (0x80 >> b))) continue;
          const int column = 9 * i + 1 + b - r * k.slant;
          if (column >= 0 && column < width) expected[(k.y + r) * 640 + k.x + column] = 77;
        }
      }
    }
    EXPECT_EQ(Snapshot(), expected) << "x " << k.x << " y " << k.y << " slant " << k.slant;
  }
}

TEST_F(TextTest, SpacesTwiceAndLongLines) {
  const std::vector<uint8_t> before = Snapshot();
  const uint8_t spaces[44] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  text.DrawTextLine(210, 150, 220, spaces, 0);
  EXPECT_EQ(Snapshot(), before);
  const uint8_t line[] = {'A', 0, 'B', 'A'};
  text.DrawTextLine(210, 150, 220, line, 1);
  const std::vector<uint8_t> once = Snapshot();
  // A second drawing must change nothing, which would fail if the colour were XORed into the
  // pixels.
  text.DrawTextLine(210, 150, 220, line, 1);
  EXPECT_EQ(Snapshot(), once);
  // A text of more than 59 characters is cut at 59.
  std::vector<uint8_t> long_line(80, 'A');
  text.DrawTextLine(0, 300, 7, long_line, 0);
  EXPECT_EQ(vram()[300 * 640 + 9 * 58 + 1], 7);
  // The 60th character's ink would start at x 532, still on the screen, so its absence comes from
  // the limit of 59 and not from the edge.
  EXPECT_EQ(vram()[300 * 640 + 9 * 59 + 1], Reference(300 * 640 + 9 * 59 + 1));
}

TEST_F(TextTest, RestoreTextAreaGivesBackThePictureAndTheHeapFails) {
  text.SaveTextBackgrounds();
  const std::vector<uint8_t> before = Snapshot();
  screen::Page page;
  for (auto& l : page) l.fill('A');
  text.DrawTextPage(page);
  // Guards the check below: had the page drawn nothing, an unchanged picture would say nothing
  // about the restore.
  EXPECT_NE(Snapshot(), before);
  const uint8_t label[] = {' ', 'A', 'A'};
  text.DrawTextLine(220, 135, 220, label, 1);
  text.RestorePageNumberArea();
  text.RestoreTextArea();
  EXPECT_EQ(Snapshot(), before);
  text.ReleaseTextBackgrounds();
  EXPECT_EQ(pc.heap_in_use(), 0u);

  platform::PcConfig small;
  small.heap_bytes = 100000;  // room for one block of 65,535 bytes only
  testing::TestHost host2;
  platform::VirtualPc pc2(host2, small);
  BankedScreen screen2(pc2);
  screen::TextDrawing text2(screen2, pc2);
  try {
    text2.SaveTextBackgrounds();
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.exit_code(), 203);
  }
}

// --- button bar and palette --------------------------------------------

TEST_F(ScreenTest, ButtonBarEdgesAndDacWritesOnlyOnAChange) {
  screen::Palette palette(pc);
  input::ButtonBarState bar(palette);
  struct Case {
    uint16_t x, y;
    uint8_t button;
  } cases[] = {{53, 446, 1},  {97, 471, 1},  {98, 460, 0},  {52, 460, 0},
               {400, 443, 5}, {400, 442, 0}, {560, 441, 7}, {0, 0, 0}};
  // The table ends on a miss, which leaves no button lit when the trace is switched on below.
  for (const Case& c : cases) EXPECT_EQ(bar.HitButton(c.x, c.y), c.button) << c.x << "," << c.y;

  auto dac_writes = [&] {
    std::vector<std::vector<int64_t>> w;
    for (const auto& e : pc.trace().events())
      if (e.kind == "dac") w.push_back(e.args);
    return w;
  };
  pc.trace().Enable(true);
  bar.HitButton(330, 450);  // button 4 from none
  bar.HitButton(331, 451);  // the same button: nothing
  bar.HitButton(400, 450);  // straight to 5
  bar.HitButton(10, 10);    // off the bar
  bar.HitButton(11, 10);    // off the bar again: nothing
  // Each write is first entry, count, red, green, blue. Button n has entries 95 + n and 246 + n,
  // so 4 has 99 and 250. The old pair is dimmed before the new one is lit.
  EXPECT_EQ(dac_writes(), (std::vector<std::vector<int64_t>>{
                              {99, 1, 63, 46, 35},
                              {250, 1, 63, 43, 31},
                              {99, 1, 45, 28, 17},
                              {250, 1, 52, 32, 20},
                              {100, 1, 63, 46, 35},
                              {251, 1, 63, 43, 31},
                              {100, 1, 45, 28, 17},
                              {251, 1, 52, 32, 20},
                          }));
}

TEST_F(ScreenTest, CursorLeavesNoTraceAndDrawsElevenRowsAtTheBottom) {
  input::Mouse mouse(pc, screen);
  ASSERT_TRUE(mouse.MouseInit());
  // 378 is 18 * 21. As 18 is a multiple of 3, column 1 of every row gets 95, which is why x 622 is
  // checked below.
  for (int i = 0; i < 378; ++i) mouse.CursorImage[4 + i] = (i % 3) ? 95 : 0;
  const std::vector<uint8_t> before(pc.video_memory(), pc.video_memory() + platform::kScreenBytes);
  mouse.SaveAndDraw(621, 469);
  EXPECT_EQ(ImageHeight(mouse.CursorBackground.data()), 11);
  EXPECT_EQ(vram()[469 * 640 + 622], 95);
  EXPECT_EQ(vram()[479 * 640 + 622], 95);
  // Erase takes the place of the last SaveAndDraw and must come before the next one, which would
  // replace the saved background while the old cursor still stands.
  mouse.Erase(621, 469);
  mouse.SaveAndDraw(300, 200);
  mouse.Erase(300, 200);
  mouse.SaveAndDraw(301, 200);
  mouse.Erase(301, 200);
  EXPECT_EQ(std::memcmp(before.data(), pc.video_memory(), before.size()), 0);
  EXPECT_FALSE(pc.wrote_outside_video_memory());
}

}  // namespace
}  // namespace foliant
