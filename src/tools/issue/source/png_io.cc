/*
 * Turns PNG bytes into pixels and pixels into PNG bytes through libpng. Decoding checks the
 * signature, lets libpng pull from the caller's bytes through a read callback, and chooses
 * transformations by colour type so that a row ends up as palette indexes or RGBA. Encoding runs
 * through one shared routine whose write callback appends to a vector, and the file-writing calls
 * hand that vector to a batch commit. Both directions keep an ErrorSink on their own stack and set
 * a jump target before the libpng calls that may raise an error, so a failure comes back as an
 * empty optional with its reason in `error`.
 */
#include "png_io.h"

#include <png.h>

#include <algorithm>

#include "tool_files.h"

namespace foliant::issue_tool {
namespace {

// libpng reports errors by longjmp; the message is kept here.
struct ErrorSink {
  // Held outside libpng's own structs because the error branches destroy those before they build
  // the text for the caller.
  std::string message;
  std::string warning;
};

// libpng requires that its error handler does not return. The text is copied first, then the jump
// lands in the setjmp of DecodePng or EncodePng.
void OnError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  if (sink) sink->message = message;
  png_longjmp(png, 1);
}
// A warning often says why the error that follows it came (libpng warns
// "Image width exceeds user limit in IHDR", then fails on "Invalid IHDR
// data"); the first one is kept to go with the error.
void OnWarning(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  if (sink && sink->warning.empty()) sink->warning = message;
}

}  // namespace

