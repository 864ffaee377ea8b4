// Where the 640 x 480 screen lies in the window: the largest integer scale
// that fits, centred, with black bars around it (scaled down, aspect kept,
// when the window is smaller than the screen).
#pragma once

namespace foliant::frontend {

struct Viewport {
  int x = 0, y = 0, w = 640, h = 480;
};

// `out_w` x `out_h`: the window's drawable size in pixels.
Viewport FitScreen(int out_w, int out_h);

// Whether the screen in `viewport` is drawn smaller than 640 x 480, where
// it is filtered smoothly so that text stays readable; whole multiples
// keep sharp pixels.
bool ScaledDown(const Viewport& viewport);

// The window's first size on a desktop whose usable area (without panels)
// is `usable_w` x `usable_h`, leaving `frame_h` rows for the title bar.
// `asked`: the scale asked for, 0 for the default (2 where it fits, else 1).
// The scale is lowered until the window fits; when even 1 does not, the
// window is the largest 4:3 size that does. `fits` tells whether the scale
// asked for was kept.
struct WindowPlan {
  int w = 640, h = 480;
  int scale = 1;  // 0 when the window is smaller than the screen
  bool fits = true;
};
WindowPlan PlanWindow(int asked, int usable_w, int usable_h, int frame_h);

// A point of the drawable (pixels) as a screen pixel, clamped to the screen.
void DrawableToScreen(const Viewport& viewport, double px, double py, int* sx, int* sy);

}  // namespace foliant::frontend
