// 8-bit RGB PNG files, written without a time stamp so that the same
// pixels always give the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace foliant::frontend {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
};

// Returns false and sets *error on failure.
bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height,
              std::string* error);
bool ReadPng(const std::string& path, RgbImage* image, std::string* error);

}  // namespace foliant::frontend
