// The banked 640x480x256 screen: the mode switches, the bank selection and
// the two copies of a rectangle between the screen and a RectImage.
#pragma once
#include <cstdint>

#include "platform_interface/video_bios.h"

namespace foliant::screen {

inline constexpr int kScreenWidth = 640, kScreenHeight = 480;

// A RectImage: width and height as big-endian 16-bit values, then the rows.
inline uint16_t ImageWidth(const uint8_t* image) { return uint16_t(image[0] << 8 | image[1]); }
inline uint16_t ImageHeight(const uint8_t* image) { return uint16_t(image[2] << 8 | image[3]); }
inline void SetImageSize(uint8_t* image, uint16_t width, uint16_t height) {
  image[0] = uint8_t(width >> 8);
  image[1] = uint8_t(width);
  image[2] = uint8_t(height >> 8);
  image[3] = uint8_t(height);
}
constexpr uint32_t ImageBytes(uint32_t width, uint32_t height) { return 4 + width * height; }

class BankedScreen {
 public:
  explicit BankedScreen(platform::VideoBios& video) : video_(video) {}

  void SetVesaMode();
  void SetTextMode();
  // Positions window A and then window B at `bank`.
  void SelectBank(uint16_t bank);
  // Copies the rectangle with inclusive corners (x1, y1), (x2, y2), cut at
  // the right and bottom edges, into `image` (header included).
  void GetImage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* image);
  // Copies `image` onto the screen with its top-left pixel at (x, y), cut at
  // the right and bottom edges.
  void PutImage(int16_t x, int16_t y, const uint8_t* image);

 private:
  template <bool kToScreen>
  void Walk(int16_t x, int16_t y, uint16_t w, uint16_t h, uint8_t* pixels, uint16_t stride);

  platform::VideoBios& video_;
};

}  // namespace foliant::screen
