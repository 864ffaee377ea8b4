// Helpers of the kit's tests: a scratch folder, a host with a switchable
// audio device, and tiny ProTracker modules made in code.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host.h"

namespace foliant::platform::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kit-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(File(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::string path_;
};

class FakeHost : public Host {
 public:
  bool has_audio = true;
  int opens = 0;
  int closes = 0;
  AudioFormat format;
  AudioSource* source = nullptr;

  uint64_t NowMicros() override { return 0; }
  void Idle(VirtualPc&, IdleReason, uint64_t) override {}
  void ConsoleLine(std::string_view) override {}
  bool OpenAudio(const AudioFormat& f, AudioSource* s) override {
    if (!has_audio) return false;
    ++opens;
    format = f;
    source = s;
    return true;
  }
  void CloseAudio() override {
    ++closes;
    source = nullptr;
  }
  bool HasAudioDevice() override { return has_audio; }
};

inline constexpr int kNotePeriod = 428;  // C-2
inline constexpr int kSampleBytes = 2000;
// Four rows at speed 6 and 125 BPM: 4 x 6 x 20 ms.
inline constexpr double kSongSeconds = 0.48;
// The note's sample plays for 2000 / (7093789.2 / 856) = 0.24 s.
inline constexpr double kNoteSeconds = 0.24;

// A 31-instrument module: one pattern whose row 0 plays sample 1 on
// channel 1 and whose row 3 breaks to the next position, so the song is
// four rows long; sample 1 is a square wave of 2,000 bytes without a loop.
inline std::vector<uint8_t> MakeMod(const char* signature, int channels) {
  std::vector<uint8_t> m(1084, 0);
  std::memcpy(m.data(), "kit test", 8);
  for (int i = 0; i < 31; ++i) m[20 + 30 * i + 29] = 1;  // loop length 1 word: no loop
  uint8_t* s = &m[20];
  std::memcpy(s, "square", 6);
  const int words = kSampleBytes / 2;
  s[22] = static_cast<uint8_t>(words >> 8);
  s[23] = static_cast<uint8_t>(words & 0xFF);
  s[25] = 64;  // volume
  m[950] = 1;  // song length
  m[951] = 127;
  m[952] = 0;  // position 0 plays pattern 0
  std::memcpy(&m[1080], signature, 4);
  std::vector<uint8_t> pattern(64 * channels * 4, 0);
  uint8_t* note = &pattern[0];
  note[0] = static_cast<uint8_t>(kNotePeriod >> 8);
  note[1] = static_cast<uint8_t>(kNotePeriod & 0xFF);
  note[2] = 1 << 4;  // sample 1
  uint8_t* brk = &pattern[(3 * channels) * 4];
  brk[2] = 0x0D;  // pattern break
  m.insert(m.end(), pattern.begin(), pattern.end());
  for (int i = 0; i < kSampleBytes; ++i)
    m.push_back(static_cast<uint8_t>((i / 8) % 2 ? 100 : -100));
  return m;
}

#ifdef FOLIANT_TEST_DATA
// A file of tests/data, whole.
inline std::vector<uint8_t> TestDataFile(const std::string& name) {
  std::ifstream in(std::string(FOLIANT_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open test file " << name;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
#endif

// A 31-instrument module whose row 0 starts sample 1 on each of its eight
// channels: a looped sine wave of 2,000 bytes, 32 bytes a period, with the
// given peak (127 is full scale), at volume 64.
inline std::vector<uint8_t> MakeToneMod(int peak) {
  constexpr int kChannels = 8;
  std::vector<uint8_t> m = MakeMod("8CHN", kChannels);
  m.resize(1084);
  uint8_t* s = &m[20];
  s[26] = 0;  // loop from the start ...
  s[27] = 0;
  s[28] = static_cast<uint8_t>((kSampleBytes / 2) >> 8);  // ... over the whole sample
  s[29] = static_cast<uint8_t>((kSampleBytes / 2) & 0xFF);
  std::vector<uint8_t> pattern(64 * kChannels * 4, 0);
  for (int c = 0; c < kChannels; ++c) {
    uint8_t* note = &pattern[c * 4];
    note[0] = static_cast<uint8_t>(kNotePeriod >> 8);
    note[1] = static_cast<uint8_t>(kNotePeriod & 0xFF);
    note[2] = 1 << 4;
  }
  m.insert(m.end(), pattern.begin(), pattern.end());
  for (int i = 0; i < kSampleBytes; ++i)
    m.push_back(static_cast<uint8_t>(std::lround(peak * std::sin(i * 2 * M_PI / 32))));
  return m;
}

inline std::vector<uint8_t> CfgBytes(int device, int rate, int mode) {
  const int16_t v[7] = {static_cast<int16_t>(device),
                        -1,
                        -1,
                        -1,
                        -1,
                        static_cast<int16_t>(static_cast<uint16_t>(rate)),
                        static_cast<int16_t>(mode)};
  std::vector<uint8_t> out;
  for (int16_t x : v) {
    out.push_back(static_cast<uint8_t>(x & 0xFF));
    out.push_back(static_cast<uint8_t>((static_cast<uint16_t>(x) >> 8) & 0xFF));
  }
  return out;
}

}  // namespace foliant::platform::testing
