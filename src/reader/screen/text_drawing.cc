#include "screen/text_drawing.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "failure.h"
#include "issue/issue_data.h"

namespace foliant::screen {
namespace {

// For each byte of glyph bits, the eight pixels it covers as a byte mask in
// memory order (the leftmost pixel first), so a glyph row is written as one
// eight-pixel word instead of bit by bit.
constexpr std::array<uint64_t, 256> MakeInkMasks() {
  std::array<uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    std::array<uint8_t, 8> bytes{};
    for (int b = 0; b < 8; ++b) bytes[b] = (bits & (0x80 >> b)) ? 0xFF : 0x00;
    masks[bits] = std::bit_cast<uint64_t>(bytes);
  }
  return masks;
}
constexpr std::array<uint64_t, 256> kInkMasks = MakeInkMasks();

}  // namespace

TextDrawing::~TextDrawing() { ReleaseTextBackgrounds(); }

void TextDrawing::DrawTextLine(int16_t x, int16_t y, uint8_t colour, std::span<const uint8_t> text,
                               int16_t slant) {
  // The original's working image holds 59 characters and it did not test a
  // longer text; we cut the text at 59, so nothing is written past the
  // buffer's end.
  if (text.size() > size_t(kMaxLineChars)) text = text.first(kMaxLineChars);
  if (text.empty()) return;
  const int n = int(text.size());
  screen_.GetImage(x, y, int16_t(x + kCellWidth * n - 1), int16_t(y + kGlyphRows - 1),
                   line_image_.data());
  const int width = ImageWidth(line_image_.data());
  const int height = ImageHeight(line_image_.data());
  uint8_t* pixels = line_image_.data() + 4;
  const uint64_t ink = 0x0101010101010101ull * colour;
  const int rows = std::min(kGlyphRows, height);
  for (int k = 0; k < n; ++k) {
    const uint8_t c = text[k];
    if (c == 0x20) continue;  // spaces are skipped without a font lookup
    const uint8_t* glyph = font.data() + kGlyphRows * c;
    const int first = kCellWidth * k + 1;         // the top row's first pixel
    const int last = first - (rows - 1) * slant;  // the bottom row's
    if (std::min(first, last) >= 0 && std::max(first, last) + 8 <= width) {
      for (int r = 0; r < rows; ++r) {
        uint8_t* at = pixels + r * width + first - r * slant;
        const uint64_t mask = kInkMasks[glyph[r]];
        uint64_t word;
        std::memcpy(&word, at, 8);
        word = (word & ~mask) | (ink & mask);
        std::memcpy(at, &word, 8);
      }
      continue;
    }
    for (int r = 0; r < rows; ++r) {
      const uint8_t bits = glyph[r];
      for (int b = 0; b < 8; ++b) {
        if (!(bits & (0x80 >> b))) continue;
        const int column = first + b - r * slant;
        // The original's line rectangle has no room for slanted ink left of
        // its first column; we drop that ink rather than write it outside
        // the working image.
        if (column < 0 || column >= width) continue;
        pixels[r * width + column] = colour;
      }
    }
  }
  screen_.PutImage(x, y, line_image_.data());
}

void TextDrawing::DrawTextPage(const Page& lines) {
  RestoreTextArea();
  for (int i = 0; i < kPageLines; ++i) {
    DrawTextLine(kTextArea.x1, int16_t(kTextArea.y1 + kPageLinePitch * i), issue::kTextColour,
                 lines[i], 0);
  }
}

void TextDrawing::SaveTextBackgrounds() {
  upper_ = dos_.GetMem(kBackgroundBlockBytes);
  if (upper_ != nullptr) lower_ = dos_.GetMem(kBackgroundBlockBytes);
  if (upper_ == nullptr || lower_ == nullptr) {
    throw Failure{Failure::Kind::kHeap, "Runtime error 203: heap overflow"};
  }
  screen_.GetImage(kTextAreaUpper.x1, kTextAreaUpper.y1, kTextAreaUpper.x2, kTextAreaUpper.y2,
                   upper_);
  screen_.GetImage(kTextAreaLower.x1, kTextAreaLower.y1, kTextAreaLower.x2, kTextAreaLower.y2,
                   lower_);
  screen_.GetImage(kPageNumberArea.x1, kPageNumberArea.y1, kPageNumberArea.x2, kPageNumberArea.y2,
                   page_number_image_.data());
}

void TextDrawing::ReleaseTextBackgrounds() {
  if (lower_ != nullptr) dos_.FreeMem(lower_, kBackgroundBlockBytes);
  if (upper_ != nullptr) dos_.FreeMem(upper_, kBackgroundBlockBytes);
  upper_ = lower_ = nullptr;
}

void TextDrawing::RestoreTextArea() {
  if (upper_ == nullptr) return;
  screen_.PutImage(kTextAreaUpper.x1, kTextAreaUpper.y1, upper_);
  screen_.PutImage(kTextAreaLower.x1, kTextAreaLower.y1, lower_);
}

void TextDrawing::RestorePageNumberArea() {
  screen_.PutImage(kPageNumberArea.x1, kPageNumberArea.y1, page_number_image_.data());
}

}  // namespace foliant::screen
