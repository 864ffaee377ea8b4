/*
 * Turns full-colour pixels into title-palette entries by nearest colour. Candidates picks the
 * entries a caller may use and Nearest chooses among them: for pictures the entries without a
 * role, for the cursor its own five colours. MapToTitlePalette works through the picture row by
 * row, and with dithering each pixel's error is passed to neighbours that come later in that
 * order.
 */
#include "title_mapping.h"

#include <algorithm>
#include <limits>

#include "issue/issue_data.h"

namespace foliant::issue_tool {
namespace {

struct Candidate {
  uint8_t entry;
  int r, g, b;
};

// Entries come out in rising order, which lets Nearest settle ties on the lowest one.
std::vector<Candidate> Candidates(bool (*keep)(uint8_t)) {
  const auto palette = TitlePalette8();
  std::vector<Candidate> out;
  for (int i = 0; i < 256; ++i)
    if (keep(uint8_t(i)))
      out.push_back({uint8_t(i), palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
  return out;
}

// The candidates must not be empty, since the first entry is read before the loop.
uint8_t Nearest(const std::vector<Candidate>& candidates, int r, int g, int b) {
  int best = std::numeric_limits<int>::max();
  uint8_t entry = candidates.front().entry;
  for (const Candidate& c : candidates) {
    // Weighted for the eye: green counts most, blue least.
    const int dr = r - c.r, dg = g - c.g, db = b - c.b;
    const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (d < best) best = d, entry = c.entry;
  }
  return entry;
}

}  // namespace

std::array<uint8_t, 768> TitlePalette8() {
  std::array<uint8_t, 768> out;
  for (size_t i = 0; i < out.size(); ++i) {
    // Copying the top bits into the low ones stretches 0 to 63 over the full 0 to 255: 63 becomes
    // 252 | 3 = 255.
    const uint8_t v = issue::kTitlePalette[i] & 0x3F;
    out[i] = uint8_t(v << 2 | v >> 4);
  }
  return out;
}

bool IsReservedEntry(uint8_t e) {
  return (e >= 42 && e <= 47) || e == 78 || e == 81 || e == 82 || e == 88 ||
         (e >= 95 && e <= 102) || e == 214 || e == 220 || (e >= 247 && e <= 253);
}

std::vector<uint8_t> MapToTitlePalette(const std::vector<uint8_t>& rgba, uint32_t width,
                                       uint32_t height, bool dither) {
  const auto candidates = Candidates([](uint8_t e) { return !IsReservedEntry(e); });
  const auto palette = TitlePalette8();
  std::vector<uint8_t> out(size_t{width} * height);
  // Working colours in 1/16 units so the diffused errors keep their fractions.
  std::vector<int> work(size_t{width} * height * 3);
  for (size_t p = 0; p < out.size(); ++p) {
    const int a = rgba[4 * p + 3];
    for (int c = 0; c < 3; ++c) work[3 * p + c] = 16 * (rgba[4 * p + c] * a + 127) / 255;
  }
  // A colour seen before maps to the same entry; pictures repeat colours a lot.
  std::vector<int> cache(1 << 18, -1);
  // The key keeps 6 bits a channel, so 100 and 103 share a slot and the first of them met decides
  // the entry for both.
  auto map = [&](int r, int g, int b) {
    const int key = (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
    if (cache[key] < 0) cache[key] = Nearest(candidates, r, g, b);
    return uint8_t(cache[key]);
  };
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t p = size_t{y} * width + x;
      // Errors passed on can push a value out of range; the clamp keeps the cache key inside the
      // table and leaves the excess out of the next error.
      const int r = std::clamp(work[3 * p], 0, 16 * 255);
      const int g = std::clamp(work[3 * p + 1], 0, 16 * 255);
      const int b = std::clamp(work[3 * p + 2], 0, 16 * 255);
      const uint8_t e = map((r + 8) / 16, (g + 8) / 16, (b + 8) / 16);
      out[p] = e;
      if (!dither) continue;
      const int err[3] = {r - 16 * palette[3 * e], g - 16 * palette[3 * e + 1],
                          b - 16 * palette[3 * e + 2]};
      auto spread = [&](uint32_t xx, uint32_t yy, int weight) {
        if (xx >= width || yy >= height) return;
        const size_t q = size_t{yy} * width + xx;
        // The four weights add up to 16: an error of 160 goes out as 70, 30, 50 and 10.
        for (int c = 0; c < 3; ++c) work[3 * q + c] += err[c] * weight / 16;
      };
      spread(x + 1, y, 7);
      spread(x - 1, y + 1, 3);  // wraps to a huge x at the left edge: skipped
      spread(x, y + 1, 5);
      spread(x + 1, y + 1, 1);
    }
  }
  return out;
}

uint8_t NearestCursorColour(uint8_t r, uint8_t g, uint8_t b) {
  static const auto candidates =
      Candidates([](uint8_t e) { return e == 95 || e == 88 || e == 82 || e == 81 || e == 78; });
  return Nearest(candidates, r, g, b);
}

}  // namespace foliant::issue_tool
