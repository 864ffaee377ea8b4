#include "frontend/common/png_file.h"

#include <png.h>

#include <cstring>

#include "common/shared_library.h"
#include "host_files/output_file.h"

namespace foliant::frontend {
namespace {

// libpng (and zlib behind it), loaded at the first shot: a window that
// takes none never maps them (about 0.2 MiB resident). It stays loaded for
// the run.
class Libpng {
 public:
  static const Libpng& Get() {
    static const Libpng lib;
    return lib;
  }
  // Empty when every function was found.
  const std::string& error() const { return error_; }

  decltype(&::png_image_write_to_stdio) write_to_stdio = nullptr;
  decltype(&::png_image_begin_read_from_file) begin_read_from_file = nullptr;
  decltype(&::png_image_finish_read) finish_read = nullptr;
  decltype(&::png_image_free) free = nullptr;

 private:
  Libpng() : library_(FOLIANT_LIBPNG_SONAME), error_(library_.load_error()) {
    Bind(&write_to_stdio, "png_image_write_to_stdio");
    Bind(&begin_read_from_file, "png_image_begin_read_from_file");
    Bind(&finish_read, "png_image_finish_read");
    Bind(&free, "png_image_free");
  }
  template <typename F>
  void Bind(F* function, const char* symbol) {
    if (!library_.Bind(*function, symbol) && error_.empty())
      error_ = library_.soname() + " has no " + symbol;
  }
  common::SharedLibrary library_;
  std::string error_;
};

}  // namespace

bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height,
              std::string* error, bool replace) {
  const Libpng& png = Libpng::Get();
  if (!png.error().empty()) {
    if (error) *error = "cannot write " + path + ": " + png.error();
    return false;
  }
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
  if (!png.write_to_stdio(&image, file.stream(), 0, rgb, width * 3, nullptr)) {
    // A failed write of the file's own shows as the stream's error.
    file.CheckStream();
    if (file.failed()) return file.Commit(error);
    if (error) *error = "cannot write " + path + ": " + image.message;
    png.free(&image);
    return false;
  }
  return file.Commit(error, replace ? host_files::Replace::kYes : host_files::Replace::kNo);
}

bool ReadPng(const std::string& path, RgbImage* out, std::string* error) {
  const Libpng& png = Libpng::Get();
  if (!png.error().empty()) {
    if (error) *error = "cannot read " + path + ": " + png.error();
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png.begin_read_from_file(&image, path.c_str())) {
    if (error) *error = "cannot read " + path + ": " + image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png.finish_read(&image, nullptr, out->rgb.data(), 0, nullptr)) {
    if (error) *error = "cannot read " + path + ": " + image.message;
    png.free(&image);
    return false;
  }
  return true;
}

}  // namespace foliant::frontend
