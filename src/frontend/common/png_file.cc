#include "frontend/common/png_file.h"

#include <png.h>

#include <cstring>

#include "host_files/output_file.h"

namespace foliant::frontend {

bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height,
              std::string* error, bool replace) {
  host_files::OutputFile file;
  if (!file.Open(path, host_files::kUsualOutput, error)) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Shots are many and read back by tests: favour speed over size.
  image.flags = PNG_IMAGE_FLAG_FAST;
  if (!png_image_write_to_stdio(&image, file.stream(), 0, rgb, width * 3, nullptr)) {
    // A failed write of the file's own shows as the stream's error.
    file.CheckStream();
    if (file.failed()) return file.Commit(error);
    if (error) *error = "cannot write " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return file.Commit(error, replace ? host_files::Replace::kYes : host_files::Replace::kNo);
}

bool ReadPng(const std::string& path, RgbImage* out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (error) *error = "cannot read " + path + ": " + image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr)) {
    if (error) *error = "cannot read " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace foliant::frontend
