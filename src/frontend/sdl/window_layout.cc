#include "frontend/sdl/window_layout.h"

#include <algorithm>
#include <cmath>

#include "frontend/common/screen_render.h"

namespace foliant::frontend {

Viewport FitScreen(int out_w, int out_h) {
  Viewport v;
  const int scale = std::min(out_w / kFrameWidth, out_h / kFrameHeight);
  if (scale >= 1) {
    v.w = kFrameWidth * scale;
    v.h = kFrameHeight * scale;
  } else if (out_w * kFrameHeight <= out_h * kFrameWidth) {
    v.w = std::max(out_w, 1);
    v.h = std::max(out_w * kFrameHeight / kFrameWidth, 1);
  } else {
    v.h = std::max(out_h, 1);
    v.w = std::max(out_h * kFrameWidth / kFrameHeight, 1);
  }
  v.x = (out_w - v.w) / 2;
  v.y = (out_h - v.h) / 2;
  return v;
}

void DrawableToScreen(const Viewport& v, double px, double py, int* sx, int* sy) {
  const double x = std::floor((px - v.x) * kFrameWidth / v.w);
  const double y = std::floor((py - v.y) * kFrameHeight / v.h);
  *sx = static_cast<int>(std::clamp(x, 0.0, double{kFrameWidth - 1}));
  *sy = static_cast<int>(std::clamp(y, 0.0, double{kFrameHeight - 1}));
}

}  // namespace foliant::frontend
