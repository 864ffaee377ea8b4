#include "frontend/icon/icon.h"

#include <gtest/gtest.h>

namespace foliant::frontend {
namespace {

// The icon at every size: transparent around the diskette, opaque on it,
// with its red body, and the quill's light vane crossing the middle.
TEST(IconTest, EverySizeShowsTheDisketteOnATransparentGround) {
  for (const int size : kIconSizes) {
    const std::vector<uint8_t> rgba = DrawIcon(size);
    ASSERT_EQ(rgba.size(), size_t(size) * size * 4) << size;
    const auto at = [&](float x, float y) {
      return &rgba[(size_t(y * size) * size + size_t(x * size)) * 4];
    };
    EXPECT_EQ(at(0, 0)[3], 0) << size << ": the top left corner";
    EXPECT_EQ(at(0.99f, 0.99f)[3], 0) << size << ": the bottom right corner";
    const uint8_t* body = at(0.15f, 0.4f);
    EXPECT_EQ(body[3], 255) << size;
    EXPECT_GT(body[0], 2 * body[1]) << size << ": the body is red";
    int light = 0;  // the vane's pixels along the diagonal through the middle
    for (int i = 0; i < size; ++i) {
      const uint8_t* p = &rgba[(size_t(size - 1 - i) * size + i) * 4];
      if (p[3] == 255 && p[0] > 150 && p[1] > 150 && p[2] > 150) ++light;
    }
    EXPECT_GT(light, size / 8) << size << ": the quill";
  }
  EXPECT_TRUE(DrawIcon(4).empty());
  EXPECT_TRUE(DrawIcon(4096).empty());
}

}  // namespace
}  // namespace foliant::frontend
