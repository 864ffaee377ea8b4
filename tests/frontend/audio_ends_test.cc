// The reader's music at its ends, as the headless front end writes it: a
// stop with button 2 and a tune change fade the music out instead of
// cutting it off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/app/run.h"
#include "platform/sound_kit_xmp.h"
#include "reader.h"

namespace foliant::frontend {
namespace {

namespace fs = std::filesystem;

struct Wav {
  int rate = 0, channels = 0, bits = 0;
  std::vector<int16_t> samples;
  size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
  int16_t at(size_t frame, int channel) const { return samples[frame * channels + channel]; }
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
  return v;
}

// The headless run's WAV: a 44-byte header, then the samples.
Wav ReadWav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  Wav wav;
  if (b.size() < 44) return wav;
  wav.channels = int(Le(b, 22, 2));
  wav.rate = int(Le(b, 24, 4));
  wav.bits = int(Le(b, 34, 2));
  for (size_t i = 44; i + 1 < b.size(); i += 2) wav.samples.push_back(int16_t(Le(b, i, 2)));
  return wav;
}

// The largest step from one sample to the next, on either side, within
// frames [from, to).
int MaxStep(const Wav& wav, size_t from, size_t to) {
  int step = 0;
  for (size_t f = from + 1; f < to && f < wav.frames(); ++f)
    for (int c = 0; c < wav.channels; ++c)
      step = std::max(step, std::abs(wav.at(f, c) - wav.at(f - 1, c)));
  return step;
}

class AudioEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_regular_file(fs::path(SAMPLE_ISSUE_DIR) / "sample.issue"))
      GTEST_SKIP() << "the sample issue is not built";
    dir_ = fs::temp_directory_path() / ("foliant-audio-ends-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the sample issue headless with the script; returns its WAV.
  Wav Run(const std::string& name, const std::string& script) {
    const fs::path script_file = dir_ / (name + ".txt"), wav = dir_ / (name + ".wav");
    std::ofstream(script_file) << script;
    FrontendOptions o;
    o.headless = true;
    o.script = script_file.string();
    o.audio_out = wav.string();
    o.echo_console = false;
    platform::PcConfig config;
    config.program_path = (fs::path(SAMPLE_ISSUE_DIR) / "sample.issue").string();
    config.current_directory = SAMPLE_ISSUE_DIR;
    const auto make_kit = [](platform::Host& host, platform::VirtualPc& pc) {
      return platform::MakeXmpSoundKit({&host, &pc.trace(), SAMPLE_ISSUE_DIR});
    };
    ShownTextRecord shown;
    const auto program = [&shown](platform::VirtualPc& pc) {
      Reader reader(pc.platform(), shown);
      reader.Run();
    };
    EXPECT_EQ(RunFrontend(o, config, program, shown, make_kit, "test"), 0) << name;
    return ReadWav(wav);
  }

  fs::path dir_;
};

TEST_F(AudioEnds, StopWithButton2FadesOut) {
  const Wav wav = Run("stop", "wait 3000\nclick left 122 458\nwait 300\n");
  ASSERT_EQ(wav.bits, 16);
  const size_t ms = size_t(wav.rate) / 1000;
  // The last sound of the run: where the stop's tail ends.
  size_t end = wav.frames();
  while (end > 0 && wav.at(end - 1, 0) == 0 && wav.at(end - 1, wav.channels - 1) == 0) --end;
  ASSERT_GT(end, 1000 * ms);
  ASSERT_LT(end, wav.frames() - 200 * ms);  // silence after the stop
  const int music = MaxStep(wav, end - 115 * ms, end - 15 * ms);
  // The music is loud where it stops, so cutting it off would step more.
  int level = 0;
  for (size_t f = end - 12 * ms; f < end - 10 * ms; ++f)
    level = std::max(level, std::abs(wav.at(f, 0)));
  ASSERT_GT(level, 2 * music);
  EXPECT_LE(MaxStep(wav, end - 15 * ms, end + 5 * ms), music);
}

TEST_F(AudioEnds, TuneChangeFadesTheOldTuneOut) {
  // The second tune chosen from the tune list; beside it, the same steps
  // leaving the list with Esc, which keep the first tune playing.
  const std::string open = "wait 1500\nclick left 75 460\nwait 100\nkey down\n";
  const Wav changed = Run("change", open + "key enter\nwait 300\n");
  const Wav kept = Run("kept", open + "key esc\nwait 300\n");
  ASSERT_EQ(changed.frames(), kept.frames());
  const size_t ms = size_t(changed.rate) / 1000;
  size_t change = 0;
  while (change < changed.frames() &&
         changed.samples[change * changed.channels] == kept.samples[change * kept.channels] &&
         changed.at(change, 1) == kept.at(change, 1))
    ++change;
  ASSERT_GT(change, 1000 * ms);
  ASSERT_LT(change, changed.frames() - 200 * ms);
  const int music = MaxStep(changed, change - 103 * ms, change - 3 * ms);
  EXPECT_LE(MaxStep(changed, change - 3 * ms, change + 3 * ms), music);
}

}  // namespace
}  // namespace foliant::frontend
