// A PCM WAV file written as the audio arrives; the sizes in its header are
// filled in by Finish.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/host.h"

namespace foliant::frontend {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path, const platform::AudioFormat& format, std::string* error);
  void Write(const uint8_t* bytes, size_t count);
  // Writes the sizes and closes the file; false if any write failed.
  bool Finish(std::string* error);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  uint64_t data_bytes_ = 0;
  bool failed_ = false;
};

// The 44-byte header of a PCM WAV file holding `data_bytes` of samples.
std::string WavHeader(const platform::AudioFormat& format, uint32_t data_bytes);

}  // namespace foliant::frontend
