// title.png: the title picture in the title palette, and its warnings.
#include <algorithm>
#include <string>

#include "source_parts.h"
#include "title_check.h"
#include "title_mapping.h"

namespace foliant::issue_tool::source_files {

namespace {

// Tries the cheapest way first: indexes that already fit are returned as they are, then a
// reordering is tried, and only then are the colours mapped. The last way may move the pixels out
// of png, so the caller must not use them afterwards.
std::vector<uint8_t> MapTitlePicture(const fs::path& file, PngImage& png,
                                     const SourceOptions& options,
                                     std::vector<std::string>& notes) {
  const auto palette = TitlePalette8();
  // A shorter palette passes too if it matches the start of the title palette: its indexes then
  // mean the same colours. The size test also keeps std::equal from running past the title
  // palette.
  if (png.indexed && png.palette.size() <= palette.size() &&
      std::equal(png.palette.begin(), png.palette.end(), palette.begin()))
    return png.pixels;  // already in the title palette
  if (png.indexed) {
    if (auto reindexed = ReindexToTitlePalette(png.pixels, png.palette)) {
      notes.push_back(file.string() +
                      ": drawn in the title palette's colours in another order: re-indexed onto "
                      "its entries");
      return std::move(*reindexed);
    }
  }
  std::vector<uint8_t> rgba;
  if (png.indexed) {
    rgba.reserve(png.pixels.size() * 4);
    const size_t entries = png.palette.size() / 3;
    for (uint8_t i : png.pixels) {
      // A pixel whose index lies past the palette becomes black instead of reading beyond the
      // vector; with 16 entries, index 20 gives 0, 0, 0. Alpha is 255 throughout.
      for (int c = 0; c < 3; ++c) rgba.push_back(i < entries ? png.palette[3 * i + c] : 0);
      rgba.push_back(255);
    }
  } else {
    rgba = std::move(png.pixels);
  }
  notes.push_back(file.string() + ": not in the title palette: mapped the picture onto its " +
                  "free entries" + (options.dither ? ", dithered" : "") +
                  " (the menu and button entries stay unused)");
  return MapToTitlePalette(rgba, kTitleWidth, kTitleHeight, options.dither);
}

}  // namespace

std::vector<uint8_t> ReadTitlePicture(const fs::path& file, const SourceOptions& options,
                                      std::vector<std::string>& notes,
                                      std::vector<std::string>& warnings) {
  PngImage png = ReadPicture(file, {kTitleWidth, kTitleHeight}, "the title picture");
  std::vector<uint8_t> indexes = MapTitlePicture(file, png, options, notes);
  // The check looks at the final indexes, so it judges the picture after mapping, not the colours
  // of the PNG.
  for (const std::string& w : TitlePictureWarnings(indexes))
    warnings.push_back(file.string() + ": " + w);
  return indexes;
}

}  // namespace foliant::issue_tool::source_files
