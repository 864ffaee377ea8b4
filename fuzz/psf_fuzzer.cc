// The PSF font reader of the pack sources (font.psf, plain or gzipped): the
// input is the file. A font that parses has as many glyph bytes as its
// header promises, and lays out in the code page or says why not.
#include <cstdint>
#include <string>

#include "code_pages.h"
#include "fuzz_support.h"
#include "psf_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foliant;
  const fuzz::Folder& dir = fuzz::Folder::Of("psf");
  dir.Write("in.psf", std::span<const uint8_t>(data, size));
  std::string error;
  const auto bytes = psf::ReadMaybeGzipped(dir.File("in.psf"), error, size_t{1} << 20);
  if (!bytes) {
    FUZZ_EXPECT(!error.empty());
    return 0;
  }
  auto font = psf::ParsePsf(*bytes, error);
  if (!font) {
    FUZZ_EXPECT(!error.empty());
    return 0;
  }
  FUZZ_EXPECT(font->glyphs.size() ==
              size_t{font->glyph_count} * font->height * font->bytes_per_row);
  for (const auto& [code_point, glyph] : font->unicode) FUZZ_EXPECT(glyph < font->glyph_count);
  std::vector<psf::PsfFont> fonts;
  fonts.push_back(std::move(*font));
  const auto layout = psf::LayoutGlyphs(fonts, psf::Charset::kMazovia, error);
  if (layout) FUZZ_EXPECT(layout->glyphs.size() == size_t{256} * layout->height);
  return 0;
}
