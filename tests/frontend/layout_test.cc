/*
 * Checks the arithmetic that places the 640x480 screen in a window: the viewport and its bars, the
 * way back from a drawable pixel to a screen pixel, and the size of the first window on a given
 * desktop. The cases are plain numbers, so no window is opened.
 */
#include <gtest/gtest.h>

#include <string>

#include "frontend/sdl/window_layout.h"

namespace foliant::frontend {
namespace {

// At 1300x1000 the scale is 2, which leaves bars of 20 / 2 = 10 and 40 / 2 = 20. Odd remainders
// round down: (1279 - 640) / 2 gives 319. At 600x200 the height decides, and 200 * 4 / 3 is cut to
// 266.
TEST(WindowLayoutTest, LargestIntegerScaleCentredWithBars) {
  struct Case {
    int w, h;
    Viewport expected;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 960, {0, 0, 1280, 960}},
      {1300, 1000, {10, 20, 1280, 960}},
      {1920, 1080, {320, 60, 1280, 960}},
      {3840, 2160, {640, 120, 2560, 1920}},
      {1279, 2000, {319, 760, 640, 480}},
      // Smaller than the screen: scaled down, aspect kept.
      {320, 480, {0, 120, 320, 240}},
      {600, 200, {167, 0, 266, 200}},
  };
  for (const Case& c : cases) {
    const Viewport v = FitScreen(c.w, c.h);
    EXPECT_EQ(v.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(v.y, c.expected.y) << c.w << "x" << c.h;
    EXPECT_EQ(v.w, c.expected.w) << c.w << "x" << c.h;
    EXPECT_EQ(v.h, c.expected.h) << c.w << "x" << c.h;
  }
}

TEST(WindowLayoutTest, DrawablePixelsMapToScreenPixelsClamped) {
  const Viewport v = FitScreen(1920, 1080);  // scale 2 at (320, 60)
  int x, y;
  DrawableToScreen(v, 320.5, 60.5, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // (521.5 - 320) / 2 is 100.75, cut to 100. Positions in the bars are moved to the nearest edge
  // pixel.
  DrawableToScreen(v, 320 + 201.5, 60 + 101.5, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  DrawableToScreen(v, 1599.5, 1019.5, &x, &y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 479);
  DrawableToScreen(v, 5, 5, &x, &y);  // in the bars
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  DrawableToScreen(v, 1919, 1079, &x, &y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 479);
}

TEST(WindowLayoutTest, FirstWindowFitsTheUsableArea) {
  struct Case {
    int asked, usable_w, usable_h;
    WindowPlan expected;
  };
  // Rows the window's frame takes from the usable height; the width is not charged, as 1,280 fits
  // in 1,280.
  constexpr int kFrame = 40;
  const Case cases[] = {
      {0, 1920, 1040, {1280, 960, 2, true}},  // the default where 2 fits
      {0, 1280, 984, {640, 480, 1, true}},    // 960 + 40 rows do not fit in 984
      {4, 1280, 1024, {1280, 960, 2, false}},
      {3, 3840, 2100, {1920, 1440, 3, true}},
      {1, 1280, 1024, {640, 480, 1, true}},
      // A desktop smaller than the screen: the largest 4:3 window.
      {0, 800, 440, {533, 400, 0, true}},
      {2, 600, 600, {600, 450, 0, false}},
      // Nothing known of the desktop: as asked.
      {3, 0, 0, {1920, 1440, 3, true}},
  };
  // `fits` tells whether the requested scale was kept: 4 on 1280x1024 falls to 2 and gives false,
  // while 0 asks for no scale and stays true. Scale 0 marks a window below 640x480: 440 - 40 = 400
  // rows give a width of 533.
  for (const Case& c : cases) {
    const WindowPlan p = PlanWindow(c.asked, c.usable_w, c.usable_h, kFrame);
    const std::string at = std::to_string(c.asked) + " on " + std::to_string(c.usable_w) + "x" +
                           std::to_string(c.usable_h);
    EXPECT_EQ(p.w, c.expected.w) << at;
    EXPECT_EQ(p.h, c.expected.h) << at;
    EXPECT_EQ(p.scale, c.expected.scale) << at;
    EXPECT_EQ(p.fits, c.expected.fits) << at;
  }
  // Only a window smaller than the screen is filtered smoothly.
  EXPECT_TRUE(ScaledDown(FitScreen(533, 400)));
  EXPECT_FALSE(ScaledDown(FitScreen(640, 480)));
  EXPECT_FALSE(ScaledDown(FitScreen(1400, 1000)));
}

}  // namespace
}  // namespace foliant::frontend
