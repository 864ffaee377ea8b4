/*
 * Streams PCM samples to a WAV file whose length is not known until the end. Open writes a header
 * with a data size of zero, Write appends samples and counts them, and Finish goes back to put the
 * two real sizes in before committing the file. A write that fails is not reported at once: the
 * output file keeps the failure and Finish returns it.
 */
#include "frontend/headless/wav_writer.h"

#include <cerrno>

#include "platform/pcm.h"

namespace foliant::frontend {
namespace {

// Low byte first, as RIFF wants, whatever the machine's own order: 0x1234 becomes 34 12.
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
  const auto block = static_cast<uint16_t>(platform::FrameBytes(f));
  std::string h;
  h += "RIFF";
  // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36, plus the samples.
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

WavWriter::~WavWriter() = default;

bool WavWriter::Open(const std::string& path, const platform::AudioFormat& format,
                     std::string* error) {
  if (!file_.Open(path, host_files::kUsualOutput, error)) return false;
  data_bytes_ = 0;
  const std::string header = WavHeader(format, 0);
  // The format stays in the header; the sizes are patched at the end.
  file_.Write(header.data(), header.size());
  return true;
}

bool WavWriter::full() const { return data_bytes_ >= kMaxDataBytes; }

void WavWriter::Write(const uint8_t* bytes, size_t count) {
  if (!file_.is_open() || count == 0) return;
  // data_bytes_ never passes the limit, so the subtraction cannot wrap.
  if (data_bytes_ + count > kMaxDataBytes) count = kMaxDataBytes - data_bytes_;
  file_.Write(bytes, count);
  data_bytes_ += count;
}

bool WavWriter::Finish(std::string* error) {
  if (!file_.is_open()) return true;
  char size[4];
  const auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) size[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The pad byte is not added to data_bytes_: five bytes of samples give a data size of 5 but a
  // RIFF size of 36 + 5 + 1 = 42.
  if (data_bytes_ & 1) {
    // RIFF chunks are padded to an even length (8-bit mono only).
    file_.Write("", 1);
  }
  const uint32_t data = static_cast<uint32_t>(data_bytes_);
  std::FILE* f = file_.stream();
  put(36 + data + (data & 1));
  // Writes whatever put() left in `size`, so each put() must come before its patch(). Offset 4
  // holds the RIFF size and offset 40 the data size.
  const auto patch = [&](long at) {
    if (file_.failed()) return;
    if (std::fseek(f, at, SEEK_SET) != 0) return file_.Fail(errno);
    file_.Write(size, 4);
  };
  patch(4);
  put(data);
  patch(40);
  file_.CheckStream();
  return file_.Commit(error);
}

}  // namespace foliant::frontend
