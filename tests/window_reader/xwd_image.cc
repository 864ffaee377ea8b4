/*
 * Turns an XWD window dump into an RgbImage with 8 bits a channel. ReadXwd loads the whole file,
 * decodes the header with Be32, turns down layouts it does not handle and checks the data's size,
 * then puts each pixel together from its bytes and splits it with Component. On failure it sets
 * *error and leaves *image as it was.
 */
#include "window_reader/xwd_image.h"

#include <bit>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace foliant::frontend {
namespace {

// The XWD header: 25 big-endian 32-bit fields, then the window name.
enum Field {
  // The order is that of the file, since each name serves as an index into the decoded header.
  kHeaderSize,
  kFileVersion,
  kPixmapFormat,
  kPixmapDepth,
  kPixmapWidth,
  kPixmapHeight,
  kXOffset,
  kByteOrder,
  kBitmapUnit,
  kBitmapBitOrder,
  kBitmapPad,
  kBitsPerPixel,
  kBytesPerLine,
  kVisualClass,
  kRedMask,
  kGreenMask,
  kBlueMask,
  kBitsPerRgb,
  kColormapEntries,
  kNColors,
  // Set by hand: words 20 to 24 are read but have no name here.
  kFieldCount = 25,
};

constexpr uint32_t kZPixmap = 2, kTrueColor = 4, kDirectColor = 5;

// Going through uint8_t keeps bytes of 0x80 and above from being sign-extended into the higher
// bits.
uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}

uint8_t Component(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

bool ReadXwd(const std::string& path, RgbImage* image, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << file.rdbuf();
  const std::string s = buffer.str();
  if (s.size() < kFieldCount * 4) {
    *error = path + ": too short for an XWD header";
    return false;
  }
  uint32_t h[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) h[i] = Be32(s, 4 * i);
  if (h[kFileVersion] != 7 || h[kPixmapFormat] != kZPixmap ||
      (h[kVisualClass] != kTrueColor && h[kVisualClass] != kDirectColor) ||
      (h[kBitsPerPixel] != 32 && h[kBitsPerPixel] != 24)) {
    *error = path + ": not a TrueColor ZPixmap XWD of 24 or 32 bits a pixel";
    return false;
  }
  // The pixels follow the header, whose size includes the window name, and 12 bytes for each
  // colour: 107 + 256 * 12 = 3179.
  const size_t data = size_t{h[kHeaderSize]} + size_t{h[kNColors]} * 12;
  const size_t width = h[kPixmapWidth], height = h[kPixmapHeight];
  const size_t bytes_per_pixel = h[kBitsPerPixel] / 8;
  // A line may be longer than its pixels need, so rows are stepped by bytes per line, not by
  // width.
  if (s.size() < data + h[kBytesPerLine] * height || h[kBytesPerLine] < width * bytes_per_pixel) {
    *error = path + ": the image data is cut short";
    return false;
  }
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->rgb.assign(width * height * 3, 0);
  const bool msb_first = h[kByteOrder] == 1;
  for (size_t y = 0; y < height; ++y) {
    const char* row = s.data() + data + y * h[kBytesPerLine];
    for (size_t x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      for (size_t b = 0; b < bytes_per_pixel; ++b) {
        const uint32_t byte = uint8_t(row[x * bytes_per_pixel + b]);
        // Bytes 11 22 33 00 (hex) make 0x11223300 with the most significant first, else
        // 0x00332211.
        pixel |= msb_first ? byte << (8 * (bytes_per_pixel - 1 - b)) : byte << (8 * b);
      }
      uint8_t* out = &image->rgb[(y * width + x) * 3];
      out[0] = Component(pixel, h[kRedMask]);
      out[1] = Component(pixel, h[kGreenMask]);
      out[2] = Component(pixel, h[kBlueMask]);
    }
  }
  return true;
}

}  // namespace foliant::frontend