namespace {

// Each byte is widened before its shift; a bare uint8_t would become an int, and a top byte of
// 0x80 or more would run into the sign bit. The bytes 00 00 01 40 give 1 << 8 | 0x40 = 320.
uint32_t BigEndian32(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// The bytes libpng reads from.
struct Source {
  std::span<const uint8_t> bytes;
  // The next unread byte, never past the end of `bytes`.
  size_t at = 0;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  // Subtracting avoids a sum that could overflow, and the difference cannot wrap while `at` stays
  // within the bytes. png_error does not return, so a short read copies nothing.
  if (source->bytes.size() - source->at < length) png_error(png, "the file ends too soon");
  std::copy_n(source->bytes.begin() + source->at, length, out);
  source->at += length;
}

}  // namespace

// The 24 bytes are 8 of signature and 4 each of length, type, width and height, hence the offsets
// 12, 16 and 20. The length is tested first because the later tests read at those offsets. The
// chunk's checksum is not looked at, so the size is only what the file claims.
std::optional<PngSize> PngHeaderSize(std::span<const uint8_t> bytes) {
  // The signature, then the IHDR chunk: length, "IHDR", width, height.
  if (bytes.size() < 24 || png_sig_cmp(bytes.data(), 0, 8) != 0 ||
      !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR"))
    return std::nullopt;
  return PngSize{BigEndian32(&bytes[16]), BigEndian32(&bytes[20])};
}

std::optional<PngImage> ReadPng(const std::string& path, std::string& error, PngSize limit) {
  tools::FileFault fault;
  const auto bytes = tools::ReadInputFile(path, uint64_t{64} << 20, "a PNG", fault);
  if (!bytes) {
    // Drops a leading "path: " from the message: for a.png, "a.png: cannot open" becomes "cannot
    // open". A message shorter than the prefix simply compares unequal and is kept whole.
    error = fault.message.compare(0, path.size() + 2, path + ": ") == 0
                ? fault.message.substr(path.size() + 2)
                : fault.message;
    return std::nullopt;
  }
  return DecodePng(*bytes, limit, error);
}

std::optional<PngImage> DecodePng(std::span<const uint8_t> bytes, PngSize limit,
                                  std::string& error) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    error = "not a PNG file";
    return std::nullopt;
  }
  // Starts after the signature tested above. png_set_sig_bytes below tells libpng the same 8, and
  // the two must agree or it would look for the first chunk in the wrong place.
  Source source{bytes, 8};
  ErrorSink sink;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  if (!png) {
    error = "out of memory";
    return std::nullopt;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory";
    return std::nullopt;
  }
  // Declared ahead of setjmp, since a longjmp that skips the destructor of an object built after
  // it is undefined behaviour.
  PngImage image;
  std::vector<png_bytep> rows;
  // The direct call returns 0 and decoding goes on; a jump from OnError makes it return 1, so this
  // branch serves the libpng errors raised further down.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "broken PNG: " + sink.message + (sink.warning.empty() ? "" : " (" + sink.warning + ")");
    return std::nullopt;
  }
  // Has to precede png_read_info, which checks the header against these limits. They are
  // inclusive: with 8192, a width of 8192 passes and 8193 is refused.
  png_set_user_limits(png, limit.width, limit.height);
  png_set_read_fn(png, &source, ReadFromSource);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const png_byte colour_type = png_get_color_type(png, info);
  const png_byte bit_depth = png_get_bit_depth(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (image.indexed) {
    png_colorp colours = nullptr;
    int count = 0;
    // The colours belong to libpng and go away with its structs, so they are copied out here.
    if (png_get_PLTE(png, info, &colours, &count) & PNG_INFO_PLTE) {
      for (int i = 0; i < count; ++i) {
        image.palette.push_back(colours[i].red);
        image.palette.push_back(colours[i].green);
        image.palette.push_back(colours[i].blue);
      }
    }
    // Spreads 1, 2 and 4-bit indexes to a byte each without scaling, so index 3 stays 3.
    // png_set_expand is kept to the other branch because it would replace indexes with colours.
    if (bit_depth < 8) png_set_packing(png);
  } else {
    // These steps bring grey, RGB, 16-bit and tRNS pictures to four 8-bit channels. A picture
    // without an alpha channel asks for a filler of 0xFF, which reads as opaque.
    png_set_expand(png);
    png_set_strip_16(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
      png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (!(colour_type & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  // The transformations must all be requested before png_read_update_info, which works out the
  // final row layout from them.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  // The row length must match the layout promised to callers: 18 pixels take 18 bytes indexed and
  // 72 as RGBA. The buffer and row pointers below are sized from it.
  const size_t expected = size_t{image.width} * (image.indexed ? 1 : 4);
  if (row_bytes != expected) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "unsupported PNG layout";
    return std::nullopt;
  }
  image.pixels.resize(row_bytes * image.height);
  rows.resize(image.height);
  // The pointers lead into image.pixels, so it must not be resized between here and the end of
  // png_read_image.
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = &image.pixels[y * row_bytes];
  png_read_image(png, rows.data());
  // Reads on to the closing chunk, so a file cut off after its pixels is still refused.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

namespace {

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// A vector needs no flushing, but with a null callback libpng would fall back on its own, which
// expects a FILE*.
void FlushNothing(png_structp) {}

std::optional<std::vector<uint8_t>> EncodePng(uint32_t width, uint32_t height, int colour_type,
                                              size_t bytes_per_pixel,
                                              const std::vector<uint8_t>& pixels,
                                              const std::vector<uint8_t>* palette,
                                              bool transparent_zero, std::string& error,
                                              int level) {
  // The row pointers below trust this count: 10 x 4 RGB pixels must be exactly 120 bytes.
  if (pixels.size() != size_t{width} * height * bytes_per_pixel) {
    error = "picture has the wrong number of pixels";
    return std::nullopt;
  }
  ErrorSink sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  if (!png) {
    error = "out of memory";
    return std::nullopt;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return std::nullopt;
  }
  std::vector<uint8_t> out;
  std::vector<png_color> colours;
  std::vector<png_bytep> rows(height);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot write the PNG: " + sink.message;
    return std::nullopt;
  }
  png_set_write_fn(png, &out, WriteToVector, FlushNothing);
  if (level != kZlibDefaultLevel) png_set_compression_level(png, level);
  // An empty picture of width or height 0 passes the count test above and is refused here by
  // libpng.
  png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_byte zero_alpha = 0;
  if (palette) {
    // Takes whole entries only: 7 bytes give two colours and the last byte is dropped.
    for (size_t i = 0; i + 2 < palette->size(); i += 3)
      colours.push_back(png_color{(*palette)[i], (*palette)[i + 1], (*palette)[i + 2]});
    png_set_PLTE(png, info, colours.data(), int(colours.size()));
    // A tRNS list may be shorter than the palette; entries beyond it count as opaque, so one zero
    // byte affects entry 0 alone.
    if (transparent_zero) png_set_tRNS(png, info, &zero_alpha, 1, nullptr);
  }
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(&pixels[size_t{y} * width * bytes_per_pixel]);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool WriteFile(const std::string& path, const std::optional<std::vector<uint8_t>>& bytes,
               std::string& error) {
  // The encoder has already set `error` in this case, so it is left as it is.
  if (!bytes) return false;
  tools::FileBatch batch;
  tools::FileFault fault;
  if (batch.Add(path, *bytes, {}, fault) && batch.Commit(fault)) return true;
  error = fault.message;
  return false;
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeIndexedPng(uint32_t width, uint32_t height,
                                                     const std::vector<uint8_t>& indexes,
                                                     const std::vector<uint8_t>& palette_rgb,
                                                     bool transparent_zero, std::string& error,
                                                     int level) {
  return EncodePng(width, height, PNG_COLOR_TYPE_PALETTE, 1, indexes, &palette_rgb,
                   transparent_zero, error, level);
}

std::optional<std::vector<uint8_t>> EncodeRgbPng(uint32_t width, uint32_t height,
                                                 const std::vector<uint8_t>& rgb,
                                                 std::string& error, int level) {
  return EncodePng(width, height, PNG_COLOR_TYPE_RGB, 3, rgb, nullptr, false, error, level);
}

bool WriteIndexedPng(const std::string& path, uint32_t width, uint32_t height,
                     const std::vector<uint8_t>& indexes, const std::vector<uint8_t>& palette_rgb,
                     bool transparent_zero, std::string& error) {
  return WriteFile(
      path, EncodeIndexedPng(width, height, indexes, palette_rgb, transparent_zero, error), error);
}

// `alpha` must match the buffer: a 10 x 10 picture needs 400 bytes with it and 300 without, or
// EncodePng refuses it.
bool WriteRgbPng(const std::string& path, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& pixels, bool alpha, std::string& error) {
  return WriteFile(path,
                   EncodePng(width, height, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                             alpha ? 4 : 3, pixels, nullptr, false, error, kZlibDefaultLevel),
                   error);
}

}  // namespace foliant::issue_tool
