/*
 * Paints a fixed-size picture in floating-point colour and turns it into palette indexes. Shapes
 * and text first become coverage in a mask, which can be blurred, shifted or grown; a canvas then
 * uses the mask to blend or darken its colours, with noise available for texture. Exact indexes
 * sit in a second layer that painting leaves alone. Quantising reads both layers without changing
 * them, so it comes after the painting whose result it should hold.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace foliant::sample {

// Neither t nor the result is clamped, so colours may leave 0 to 255 between steps.
Colour Mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour Scale(Colour c, float f) { return {c.r * f, c.g * f, c.b * f}; }
Colour Add(Colour c, float d) { return {c.r + d, c.g + d, c.b + d}; }

// Keeps the larger coverage instead of adding, so overlapping shapes or glyphs stay within 0 to 1.
// Points outside the picture are dropped, which lets callers draw across its edges.
void Mask::Max(int x, int y, float v) {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
  float& a = ref(x, y);
  a = std::max(a, v);
}

// Each pass slides a window of 2r + 1 pixels along the rows, then the columns, so the cost per
// pixel does not grow with r. With r = 2 a lone 1 becomes 0.2 over five pixels of its row. Outside
// pixels read as 0, so coverage fades near the border.
Mask Mask::Blurred(int r) const {
  Mask cur = *this;
  if (r <= 0) return cur;
  const float n = float(2 * r + 1);
  for (int pass = 0; pass < 3; ++pass) {
    // The rows need a separate target: the window still subtracts the old value at x - r after
    // that pixel's result has been written.
    Mask tmp;
    for (int y = 0; y < kHeight; ++y) {
      float sum = 0;
      for (int x = -r; x <= r; ++x) sum += cur.at(x, y);
      for (int x = 0; x < kWidth; ++x) {
        tmp.ref(x, y) = sum / n;
        sum += cur.at(x + r + 1, y) - cur.at(x - r, y);
      }
    }
    for (int x = 0; x < kWidth; ++x) {
      float sum = 0;
      for (int y = -r; y <= r; ++y) sum += tmp.at(x, y);
      for (int y = 0; y < kHeight; ++y) {
        cur.ref(x, y) = sum / n;
        sum += tmp.at(x, y + r + 1) - tmp.at(x, y - r);
      }
    }
  }
  return cur;
}

Mask Mask::Shifted(int dx, int dy) const {
  Mask out;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) out.ref(x, y) = at(x - dx, y - dy);
  return out;
}

Mask Mask::Dilated(int r) const {
  Mask out;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (at(x, y) < 0.5f) continue;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          if (dx * dx + dy * dy <= r * r + r) out.Max(x + dx, y + dy, 1.f);
    }
  return out;
}

void FillShape(Mask& mask, int x0, int y0, int x1, int y1,
               const std::function<bool(float, float)>& inside, int n) {
  for (int y = std::max(0, y0); y <= std::min(kHeight - 1, y1); ++y)
    for (int x = std::max(0, x0); x <= std::min(kWidth - 1, x1); ++x) {
      int hits = 0;
      for (int sy = 0; sy < n; ++sy)
        for (int sx = 0; sx < n; ++sx)
          if (inside(x + (sx + 0.5f) / n, y + (sy + 0.5f) / n)) ++hits;
      if (hits) mask.Max(x, y, float(hits) / float(n * n));
    }
}

namespace {

// Decodes one UTF-8 character; advances `i`.
char32_t NextChar(std::string_view s, size_t& i) {
  const auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 following bytes. C5 82
  // gives 5, then 5 * 64 + 2 = 0x142. Text that ends inside a character stops the loop early.
  char32_t cp = c & (0x3F >> extra);
  while (extra-- > 0 && i < s.size()) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

const Glyph* FindGlyph(const BitmapFont& font, char32_t cp) {
  for (int i = 0; i < font.count; ++i)
    if (font.glyphs[i].code_point == cp) return &font.glyphs[i];
  return nullptr;
}

// Bit 31 of a row is the leftmost column. Positions outside the cell read as empty, which the
// bilinear reading in DrawText relies on at the glyph's borders.
bool GlyphBit(const BitmapFont& font, const Glyph& g, int col, int row) {
  if (col < 0 || row < 0 || col >= font.width || row >= font.height) return false;
  return (g.rows[row] >> (31 - col)) & 1;
}

}  // namespace

// Counts characters, not bytes, and leaves out the spacing after the last one, to match what
// DrawText returns: three cells of width 8 at scale 2 and spacing 1 give 3 * 17 - 1 = 50.
float TextWidth(const BitmapFont& font, std::string_view text, float scale, float spacing) {
  int count = 0;
  for (size_t i = 0; i < text.size();) {
    NextChar(text, i);
    ++count;
  }
  return count * (font.width * scale + spacing) - spacing;
}

float DrawText(Mask& mask, const BitmapFont& font, std::string_view text, float x, float y,
               float scale, float spacing) {
  const float start = x;
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = NextChar(text, i);
    const Glyph* g = FindGlyph(font, cp);
    // The font must contain '?', since the result is used without another test.
    if (g == nullptr) g = FindGlyph(font, U'?');
    if (scale == 1.f) {
      for (int r = 0; r < font.height; ++r)
        for (int c = 0; c < font.width; ++c)
          if (GlyphBit(font, *g, c, r)) mask.Max(int(x) + c, int(y) + r, 1.f);
    } else {
      // Bilinear reading of the bitmap, then a soft threshold: rounded,
      // smooth letters from the pixel font.
      const int px0 = int(std::floor(x)) - 1, px1 = int(std::ceil(x + font.width * scale)) + 1;
      const int py0 = int(std::floor(y)) - 1, py1 = int(std::ceil(y + font.height * scale)) + 1;
      for (int py = py0; py <= py1; ++py)
        for (int px = px0; px <= px1; ++px) {
          float sum = 0;
          constexpr int kSub = 3;
          for (int sy = 0; sy < kSub; ++sy)
            for (int sx = 0; sx < kSub; ++sx) {
              // Bitmap pixels have their centres at half positions, hence the - 0.5. At scale 2
              // with x = 0, the middle sample of px = 0 gives u = -0.25, so c = -1 and fu = 0.75:
              // three quarters of the weight falls on column 0.
              const float u = (px + (sx + 0.5f) / kSub - x) / scale - 0.5f;
              const float v = (py + (sy + 0.5f) / kSub - y) / scale - 0.5f;
              const int c = int(std::floor(u)), r = int(std::floor(v));
              const float fu = u - c, fv = v - r;
              const float b00 = GlyphBit(font, *g, c, r), b10 = GlyphBit(font, *g, c + 1, r);
              const float b01 = GlyphBit(font, *g, c, r + 1),
                          b11 = GlyphBit(font, *g, c + 1, r + 1);
              const float val =
                  (b00 * (1 - fu) + b10 * fu) * (1 - fv) + (b01 * (1 - fu) + b11 * fu) * fv;
              sum += val >= 0.5f ? 1.f : 0.f;
            }
          if (sum > 0) mask.Max(px, py, sum / (kSub * kSub));
        }
    }
    x += font.width * scale + spacing;
  }
  return x - start - spacing;
}

namespace {

// Unsigned arithmetic wraps by definition, so negative lattice positions hash repeatably too.
uint32_t Hash(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

float Smooth(float t) { return t * t * (3 - 2 * t); }

}  // namespace

// Blends hashed values at the four surrounding lattice corners. Smooth has zero slope at 0 and 1,
// so no creases show at cell borders; floor keeps cells equally wide below zero. The size must not
// be 0.
float Noise(float x, float y, float size, uint32_t seed) {
  const float u = x / size, v = y / size;
  const int i = int(std::floor(u)), j = int(std::floor(v));
  const float fu = Smooth(u - i), fv = Smooth(v - j);
  auto h = [&](int a, int b) { return float(Hash(a, b, seed) & 0xFFFF) / 65535.f; };
  const float top = h(i, j) + (h(i + 1, j) - h(i, j)) * fu;
  const float bottom = h(i, j + 1) + (h(i + 1, j + 1) - h(i, j + 1)) * fu;
  return top + (bottom - top) * fv;
}

float Fbm(float x, float y, float size, uint32_t seed, int octaves) {
  float sum = 0, weight = 0, w = 1;
  for (int o = 0; o < octaves; ++o) {
    sum += w * Noise(x, y, size, seed + uint32_t(o) * 101u);
    weight += w;
    w *= 0.5f;
    size *= 0.5f;
  }
  // Dividing by the summed weights keeps the range of a single Noise: four octaves weigh 1 + 0.5 +
  // 0.25 + 0.125 = 1.875. At least one octave is needed.
  return sum / weight;
}

Canvas::Canvas() : rgb_(size_t(kWidth) * kHeight), fixed_(size_t(kWidth) * kHeight, -1) {}

void Canvas::Blend(int x, int y, Colour c, float alpha) {
  if (!Inside(x, y) || alpha <= 0) return;
  Colour& p = at(x, y);
  p = Mix(p, c, std::min(alpha, 1.f));
}

void Canvas::Paint(const Mask& mask, const std::function<Colour(int, int)>& colour) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const float a = mask.at(x, y);
      if (a > 0) Blend(x, y, colour(x, y), a);
    }
}

void Canvas::Darken(const Mask& mask, float strength) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const float a = mask.at(x, y);
      if (a > 0) at(x, y) = Scale(at(x, y), 1 - strength * std::min(a, 1.f));
    }
}

// The allowed list needs 256 flags with at least one set. It limits painted pixels only; fixed
// indexes pass through unchecked.
std::vector<uint8_t> Canvas::Quantise(const issue::Palette& palette,
                                      const std::vector<bool>& allowed) const {
  static constexpr int kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  std::vector<int> entries;
  for (int i = 0; i < 256; ++i)
    if (allowed[size_t(i)]) entries.push_back(i);
  std::vector<uint8_t> out(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t at_index = size_t(y) * kWidth + x;
      if (fixed_[at_index] >= 0) {
        out[at_index] = uint8_t(fixed_[at_index]);
        continue;
      }
      // About one step of a ramp, so gradients blend without bands.
      const float d = (kBayer[y & 3][x & 3] - 7.5f) * 0.9f;
      // The offset runs from -6.75 to 6.75 and is equal in all three channels, so it shifts
      // brightness and not hue. For grey 100 between entries of 97 and 105, the 7 of 16 cells with
      // a matrix value of 9 or more pass the midpoint 101 and take 105, averaging 100.5.
      const Colour c = Add(rgb_[at_index], d);
      int best = entries.front();
      float best_dist = 1e30f;
      for (int e : entries) {
        const float dr = c.r - Expand6(palette[size_t(3 * e)]);
        const float dg = c.g - Expand6(palette[size_t(3 * e + 1)]);
        const float db = c.b - Expand6(palette[size_t(3 * e + 2)]);
        const float dist = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // The strict comparison gives ties to the lowest index, so duplicate palette colours map
        // predictably.
        if (dist < best_dist) best_dist = dist, best = e;
      }
      out[at_index] = uint8_t(best);
    }
  return out;
}

}  // namespace foliant::sample
