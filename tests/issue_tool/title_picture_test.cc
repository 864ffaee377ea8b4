// The title picture for editors: a picture in the title palette's colours
// in another order is re-indexed onto the palette's own entries; pack warns
// of labels and buttons that would not light, of pixels that would flash,
// of ink hard to read; `palette` writes the palette for painting.
#include <gtest/gtest.h>

#include "fixture.h"
#include "png_io.h"
#include "title_check.h"
#include "title_mapping.h"

namespace foliant::issue_tool::testing {
namespace {
namespace fs = std::filesystem;

// The sample's title picture, painted by the sample's generator.
const fs::path kSampleTitle = fs::path(SAMPLE_SOURCE_DIR) / "title.png";

PngImage ReadIndexed(const fs::path& file) {
  std::string error;
  auto png = ReadPng(file.string(), error);
  EXPECT_TRUE(png && png->indexed) << error;
  return png ? *png : PngImage{};
}

// The same picture with its palette in the order `order` (new entry i holds
// old entry order[i]), entries not listed dropped.
void WriteReordered(const fs::path& file, const PngImage& png, const std::vector<int>& order) {
  std::vector<int> to(256, -1);
  std::vector<uint8_t> palette;
  for (size_t i = 0; i < order.size(); ++i) {
    to[size_t(order[i])] = int(i);
    for (int c = 0; c < 3; ++c) palette.push_back(png.palette[3 * size_t(order[i]) + size_t(c)]);
  }
  std::vector<uint8_t> pixels(png.pixels.size());
  for (size_t p = 0; p < pixels.size(); ++p) {
    ASSERT_GE(to[png.pixels[p]], 0);
    pixels[p] = uint8_t(to[png.pixels[p]]);
  }
  std::string error;
  ASSERT_TRUE(WriteIndexedPng(file.string(), png.width, png.height, pixels, palette, false, error))
      << error;
}

TEST(TitlePicture, AReorderedPaletteGivesTheSameIssueBytes) {
  if (!fs::exists(kSampleTitle)) GTEST_SKIP() << "the sample title is not built here";
  TempDir dir;
  const fs::path source = dir.path() / "src";
  fs::create_directory(source);
  WriteSmallSource(source);
  fs::copy_file(kSampleTitle, source / "title.png", fs::copy_options::overwrite_existing);
  const fs::path original = dir.path() / "original.issue";
  RunResult r = RunTool({"pack", source.string(), "-o", original.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;

  const PngImage png = ReadIndexed(kSampleTitle);
  std::vector<bool> used(256, false);
  for (uint8_t p : png.pixels) used[p] = true;
  std::vector<int> reversed, compact;
  for (int e = 255; e >= 0; --e) reversed.push_back(e);
  for (int e = 0; e < 256; ++e)
    if (used[size_t(e)]) compact.insert(compact.begin() + long(compact.size() / 2), e);
  for (const auto& order : {reversed, compact}) {
    WriteReordered(source / "title.png", png, order);
    const fs::path again = dir.path() / "again.issue";
    r = RunTool({"pack", source.string(), "-o", again.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("re-indexed onto its entries"), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(again), ReadBytes(original)) << order.size() << " entries";
  }
}

// Where several entries hold one colour, the place decides: the five menu
// entries share one colour, the buttons' first entries another, and
// entries 130 and 131 a third.
TEST(TitlePicture, TheEntryOfAColourFollowsThePlace) {
  const auto title = TitlePalette8();
  std::vector<uint8_t> palette(title.rbegin(), title.rend());  // entry i: title entry 255 - i
  for (size_t i = 0; i < 256; ++i) std::copy_n(&title[3 * (255 - i)], 3, &palette[3 * i]);
  auto in = [](int title_entry) { return uint8_t(255 - title_entry); };
  std::vector<uint8_t> pixels(kTitleWidth * kTitleHeight, in(42));
  for (uint32_t x = 53; x <= 97; ++x) pixels[450 * kTitleWidth + x] = in(100);  // in button 1
  pixels[5] = in(131);
  pixels[6] = in(100);  // a button colour outside the buttons
  const auto out = ReindexToTitlePalette(pixels, palette);
  ASSERT_TRUE(out);
  const uint32_t label_row[5] = {200, 240, 280, 320, 370};
  const uint8_t menu[5] = {42, 45, 43, 44, 46};
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ((*out)[label_row[k] * kTitleWidth + 100], menu[k]) << "label " << k + 1;
  EXPECT_EQ((*out)[450 * kTitleWidth + 60], 96) << "button 1's first entry";
  EXPECT_EQ((*out)[5], 130) << "the lowest entry of the colour";
  EXPECT_EQ((*out)[6], 96) << "no free entry has the colour: the lowest";
  EXPECT_EQ((*out)[10], 42);
  // A colour the title palette lacks: no re-indexing.
  palette[3 * in(42)] ^= 0x80;
  EXPECT_FALSE(ReindexToTitlePalette(pixels, palette));
}

TEST(TitlePicture, WarnsOfWhatWouldNotLightFlashOrRead) {
  TempDir dir;
  WriteTitlePng(dir.path() / "t.png");
  PngImage png = ReadIndexed(dir.path() / "t.png");
  EXPECT_TRUE(TitlePictureWarnings(png.pixels).empty());
  auto at = [&](uint32_t x, uint32_t y) -> uint8_t& { return png.pixels[y * kTitleWidth + x]; };
  for (uint32_t y = 275; y <= 292; ++y)
    for (uint32_t x = 32; x <= 165; ++x) at(x, y) = 0;  // label 3 in no entry of its own
  at(5, 7) = 98;                                        // button 3's entry far from button 3
  at(6, 7) = 46;
  for (uint32_t y = 150; y <= 435; ++y)
    for (uint32_t x = 210; x <= 608; ++x) at(x, y) = 220;  // the text area in the ink's colour
  const auto w = TitlePictureWarnings(png.pixels);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_NE(w[0].find("the label of menu item 3 has no pixel in its entry"), std::string::npos);
  EXPECT_NE(w[1].find("2 pixels outside the menu labels and buttons are in the entries that "
                      "light (42 to 46, 96 to 102, 247 to 253), the first at x 5, y 7"),
            std::string::npos)
      << w[1];
  EXPECT_NE(w[2].find("the text colour (entry 220) has a contrast of 1.0:1 on the text area"),
            std::string::npos)
      << w[2];
  EXPECT_NE(w[3].find("the lit list line colour (entry 214) has a contrast of"), std::string::npos);
  EXPECT_NE(w[3].find("below 3:1: hard to read"), std::string::npos);
}

TEST(TitlePicture, ThePaletteForPainting) {
  TempDir dir;
  RunResult r = RunTool({"palette", "-o", (dir.path() / "title.gpl").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto gpl = ReadBytes(dir.path() / "title.gpl");
  const std::string text(gpl.begin(), gpl.end());
  EXPECT_EQ(text.rfind("GIMP Palette\n", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 256);
  EXPECT_NE(text.find("\tentry 42: menu item 1\n"), std::string::npos);
  EXPECT_NE(text.find("\tentry 253: button 7 (second)\n"), std::string::npos);
  EXPECT_NE(text.find("\tentry 220: text\n"), std::string::npos);
  ASSERT_EQ(RunTool({"palette", "-o", (dir.path() / "title.act").string()}).code, 0);
  const auto title = TitlePalette8();
  EXPECT_EQ(ReadBytes(dir.path() / "title.act"), std::vector<uint8_t>(title.begin(), title.end()));
  EXPECT_EQ(RunTool({"palette", "-o", (dir.path() / "title.txt").string()}).code, 64);
}

}  // namespace
}  // namespace foliant::issue_tool::testing
