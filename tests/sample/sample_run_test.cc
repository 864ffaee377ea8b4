// The reader on the bundled sample issue, run headless as a user would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Wav {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;
};

// Assembles n bytes, lowest first, by going from the highest down: 44 AC 00 00 gives 0xAC44,
// 44100. The caller keeps at + n within b.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

// A file that is too short or not RIFF comes back with all fields zero, which the test's check on
// bits then catches.
Wav ReadWav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  Wav wav;
  if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF") return wav;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
    const uint32_t size = Le(b, at + 4, 4);
    // Samples are taken only once this chunk has set bits to 16, so it has to come before "data".
    if (id == "fmt ") {
      wav.channels = int(Le(b, at + 10, 2));
      wav.rate = int(Le(b, at + 12, 4));
      wav.bits = int(Le(b, at + 22, 2));
    } else if (id == "data" && wav.bits == 16) {
      // Stops at the chunk's stated end or the file's end, whichever comes first; an odd last byte
      // is dropped.
      for (size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < b.size(); i += 2)
        wav.samples.push_back(int16_t(Le(b, i, 2)));
    }
    // RIFF pads odd-sized chunks to an even length: a size of 5 moves on 14 bytes.
    at += 8 + size + (size & 1);
  }
  return wav;
}

// Covers from up to but not including to, all channels together; an empty range gives 0.
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

TEST(SampleRun, DefaultConfigurationPlaysAudibleMusicFromTheEndOfTheStartUp) {
  const fs::path dir =
      fs::temp_directory_path() / ("foliant-sample-run-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    // The inner block closes the script, and so flushes it, before the reader is started.
    std::ofstream script(dir / "script.txt");
    script << "# three seconds on the title screen, then Esc\nwait 3000\nkey esc\n";
  }
  const std::string command =
      std::string(FOLIANT_READER) + " --headless --script " + (dir / "script.txt").string() +
      " --audio-out " + (dir / "music.wav").string() + " > " + (dir / "out.txt").string() + " 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const Wav wav = ReadWav(dir / "music.wav");
  ASSERT_EQ(wav.bits, 16);
  ASSERT_GT(wav.rate, 0);
  const size_t per_second = size_t(wav.rate) * size_t(wav.channels);
  ASSERT_GE(wav.samples.size(), 3 * per_second);
  // Every second after the title screen shows holds music, not silence.
  for (size_t second = 0; second < 3; ++second) {
    // Counts back from the end, so start-up audio ahead of the last three seconds is not measured.
    // The size check above keeps this from wrapping below zero.
    const size_t from = wav.samples.size() - (second + 1) * per_second;
    EXPECT_GT(Rms(wav.samples, from, from + per_second), 300.0) << "second " << second;
  }
  fs::remove_all(dir);
}

}  // namespace
