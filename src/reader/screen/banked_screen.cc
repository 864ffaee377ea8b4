/*
 * Copies rectangles between the 640x480 screen and images in memory through a window that shows
 * one bank at a time. GetImage and PutImage cut the rectangle to the screen, and Walk then copies
 * it row by row, changing banks on the way. Walk checks no bounds itself, so the cutting must come
 * first.
 */
#include "screen/banked_screen.h"

#include <cstring>

namespace foliant::screen {
namespace {
constexpr uint32_t kWindow = platform::kWindowSize;
constexpr uint32_t kLastRowStart = kWindow - kScreenWidth;  // 64,896
}  // namespace

void BankedScreen::SetVesaMode() { video_.VbeSetMode(platform::kVesaMode101); }

void BankedScreen::SetTextMode() { video_.SetMode(3); }

// VBE allows one window to be for reading and the other for writing, so both are moved and Walk
// can copy either way.
void BankedScreen::SelectBank(uint16_t bank) {
  video_.VbeSetWindow(0, bank);
  video_.VbeSetWindow(1, bank);
}

// Example of a split row: at offset 65,500 with w = 100, 36 bytes end this bank, 64 start the
// next, and the next row begins at offset 604. The window pointer is fetched again after a bank
// change. w must not exceed kScreenWidth.
template <bool kToScreen>
void BankedScreen::Walk(int16_t x, int16_t y, uint16_t w, uint16_t h, uint8_t* pixels,
                        uint16_t stride) {
  const uint32_t address = uint32_t(y) * kScreenWidth + uint32_t(x);
  uint16_t bank = uint16_t(address / kWindow);
  uint32_t offset = address % kWindow;
  SelectBank(bank);
  auto copy = [](uint8_t* window, uint8_t* image, uint32_t n) {
    if constexpr (kToScreen) {
      std::memcpy(window, image, n);
    } else {
      std::memcpy(image, window, n);
    }
  };
  for (uint16_t row = 0; row < h; ++row) {
    uint8_t* window = video_.Window();
    if (offset + w < kWindow) {
      copy(window + offset, pixels, w);
      if (offset >= kLastRowStart) {
        offset = offset + kScreenWidth - kWindow;
        SelectBank(++bank);
      } else {
        offset += kScreenWidth;
      }
    } else {
      // The row runs into the end of the window: its rest is at the start
      // of the next bank.
      const uint32_t first = kWindow - offset;
      copy(window + offset, pixels, first);
      SelectBank(++bank);
      window = video_.Window();
      copy(window, pixels + first, w - first);
      offset = kScreenWidth - first;
    }
    pixels += stride;
  }
}

// The buffer must hold ImageBytes of the cut size. A refused rectangle gets a 0 by 0 header, which
// PutImage later draws as nothing.
void BankedScreen::GetImage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* image) {
  // A corner outside the screen or corners in the wrong order copy nothing.
  if (x1 < 0 || y1 < 0 || x1 >= kScreenWidth || y1 >= kScreenHeight || x2 < x1 || y2 < y1) {
    SetImageSize(image, 0, 0);
    return;
  }
  uint16_t w = uint16_t(x2 - x1 + 1);
  uint16_t h = uint16_t(y2 - y1 + 1);
  if (x1 + w > kScreenWidth) w = uint16_t(kScreenWidth - x1);
  if (y1 + h > kScreenHeight) h = uint16_t(kScreenHeight - y1);
  SetImageSize(image, w, h);
  Walk<false>(x1, y1, w, h, image + 4, w);
}

// A start left of or above the screen draws nothing at all. At x = 600 a 60-pixel row is cut to
// 40, yet the source still advances by 60.
void BankedScreen::PutImage(int16_t x, int16_t y, const uint8_t* image) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  const uint16_t width = ImageWidth(image);
  const uint16_t height = ImageHeight(image);
  uint16_t w = width, h = height;
  if (x + width > kScreenWidth) w = uint16_t(kScreenWidth - x);
  if (y + height > kScreenHeight) h = uint16_t(kScreenHeight - y);
  if (w == 0 || h == 0) return;
  // Rows of the image stay `width` bytes apart even where the edge cuts them.
  Walk<true>(x, y, w, h, const_cast<uint8_t*>(image + 4), width);
}

}  // namespace foliant::screen
