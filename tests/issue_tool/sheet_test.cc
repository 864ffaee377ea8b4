// The contact sheet of the sample issue: one thumbnail for every page the
// reader shows, each the page's shot scaled down, in reading order.
#include "sheet.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "issue_text.h"
#include "page_renderer.h"
#include "png_io.h"

namespace foliant::issue_tool::testing {
namespace {
namespace fs = std::filesystem;

// Runs the tool's sheet command on the sample issue and checks its picture against the single page
// shots written by the same run. The test lists the page names in reading order from the issue
// text, and position n in that list ties a shot to its cell, SheetCellOf(n). Rgb brings each PNG
// to three bytes a pixel, whether it holds palette indexes or four bytes a pixel, so that sheet
// and shots can be compared by the same arithmetic.
std::vector<uint8_t> Rgb(const PngImage& png) {
  std::vector<uint8_t> rgb;
  for (size_t p = 0; p < size_t{png.width} * png.height; ++p)
    for (size_t c = 0; c < 3; ++c)
      rgb.push_back(png.indexed ? png.palette[3 * png.pixels[p] + c] : png.pixels[4 * p + c]);
  return rgb;
}

TEST(Sheet, OneThumbnailForEveryPageEachItsShotScaledDown) {
  const fs::path issue = fs::path(SAMPLE_ISSUE_DIR) / "sample.issue";
  if (!fs::exists(issue)) GTEST_SKIP() << "the sample issue is not built here";
  TempDir dir;
  const fs::path sheet = dir.path() / "sheet.png", pages = dir.path() / "pages";
  const RunResult r =
      RunTool({"sheet", issue.string(), "-o", sheet.string(), "--pages", pages.string()});
  ASSERT_EQ(r.code, 0) << r.err;

  std::string error;
  const auto bytes = ReadBytes(issue);
  const auto text = ReadIssueText(bytes, error);
  ASSERT_TRUE(text) << error;
  std::vector<std::string> names;
  for (int s = 1; s <= kSectionCount; ++s)
    for (size_t e = 1; e <= text->sections[size_t(s - 1)].size(); ++e)
      for (size_t p = 1; p <= text->sections[size_t(s - 1)][e - 1].pages.size(); ++p)
        names.push_back(PageShotName(s, int(e), int(p)));
  EXPECT_NE(r.out.find(std::to_string(names.size()) + " pages"), std::string::npos) << r.out;
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(pages), fs::directory_iterator())),
            names.size());

  const auto png = ReadPng(sheet.string(), error, {4096, 4096});
  ASSERT_TRUE(png) << error;
  const std::vector<uint8_t> sheet_rgb = Rgb(*png);
  // Rounds up, so a last row that is only partly filled still counts.
  const size_t rows = (names.size() + kSheetColumns - 1) / kSheetColumns;
  EXPECT_EQ(png->height, kSheetGap + rows * (kThumbHeight + kSheetLabel + kSheetGap));
  for (size_t n = 0; n < names.size(); ++n) {
    const auto shot = ReadPng((pages / (names[n] + ".png")).string(), error);
    ASSERT_TRUE(shot) << names[n] << ": " << error;
    const std::vector<uint8_t> full = Rgb(*shot);
    const SheetCell cell = SheetCellOf(n);
    // Mismatches are counted and reported once per page instead of once per byte.
    size_t differing = 0;
    for (uint32_t y = 0; y < kThumbHeight; ++y)
      for (uint32_t x = 0; x < kThumbWidth; ++x)
        for (size_t c = 0; c < 3; ++c) {
          uint32_t sum = 0;
          for (uint32_t dy = 0; dy < 4; ++dy)
            for (uint32_t dx = 0; dx < 4; ++dx)
              sum += full[3 * ((y * 4 + dy) * 640 + x * 4 + dx) + c];
          // Adding half of 16 rounds the mean of the 4 by 4 block to the nearest value, halves
          // upward: a sum of 40 gives 48 / 16 = 3.
          const uint8_t want = uint8_t((sum + 8) / 16);
          differing += sheet_rgb[3 * ((cell.y + y) * png->width + cell.x + x) + c] != want;
        }
    EXPECT_EQ(differing, 0u) << names[n];
  }
}

}  // namespace
}  // namespace foliant::issue_tool::testing
