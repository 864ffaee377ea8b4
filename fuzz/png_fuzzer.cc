// The PNG reader of the pack sources (title.png, cursor.png, font.png): the
// input is the file. It gives a picture whose pixels match its size and
// kind, or a message.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "png_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foliant;
  const fuzz::Folder& dir = fuzz::Folder::Of("png");
  dir.Write("in.png", std::span<const uint8_t>(data, size));
  std::string error;
  const auto png = issue_tool::ReadPng(dir.File("in.png"), error);
  if (!png) {
    FUZZ_EXPECT(!error.empty());
    return 0;
  }
  const size_t per_pixel = png->indexed ? 1 : 4;
  FUZZ_EXPECT(png->pixels.size() == size_t{png->width} * png->height * per_pixel);
  FUZZ_EXPECT(png->palette.size() % 3 == 0 && png->palette.size() <= 768);
  return 0;
}
