#include "frontend/headless/wav_writer.h"

#include <cerrno>
#include <cstring>

namespace foliant::frontend {
namespace {

void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v & 0xFFFF));
  Put16(s, static_cast<uint16_t>(v >> 16));
}

// A RIFF file counts its size in 32 bits; longer audio is cut there.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

}  // namespace

std::string WavHeader(const platform::AudioFormat& f, uint32_t data_bytes) {
  const uint16_t block = static_cast<uint16_t>(f.channels * (f.bits / 8));
  std::string h;
  h += "RIFF";
  Put32(h, 36 + data_bytes);
  h += "WAVEfmt ";
  Put32(h, 16);
  Put16(h, 1);  // PCM
  Put16(h, static_cast<uint16_t>(f.channels));
  Put32(h, static_cast<uint32_t>(f.rate));
  Put32(h, static_cast<uint32_t>(f.rate) * block);
  Put16(h, block);
  Put16(h, static_cast<uint16_t>(f.bits));
  h += "data";
  Put32(h, data_bytes);
  return h;
}

WavWriter::~WavWriter() {
  if (file_) std::fclose(file_);
}

bool WavWriter::Open(const std::string& path, const platform::AudioFormat& format,
                     std::string* error) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  const std::string header = WavHeader(format, 0);
  failed_ = std::fwrite(header.data(), 1, header.size(), file_) != header.size();
  // The format stays in the header; the sizes are patched at the end.
  return true;
}

void WavWriter::Write(const uint8_t* bytes, size_t count) {
  if (!file_ || count == 0) return;
  if (data_bytes_ + count > kMaxDataBytes) count = kMaxDataBytes - data_bytes_;
  if (std::fwrite(bytes, 1, count, file_) != count) failed_ = true;
  data_bytes_ += count;
}

bool WavWriter::Finish(std::string* error) {
  if (!file_) return true;
  char size[4];
  const auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) size[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  if (data_bytes_ & 1) {
    // RIFF chunks are padded to an even length (8-bit mono only).
    if (std::fputc(0, file_) == EOF) failed_ = true;
  }
  const uint32_t data = static_cast<uint32_t>(data_bytes_);
  put(36 + data + (data & 1));
  if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4) failed_ = true;
  put(data);
  if (std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (failed_ && error) *error = "cannot write " + path_;
  return !failed_;
}

}  // namespace foliant::frontend
