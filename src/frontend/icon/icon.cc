#include "frontend/icon/icon.h"

#include <algorithm>
#include <cmath>

namespace foliant::frontend {
namespace {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0 to 1
};

// Paints `colour` with coverage `alpha` over `under`.
Rgba Over(Rgba under, float r, float g, float b, float alpha) {
  alpha = std::clamp(alpha, 0.f, 1.f);
  return {r * alpha + under.r * (1 - alpha), g * alpha + under.g * (1 - alpha),
          b * alpha + under.b * (1 - alpha), alpha + under.a * (1 - alpha)};
}

// Signed distance from the box centred on (cx, cy) with half sizes hx, hy
// and corner radius rad; negative inside.
float BoxDistance(float x, float y, float cx, float cy, float hx, float hy, float rad) {
  const float qx = std::abs(x - cx) - hx + rad, qy = std::abs(y - cy) - hy + rad;
  const float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f));
  return outside + std::min(std::max(qx, qy), 0.f) - rad;
}

// Coverage of a shape of signed distance d, with edges one pixel soft.
float Inside(float d, float pixel) { return std::clamp(0.5f - d / pixel, 0.f, 1.f); }

// The colour of the icon at (x, y), both 0 to 1 across it; `pixel` is the
// width of one pixel in those units (lines never get thinner than that).
Rgba Sample(float x, float y, float pixel) {
  Rgba c;
  const float line = std::max(pixel, 0.025f);

  // The diskette: a red body with the top right corner cut off.
  constexpr float cx = 0.44f, cy = 0.54f, half = 0.36f;
  float body = BoxDistance(x, y, cx, cy, half, half, 0.04f);
  const float cut = ((x - cx) - (y - cy) - (2 * half - 0.11f)) * 0.7071f;
  body = std::max(body, cut);
  // A soft shadow down and to the right.
  const float shadow = BoxDistance(x - 0.025f, y - 0.03f, cx, cy, half, half, 0.06f);
  c = Over(c, 0, 0, 0, 0.35f * Inside(shadow, std::max(pixel, 0.05f)));
  const float shade = std::clamp((y - (cy - half)) / (2 * half), 0.f, 1.f);
  c = Over(c, 0.78f - 0.3f * shade, 0.17f - 0.09f * shade, 0.16f - 0.06f * shade,
           Inside(body, pixel));
  c = Over(c, 0.36f, 0.05f, 0.07f, Inside(std::abs(body + line / 2) - line / 2, pixel));

  // The metal shutter at the top with its window.
  const float shutter = BoxDistance(x, y, cx + 0.02f, cy - half + 0.13f, 0.17f, 0.13f, 0.01f);
  const float metal = std::clamp((y - (cy - half)) / 0.26f, 0.f, 1.f);
  c = Over(c, 0.93f - 0.35f * metal, 0.93f - 0.35f * metal, 0.97f - 0.3f * metal,
           Inside(std::max(shutter, body + line), pixel));
  const float slot = BoxDistance(x, y, cx + 0.09f, cy - half + 0.13f, 0.045f, 0.085f, 0.f);
  c = Over(c, 0.16f, 0.14f, 0.18f, Inside(slot, pixel));

  // The label, ruled in blue where there is room for lines.
  const float label = BoxDistance(x, y, cx, cy + 0.17f, 0.27f, 0.17f, 0.015f);
  c = Over(c, 0.99f, 0.97f, 0.9f, Inside(label, pixel));
  if (pixel < 0.03f) {
    for (float ly = cy + 0.08f; ly < cy + 0.32f; ly += 0.07f) {
      const float rule = std::max(std::abs(y - ly) - line * 0.3f, std::abs(x - cx) - 0.23f);
      c = Over(c, 0.45f, 0.53f, 0.8f, Inside(rule, pixel));
    }
  }

  // The quill across it, from the nib at the bottom left to the tip at the
  // top right; u runs along the shaft (0 nib, 1 tip), v across it.
  constexpr float nx = 0.2f, ny = 0.95f, tx = 0.96f, ty = 0.06f;
  const float len = std::hypot(tx - nx, ty - ny);
  const float ax = (tx - nx) / len, ay = (ty - ny) / len;
  const float u = ((x - nx) * ax + (y - ny) * ay) / len;
  const float bend = 0.05f * u * (1 - u);
  const float v = (-(x - nx) * ay + (y - ny) * ax) - bend;
  if (u > 0.22f && u < 1.f) {
    const float t = (u - 0.22f) / 0.78f;
    const float width = std::pow(std::sin(3.14159f * t), 0.6f) * (v < 0 ? 0.11f : 0.07f);
    const float vane = (std::abs(v) - width) * len * 0.5f;
    const float edge = std::clamp(std::abs(v) / 0.1f, 0.f, 1.f);
    const float barbs = pixel < 0.02f ? 0.04f * std::sin((u * len - std::abs(v) * 1.6f) * 90.f) : 0;
    const float light = 0.72f + 0.25f * edge + barbs - (v > 0 ? 0.1f : 0.f);
    // An outline keeps the white feather apart from a light background.
    c = Over(c, 0.3f, 0.32f, 0.4f, Inside(vane - line * 0.8f, pixel));
    c = Over(c, light * 0.98f, light * 0.98f, light, Inside(vane, pixel));
  }
  const float shaft = std::max(std::abs(v) - std::max(line * 0.5f, 0.008f),
                               std::max((0.08f - u) * len, (u - 1.f) * len));
  c = Over(c, 0.91f, 0.84f, 0.67f, Inside(shaft, pixel));
  if (u >= -0.01f && u < 0.1f) {
    const float nib = std::abs(v) - (0.03f * u / 0.1f + 0.004f);
    c = Over(c, 0.85f, 0.65f, 0.2f, Inside(std::max(nib, (-u) * len), pixel));
  }
  return c;
}

}  // namespace

std::vector<uint8_t> DrawIcon(int size) {
  if (size < 8 || size > 1024) return {};
  std::vector<uint8_t> out(size_t(size) * size * 4);
  // Samples across each pixel: the shapes have soft edges of their own, so
  // large sizes need few.
  const int n = size < 32 ? 6 : size < 128 ? 4 : 2;
  const float pixel = 1.f / float(size);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Rgba sum;
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          const Rgba s = Sample((float(px) + (float(i) + 0.5f) / float(n)) * pixel,
                                (float(py) + (float(j) + 0.5f) / float(n)) * pixel, pixel);
          sum.r += s.r;
          sum.g += s.g;
          sum.b += s.b;
          sum.a += s.a;
        }
      }
      const float k = 1.f / float(n * n);
      const float a = sum.a * k;
      uint8_t* p = &out[(size_t(py) * size + px) * 4];
      const auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
      if (a > 0) {
        p[0] = byte(sum.r * k / a);
        p[1] = byte(sum.g * k / a);
        p[2] = byte(sum.b * k / a);
      }
      p[3] = byte(a);
    }
  }
  return out;
}

}  // namespace foliant::frontend
