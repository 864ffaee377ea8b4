// The issue's font: font.psf or font.psf.gz (a PSF font), font.png (a
// sheet of 16 x 16 glyphs), or the font built into the tool.
#include <algorithm>
#include <string>

#include "psf_font.h"
#include "source_parts.h"

namespace foliant::issue_tool {
namespace {
#include "default_font.inc"  // kDefaultFontGlyphs, made by psf2inc at build time
}  // namespace

const std::array<uint8_t, issue::kFontBytes>& DefaultFont() {
  // Stops the build if the generated font ever differs in size from what the issue holds.
  static_assert(kDefaultFontGlyphs.size() == issue::kFontBytes);
  return kDefaultFontGlyphs;
}

namespace source_files {

// Throws at the first rule broken, so a font with several such faults reports one at a time.
void CheckFontRoles(const fs::path& file, const std::array<uint8_t, issue::kFontBytes>& font) {
  if (!IsBlankGlyph(font, 0))
    Fail(file, "glyph 0 must be blank (the lists show it before every title)");
  if (!IsBlankGlyph(font, 0x20)) Fail(file, "glyph 20h (the space) must be blank");
  if (IsBlankGlyph(font, 17))
    Fail(file, "glyph 17 is blank; the lists' back line shows it (a left-pointing triangle)");
}

std::array<uint8_t, issue::kFontBytes> ReadFontSheet(const fs::path& file) {
  const PngImage png =
      ReadPicture(file, {128, 224}, "the font sheet", " (16 x 16 glyphs of 8 x 14)");
  std::array<uint8_t, issue::kFontBytes> font{};
  for (uint32_t y = 0; y < 224; ++y) {
    for (uint32_t x = 0; x < 128; ++x) {
      const size_t p = size_t{y} * 128 + x;
      // In an indexed sheet every index but 0 is ink, whatever its colour. Otherwise ink is a
      // pixel with alpha of at least 128 that is not pure black, so black and transparent both
      // count as background.
      const bool ink =
          png.indexed ? png.pixels[p] != 0
                      : png.pixels[4 * p + 3] >= 128 && (png.pixels[4 * p] | png.pixels[4 * p + 1] |
                                                         png.pixels[4 * p + 2]) != 0;
      if (!ink) continue;
      const uint32_t code = (y / 14) * 16 + x / 8;
      font[code * kGlyphHeight + y % 14] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return font;
}

std::array<uint8_t, issue::kFontBytes> ReadPsfFont(const fs::path& file) {
  std::string error;
  // The size cap applies to the file as stored, before any unpacking.
  auto bytes = psf::MaybeGunzip(ReadBytes(file, kMaxFontFileBytes, "a font file"), error);
  if (!bytes) Fail(file, error);
  auto font = psf::ParsePsf(*bytes, error);
  if (!font) Fail(file, error);
  // Glyphs narrower than 8 pixels are let through, but the height must match exactly. The test
  // reads `font` before it is moved into the list that LayoutGlyphs takes.
  if (font->height != kGlyphHeight || font->width > 8)
    Fail(file, "the font's glyphs are " + std::to_string(font->width) + " x " +
                   std::to_string(font->height) + "; they must be 8 x 14");
  std::vector<psf::PsfFont> fonts;
  fonts.push_back(std::move(*font));
  auto layout = psf::LayoutGlyphs(fonts, psf::Charset::kMazovia, error);
  if (!layout) Fail(file, error);
  std::array<uint8_t, issue::kFontBytes> out{};
  std::copy(layout->glyphs.begin(), layout->glyphs.end(), out.begin());
  return out;
}

}  // namespace source_files
}  // namespace foliant::issue_tool
