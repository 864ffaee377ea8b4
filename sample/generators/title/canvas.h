// A true-colour painting surface for the title picture, with a layer of
// exact palette indexes on top (the menu labels and button icons, whose
// entries the reader recolours), and its mapping onto the title palette.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts.h"
#include "issue/issue_data.h"

namespace foliant::sample {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;

struct Colour {
  float r = 0, g = 0, b = 0;  // 0 to 255
};
Colour Mix(Colour a, Colour b, float t);
Colour Scale(Colour c, float f);
Colour Add(Colour c, float d);

// Coverage, 0 to 1, over the whole picture.
class Mask {
 public:
  Mask() : a_(size_t(kWidth) * kHeight, 0.f) {}
  float at(int x, int y) const {
    return x < 0 || y < 0 || x >= kWidth || y >= kHeight ? 0.f : a_[size_t(y) * kWidth + x];
  }
  float& ref(int x, int y) { return a_[size_t(y) * kWidth + x]; }
  void Max(int x, int y, float v);
  // Box blur of radius r, three passes (close to a Gaussian).
  Mask Blurred(int r) const;
  Mask Shifted(int dx, int dy) const;
  // Pixels within r of a covered pixel (coverage >= 0.5).
  Mask Dilated(int r) const;

 private:
  std::vector<float> a_;
};

// Fills `mask` with shape coverage, sampling each pixel of the box x0..x1,
// y0..y1 (inclusive) n x n times.
void FillShape(Mask& mask, int x0, int y0, int x1, int y1,
               const std::function<bool(float, float)>& inside, int n = 4);

// Draws UTF-8 text with a bitmap font, scaled by `scale` (smooth edges above
// 1). The glyph cell's top-left corner of the first character is at (x, y);
// `spacing` is added after every cell. Returns the width drawn.
float DrawText(Mask& mask, const BitmapFont& font, std::string_view text, float x, float y,
               float scale = 1.f, float spacing = 0.f);
float TextWidth(const BitmapFont& font, std::string_view text, float scale = 1.f,
                float spacing = 0.f);

// Deterministic value noise, about 0 to 1, with features of `size` pixels.
float Noise(float x, float y, float size, uint32_t seed);
float Fbm(float x, float y, float size, uint32_t seed, int octaves = 4);

class Canvas {
 public:
  Canvas();
  Colour& at(int x, int y) { return rgb_[size_t(y) * kWidth + x]; }
  const Colour& at(int x, int y) const { return rgb_[size_t(y) * kWidth + x]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < kWidth && y < kHeight; }
  void Blend(int x, int y, Colour c, float alpha);
  // Paints every covered pixel of the mask with colour(x, y).
  void Paint(const Mask& mask, const std::function<Colour(int, int)>& colour);
  void Paint(const Mask& mask, Colour c) {
    Paint(mask, [c](int, int) { return c; });
  }
  // Multiplies covered pixels by 1 - strength * coverage.
  void Darken(const Mask& mask, float strength);
  // Sets an exact palette index that wins over the painting.
  void Fix(int x, int y, uint8_t index) { fixed_[size_t(y) * kWidth + x] = index; }
  int FixedAt(int x, int y) const { return fixed_[size_t(y) * kWidth + x]; }

  // The picture as palette indexes: fixed pixels as given, painted ones
  // mapped onto the nearest allowed entry with ordered dithering.
  std::vector<uint8_t> Quantise(const issue::Palette& palette,
                                const std::vector<bool>& allowed) const;

 private:
  std::vector<Colour> rgb_;
  std::vector<int> fixed_;  // -1: painted
};

// An 8-bit colour from a 6-bit palette value.
inline int Expand6(int v) { return (v << 2) | (v >> 4); }

}  // namespace foliant::sample
