/*
 * Stateless arithmetic: PlanWindow falls back on FitScreen when the desktop has no room for scale
 * 1, and DrawableToScreen undoes the offset and scale of a Viewport such as FitScreen returns.
 */
#include "frontend/sdl/window_layout.h"

#include <algorithm>
#include <cmath>

#include "frontend/common/screen_render.h"

namespace foliant::frontend {

Viewport FitScreen(int out_w, int out_h) {
  Viewport v;
  // Integer division: 1920 x 1080 gives min(3, 2) = 2, a 1280 x 960 picture at x 320, y 60.
  const int scale = std::min(out_w / kFrameWidth, out_h / kFrameHeight);
  if (scale >= 1) {
    v.w = kFrameWidth * scale;
    v.h = kFrameHeight * scale;
  } else if (out_w * kFrameHeight <= out_h * kFrameWidth) {
    // At least 1, because DrawableToScreen divides by both sizes.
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

bool ScaledDown(const Viewport& v) { return v.w < kFrameWidth || v.h < kFrameHeight; }

WindowPlan PlanWindow(int asked, int usable_w, int usable_h, int frame_h) {
  WindowPlan plan;
  const int room_h = usable_h - frame_h;
  if (usable_w <= 0 || room_h <= 0) {  // nothing known of the desktop
    plan.scale = asked > 0 ? asked : 1;
  } else {
    const int most = std::min(usable_w / kFrameWidth, room_h / kFrameHeight);
    const int wanted = asked > 0 ? asked : 2;
    plan.scale = std::min(wanted, most);
    // The default always counts as fitting; asked 3 with room for 2 gives scale 2 and fits false.
    plan.fits = asked <= 0 || plan.scale == asked;
    if (plan.scale < 1) {
      plan.scale = 0;
      const Viewport v = FitScreen(usable_w, room_h);
      plan.w = v.w;
      plan.h = v.h;
      return plan;
    }
  }
  plan.w = kFrameWidth * plan.scale;
  plan.h = kFrameHeight * plan.scale;
  return plan;
}

void DrawableToScreen(const Viewport& v, double px, double py, int* sx, int* sy) {
  // Points in the black bars land outside the screen's range, so they are clamped to the nearest
  // edge before the cast.
  const double x = std::floor((px - v.x) * kFrameWidth / v.w);
  const double y = std::floor((py - v.y) * kFrameHeight / v.h);
  *sx = static_cast<int>(std::clamp(x, 0.0, double{kFrameWidth - 1}));
  *sy = static_cast<int>(std::clamp(y, 0.0, double{kFrameHeight - 1}));
}

}  // namespace foliant::frontend
