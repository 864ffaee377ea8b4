// PSF fonts: parsing PSF1 and PSF2 with their Unicode tables, laying glyphs
// out by code page, gzipped files, damaged files.
#include <gtest/gtest.h>
#include <zlib.h>

#include "code_pages.h"
#include "fixture.h"
#include "psf_font.h"

namespace foliant::issue_tool::testing {
namespace {

using psf::Charset;

// Glyph g of the test font stands for the character of Mazovia code 255 - g.
std::vector<char32_t> ReversedMazovia() {
  std::vector<char32_t> unicode(256, 0);
  // Glyph 190, for example, gets the character of code 65, 'A'. The reversed order makes a layout
  // that copied the glyphs in file order, without looking at their Unicode table, come out wrong.
  for (int g = 0; g < 256; ++g) unicode[g] = psf::CharsetTable(Charset::kMazovia)[255 - g];
  return unicode;
}

std::optional<psf::Layout> Layout(const std::vector<uint8_t>& bytes, Charset charset) {
  std::string error;
  auto font = psf::ParsePsf(bytes, error);
  EXPECT_TRUE(font) << error;
  if (!font) return std::nullopt;
  std::vector<psf::PsfFont> fonts{*font};
  return psf::LayoutGlyphs(fonts, charset, error);
}

TEST(Psf, LaysOutPsf2GlyphsByTheUnicodeTable) {
  const auto layout = Layout(MakePsf2(14, ReversedMazovia()), Charset::kMazovia);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->height, 14u);
  for (int code = 0; code < 256; ++code) {
    // The test font fills glyph g with g | 1, so code 65 must show 190 | 1 = 191, which tells the
    // glyph it was taken from. Codes 0 and 0x20 come out blank in this code page.
    const uint8_t want = (code == 0 || code == 0x20) ? 0 : uint8_t((255 - code) | 1);
    ASSERT_EQ(layout->glyphs[code * 14 + 5], want) << code;
  }
  EXPECT_TRUE(layout->missing_codes.empty());
}

TEST(Psf, Cp437KeepsTheSpaceAndTheUpperHalf) {
  std::vector<char32_t> unicode(256, 0);
  for (int g = 0; g < 256; ++g) unicode[g] = psf::CharsetTable(Charset::kCp437)[g];
  const auto layout = Layout(MakePsf2(16, unicode), Charset::kCp437);
  ASSERT_TRUE(layout);
  // The space keeps the font's own glyph here, 0x20 | 1, whereas under Mazovia it comes out blank.
  EXPECT_EQ(layout->glyphs[0x20 * 16], 0x21);
  EXPECT_EQ(layout->glyphs[0x8F * 16], 0x8F);  // Å, where Mazovia has Ą
  EXPECT_EQ(layout->glyphs[0], 0);
}

TEST(Psf, MissingCharactersAreListedAndThePointersDrawn) {
  auto unicode = ReversedMazovia();
  unicode[255 - 'A'] = 0;
  unicode[255 - 17] = 0;  // the left-pointing pointer
  const auto layout = Layout(MakePsf2(14, unicode), Charset::kMazovia);
  ASSERT_TRUE(layout);
  // Code 17 has lost its character as well but is not listed, because the layout draws that
  // pointer itself.
  EXPECT_EQ(layout->missing_codes, std::vector<uint8_t>{'A'});
  const std::vector<uint8_t> glyph17(layout->glyphs.begin() + 17 * 14,
                                     layout->glyphs.begin() + 18 * 14);
  EXPECT_EQ(glyph17, (std::vector<uint8_t>{0, 0x02, 0x06, 0x0E, 0x1E, 0x3E, 0xFE, 0x3E, 0x1E, 0x0E,
                                           0x06, 0x02, 0, 0}));
}

TEST(Psf, FallbackFontsFillTheGaps) {
  auto unicode = ReversedMazovia();
  unicode[255 - 'A'] = 0;
  std::string error;
  std::vector<psf::PsfFont> fonts;
  fonts.push_back(*psf::ParsePsf(MakePsf2(14, unicode), error));
  std::vector<char32_t> only_a(256, 0);
  only_a[7] = U'A';
  fonts.push_back(*psf::ParsePsf(MakePsf2(14, only_a), error));
  const auto layout = psf::LayoutGlyphs(fonts, Charset::kMazovia, error);
  ASSERT_TRUE(layout);
  EXPECT_TRUE(layout->missing_codes.empty());
  // 'A' now comes from glyph 7 of the second font, while 'B' still comes from the first.
  EXPECT_EQ(layout->glyphs['A' * 14], 7 | 1);
  EXPECT_EQ(layout->glyphs['B' * 14], (255 - 'B') | 1);

  fonts.push_back(*psf::ParsePsf(MakePsf2(16, only_a), error));
  EXPECT_FALSE(psf::LayoutGlyphs(fonts, Charset::kMazovia, error));
  EXPECT_EQ(error, "fonts of different heights (14 and 16)");
}

TEST(Psf, ReadsPsf1WithSequencesAndA512GlyphTable) {
  // These are the two magic bytes of PSF1, a mode whose bit 0 means 512 glyphs and bit 1 a Unicode
  // table, and the number of bytes in a glyph.
  std::vector<uint8_t> b = {0x36, 0x04, 0x03, 14};  // 512 glyphs, with a table
  for (int g = 0; g < 512; ++g)
    for (int r = 0; r < 14; ++r) b.push_back(uint8_t(g));
  for (int g = 0; g < 512; ++g) {
    if (g == 300) {  // U+0041, then a sequence that must not count as U+0042
      // The table stores 16-bit values with the low byte first; 0xFFFE opens a sequence, and
      // 0xFFFF, added below, ends the glyph's entry.
      for (uint16_t v : {0x0041, 0xFFFE, 0x0042, 0x0301})
        b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
    }
    b.push_back(0xFF), b.push_back(0xFF);
  }
  std::string error;
  const auto font = psf::ParsePsf(b, error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->glyph_count, 512u);
  EXPECT_EQ(font->GlyphOf(U'A'), 300u);
  EXPECT_FALSE(font->GlyphOf(U'B'));
}

TEST(Psf, ReadsGzippedFiles) {
  TempDir dir;
  const auto bytes = MakePsf2(14, ReversedMazovia());
  const auto path = (dir.path() / "font.psf.gz").string();
  gzFile gz = gzopen(path.c_str(), "wb");
  ASSERT_TRUE(gz);
  gzwrite(gz, bytes.data(), unsigned(bytes.size()));
  // Closing writes out what zlib still buffers and the gzip trailer, so it has to come before the
  // file is read.
  gzclose(gz);
  std::string error;
  const auto read = psf::ReadMaybeGzipped(path, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(*read, bytes);
}

TEST(Psf, RefusesEveryTruncationWithoutCrashing) {
  const auto bytes = MakePsf2(14, ReversedMazovia());
  std::string error;
  // Cuts at each of the first 64 lengths, which cover the header, and then in steps of 97 bytes to
  // keep the loop short.
  for (size_t n = 0; n < bytes.size(); n += (n < 64 ? 1 : 97)) {
    EXPECT_FALSE(psf::ParsePsf({bytes.data(), n}, error)) << n;
  }
  std::vector<uint8_t> wide = MakePsf2(14, {});
  // Offset 28 is the low byte of the width in the PSF2 header.
  wide[28] = 9;  // width 9: a glyph is two bytes a row, which the size no longer says
  EXPECT_FALSE(psf::ParsePsf(wide, error));
}

}  // namespace
}  // namespace foliant::issue_tool::testing
