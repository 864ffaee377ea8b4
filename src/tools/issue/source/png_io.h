// Reading and writing PNG files with libpng: indexed pictures keep their
// pixel indexes and palette; every other kind is read as 8-bit RGBA.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace foliant::issue_tool {

struct PngImage {
  uint32_t width = 0, height = 0;
  bool indexed = false;
  std::vector<uint8_t> palette;  // indexed: 3 bytes (8-bit RGB) an entry
  std::vector<uint8_t> pixels;   // indexed: one index a pixel; otherwise 4 bytes RGBA
};

struct PngSize {
  uint32_t width = 0, height = 0;
};
inline constexpr PngSize kLargestPng = {8192, 8192};

// The width and height a PNG's header (its IHDR chunk) gives, read without
// decoding anything; nothing when the bytes do not start like a PNG.
std::optional<PngSize> PngHeaderSize(std::span<const uint8_t> bytes);

// Decodes a PNG of at most `limit` pixels each way (libpng refuses a larger
// one from its header, before any pixel is decoded). On failure returns
// nothing and sets `error`.
std::optional<PngImage> DecodePng(std::span<const uint8_t> bytes, PngSize limit,
                                  std::string& error);

// Reads and decodes a PNG file (a regular file of at most 64 MiB). On
// failure returns nothing and sets `error` (without the path).
std::optional<PngImage> ReadPng(const std::string& path, std::string& error,
                                PngSize limit = kLargestPng);

// zlib's level for a PNG: its own default (6), or 0 to 9.
inline constexpr int kZlibDefaultLevel = -1;

// The PNG bytes of an indexed picture (8 bits a pixel) with the palette
// `palette_rgb` (3 bytes an entry, up to 256 entries). When
// `transparent_zero`, entry 0 is marked transparent for viewers.
std::optional<std::vector<uint8_t>> EncodeIndexedPng(uint32_t width, uint32_t height,
                                                     const std::vector<uint8_t>& indexes,
                                                     const std::vector<uint8_t>& palette_rgb,
                                                     bool transparent_zero, std::string& error,
                                                     int level = kZlibDefaultLevel);
// The PNG bytes of an 8-bit RGB picture (3 bytes a pixel).
std::optional<std::vector<uint8_t>> EncodeRgbPng(uint32_t width, uint32_t height,
                                                 const std::vector<uint8_t>& rgb,
                                                 std::string& error, int level = kZlibDefaultLevel);

// Writes an indexed PNG (8 bits a pixel) with the palette `palette_rgb`
// (3 bytes an entry, up to 256 entries). When `transparent_zero`, entry 0 is
// marked transparent for viewers.
bool WriteIndexedPng(const std::string& path, uint32_t width, uint32_t height,
                     const std::vector<uint8_t>& indexes, const std::vector<uint8_t>& palette_rgb,
                     bool transparent_zero, std::string& error);

// Writes an 8-bit RGB (3 bytes a pixel) or RGBA (4 bytes a pixel) PNG.
bool WriteRgbPng(const std::string& path, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& pixels, bool alpha, std::string& error);

}  // namespace foliant::issue_tool
