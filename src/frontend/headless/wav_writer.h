// A PCM WAV file written as the audio arrives, under a temporary name; the
// sizes in its header are filled in by Finish, which puts it in place.
#pragma once
#include <cstdint>
#include <string>

#include "host_files/output_file.h"
#include "platform/host.h"

namespace foliant::frontend {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path, const platform::AudioFormat& format, std::string* error);
  bool is_open() const { return file_.is_open(); }
  // Whether the file holds all the samples a RIFF file can count (later
  // ones are dropped).
  bool full() const;
  void Write(const uint8_t* bytes, size_t count);
  // Writes the sizes and puts the file in place; false (and *error with
  // the reason) if any write failed, and then no file is left.
  bool Finish(std::string* error);

 private:
  host_files::OutputFile file_;
  uint64_t data_bytes_ = 0;
};

// The 44-byte header of a PCM WAV file holding `data_bytes` of samples.
std::string WavHeader(const platform::AudioFormat& format, uint32_t data_bytes);

}  // namespace foliant::frontend
