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

// Writes the file in full under a temporary name, then puts it in place
// (with `replace` false never over an existing file). Returns false and
// sets *error ("cannot write PATH: reason") on failure, leaving no file.
bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height,
              std::string* error, bool replace = true);
bool ReadPng(const std::string& path, RgbImage* image, std::string* error);

}  // namespace foliant::frontend
