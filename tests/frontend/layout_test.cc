#include <gtest/gtest.h>

#include "frontend/sdl/window_layout.h"

namespace foliant::frontend {
namespace {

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

}  // namespace
}  // namespace foliant::frontend
