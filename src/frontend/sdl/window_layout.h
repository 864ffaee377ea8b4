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

// A point of the drawable (pixels) as a screen pixel, clamped to the screen.
void DrawableToScreen(const Viewport& viewport, double px, double py, int* sx, int* sy);

}  // namespace foliant::frontend
