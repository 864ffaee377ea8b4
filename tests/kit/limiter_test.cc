// The limiter's second, half-level libxmp context runs only for tunes whose
// mix reaches full scale: a table of modules made here, each played through
// the kit and compared, byte for byte, with the output of the kit that
// mixed the second context for every tune (the hashes below were taken
// from it).
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "kit_fixture.h"
#include "platform/peak_scan.h"
#include "platform/sound_kit_xmp.h"

namespace foliant::platform {
namespace {

using testing::CfgBytes;
using testing::FakeHost;
using testing::ScratchDir;

// One cell of a pattern.
struct Cell {
  int pattern, row, channel;
  int period = 0, sample = 0, effect = 0, param = 0;
};

constexpr int kChannels = 8;

// An 8-channel module whose sample 1 is a looped sine wave of 2,000 bytes,
// 32 bytes a period, with the given peak (127 is full scale) at volume 64;
// the song plays `order`, and starts again at position `restart`.
std::vector<uint8_t> BuildMod(int peak, const std::vector<int>& order, int restart,
                              const std::vector<Cell>& cells) {
  std::vector<uint8_t> m(1084, 0);
  std::memcpy(m.data(), "limiter", 7);
  for (int i = 0; i < 31; ++i) m[20 + 30 * i + 29] = 1;  // no loop
  uint8_t* s = &m[20];
  const int words = testing::kSampleBytes / 2;
  s[22] = static_cast<uint8_t>(words >> 8);
  s[23] = static_cast<uint8_t>(words & 0xFF);
  s[25] = 64;
  s[28] = static_cast<uint8_t>(words >> 8);  // looped over the whole sample
  s[29] = static_cast<uint8_t>(words & 0xFF);
  m[950] = static_cast<uint8_t>(order.size());
  m[951] = static_cast<uint8_t>(restart);
  int patterns = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    m[952 + i] = static_cast<uint8_t>(order[i]);
    patterns = std::max(patterns, order[i] + 1);
  }
  std::memcpy(&m[1080], "8CHN", 4);
  std::vector<uint8_t> data(static_cast<size_t>(patterns) * 64 * kChannels * 4, 0);
  for (const Cell& c : cells) {
    uint8_t* e = &data[((static_cast<size_t>(c.pattern) * 64 + c.row) * kChannels + c.channel) * 4];
    e[0] = static_cast<uint8_t>((c.sample & 0xF0) | (c.period >> 8));
    e[1] = static_cast<uint8_t>(c.period & 0xFF);
    e[2] = static_cast<uint8_t>(((c.sample & 0x0F) << 4) | c.effect);
    e[3] = static_cast<uint8_t>(c.param);
  }
  m.insert(m.end(), data.begin(), data.end());
  for (int i = 0; i < testing::kSampleBytes; ++i)
    m.push_back(static_cast<uint8_t>(std::lround(peak * std::sin(i * 2 * M_PI / 32))));
  return m;
}

// Every channel starts the sine on row 0 of pattern 0 at `volume`, with
// `effect` beside it; the last channel's row `rows - 1` breaks the pattern.
std::vector<Cell> Chord(int pattern, int volume, int rows) {
  std::vector<Cell> cells;
  for (int c = 0; c < kChannels; ++c)
    cells.push_back({pattern, 0, c, testing::kNotePeriod, 1, 0x0C, volume});
  cells.push_back({pattern, rows - 1, kChannels - 1, 0, 0, 0x0D, 0});
  return cells;
}

struct Tune {
  const char* name;
  std::vector<uint8_t> module;
  PeakVerdict verdict;  // the second context runs on unless kStaysBelow
};

constexpr PeakVerdict kFullScale = PeakVerdict::kReachesFullScale;
constexpr PeakVerdict kBelow = PeakVerdict::kStaysBelow;
constexpr PeakVerdict kUnproven = PeakVerdict::kUnproven;

std::vector<Tune> Tunes() {
  std::vector<Tune> tunes;
  // Eight channels of a full-scale sine: the mix goes far past the ceiling.
  tunes.push_back({"loud", BuildMod(127, {0}, 0, Chord(0, 64, 4)), kFullScale});
  // The same at a quarter of the level: never near it.
  tunes.push_back({"quiet", BuildMod(127, {0}, 0, Chord(0, 16, 4)), kBelow});
  // Two patterns and a song that starts again at the second, which strikes
  // the chord again, softer: alike from the second pass on.
  {
    std::vector<Cell> cells = Chord(0, 20, 2);
    for (const Cell& c : Chord(1, 12, 2)) cells.push_back(c);
    tunes.push_back(
        {"quiet, starts again at its second pattern", BuildMod(127, {0, 1}, 1, cells), kBelow});
  }
  // The same, but the second pattern lets the chord ring on: each pass
  // finds the sine at another phase, so no two passes are alike and the
  // kit cannot tell that none will reach full scale.
  {
    std::vector<Cell> cells = Chord(0, 20, 2);
    cells.push_back({1, 1, kChannels - 1, 0, 0, 0x0D, 0});
    tunes.push_back(
        {"quiet, rings on across its loop", BuildMod(127, {0, 1}, 1, cells), kUnproven});
  }
  // Quiet in its first pass, and louder in each pass after it: the second
  // pattern slides the volume up and the song starts again there.
  {
    std::vector<Cell> cells = Chord(0, 4, 1);
    for (int c = 0; c < kChannels - 1; ++c) cells.push_back({1, 0, c, 0, 0, 0x0A, 0x10});
    cells.push_back({1, 0, kChannels - 1, 0, 0, 0x0D, 0});
    tunes.push_back({"louder at each pass", BuildMod(127, {0, 1}, 1, cells), kFullScale});
  }
  // A random tremolo, played again and again: each pass draws other
  // levels. It never reaches full scale, but libxmp draws from the C
  // library's rand(), which both contexts share: without the second context
  // the first would draw other numbers.
  {
    std::vector<Cell> cells = Chord(0, 10, 4);
    for (int c = 0; c < kChannels - 1; ++c) {
      cells.push_back({0, 1, c, 0, 0, 0x0E, 0x73});
      cells.push_back({0, 2, c, 0, 0, 0x07, 0x84});
    }
    tunes.push_back({"random tremolo", BuildMod(127, {0}, 0, cells), kUnproven});
  }
  // Quiet, and almost four minutes long: its scan takes a while.
  tunes.push_back({"long", BuildMod(127, std::vector<int>(30, 0), 0, Chord(0, 16, 64)), kBelow});
  return tunes;
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

struct Format {
  int rate, mode;
};
constexpr Format kFormats[] = {{44100, 10}, {22050, 5}};  // stereo 16-bit; mono 8-bit

// When the test waits for the end of the kit's scan of the tune.
enum class Wait { kBeforePlaying, kAfterAQuarterSecond };

class LimiterTest : public ::testing::Test {
 protected:
  void WaitForVerdict(const char* name) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (stats_.verdict.load() == static_cast<int>(PeakVerdict::kPending) &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(stats_.verdict.load(), static_cast<int>(PeakVerdict::kPending)) << name;
  }

  // The tune played for `seconds` in pieces of odd sizes, as a device
  // pulls.
  std::vector<uint8_t> Play(const Tune& tune, const Format& format, double seconds, Wait wait) {
    dir_.Write("tune.dat", tune.module);
    dir_.Write("MIDAS.CFG", CfgBytes(3, format.rate, format.mode));
    stats_.samples = 0;
    stats_.headroom_samples = 0;
    auto kit = MakeXmpSoundKit(KitEnvironment{&host_, nullptr, dir_.path(), nullptr, &stats_});
    EXPECT_EQ(kit->LoadConfig("MIDAS.CFG"), 0);
    EXPECT_EQ(kit->Init(), 0);
    ModuleHandle h = 0;
    EXPECT_EQ(kit->LoadModule("tune.dat", &h), 0) << tune.name;
    if (wait == Wait::kBeforePlaying) WaitForVerdict(tune.name);
    EXPECT_EQ(kit->PlayModule(h), 0) << tune.name;
    const size_t frame_bytes = (format.mode & 2 ? 2 : 1) * (format.mode & 8 ? 2 : 1);
    const size_t total = static_cast<size_t>(seconds * format.rate) * frame_bytes;
    std::vector<uint8_t> out;
    while (out.size() < total) {
      if (wait == Wait::kAfterAQuarterSecond && out.size() >= total / seconds / 4) {
        WaitForVerdict(tune.name);
        wait = Wait::kBeforePlaying;
      }
      std::vector<uint8_t> part(std::min<size_t>(4321, total - out.size()));
      if (host_.source) host_.source->Render(part.data(), part.size());
      out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_EQ(kit->StopModule(h), 0);
    EXPECT_EQ(kit->FreeModule(h), 0);
    EXPECT_EQ(kit->Close(), 0);
    return out;
  }

  ScratchDir dir_;
  FakeHost host_;
  KitMixStats stats_;
};

TEST_F(LimiterTest, EveryTuneSoundsAsWithTheSecondContextAlways) {
  const std::vector<Tune> tunes = Tunes();
  // Taken from the kit that mixed the second context for every tune, with
  // the C library's random numbers started from srand(1).
  const uint64_t expected[][2] = {
      {0x73e9cc3db2962179, 0x1050da8775a878d8}, {0xb855d62c65bef44b, 0x49e63e2835ef69fc},
      {0x8bf8a7d71c0ed25d, 0xaf3e877a5aa415a4}, {0x4a003fd8a34eb1f9, 0x5bab33af04ecd9b6},
      {0xf8f454081ff70418, 0x8e0103e9bb0fb8e3}, {0xdc6d5f70330fe124, 0x37006f7dd8a5a5db},
      {0x5b03f30df11317a1, 0x67d383402eeca4fc},
  };
  ASSERT_EQ(std::size(expected), tunes.size());
  for (size_t t = 0; t < tunes.size(); ++t) {
    for (size_t f = 0; f < std::size(kFormats); ++f) {
      for (Wait wait : {Wait::kBeforePlaying, Wait::kAfterAQuarterSecond}) {
        const std::string what = std::string(tunes[t].name) + " at " +
                                 std::to_string(kFormats[f].rate) + " Hz, scan awaited " +
                                 (wait == Wait::kBeforePlaying ? "first" : "after 0.25 s");
        srand(1);
        const std::vector<uint8_t> out = Play(tunes[t], kFormats[f], 4.0, wait);
        EXPECT_EQ(Fnv1a(out), expected[t][f]) << what << ": 0x" << std::hex << Fnv1a(out);
        EXPECT_EQ(stats_.verdict.load(), static_cast<int>(tunes[t].verdict)) << what;
        const uint64_t mixed = stats_.samples.load(), headroom = stats_.headroom_samples.load();
        EXPECT_GT(mixed, 0u) << what;
        if (tunes[t].verdict != kBelow) {
          EXPECT_EQ(headroom, mixed) << what;
        } else if (wait == Wait::kBeforePlaying) {
          EXPECT_EQ(headroom, 0u) << what;  // never started
        } else {
          // Mixed until the verdict came, and not after it: at most the
          // quarter second and the device's piece in which it came.
          EXPECT_LE(headroom, mixed / 16 + 4321) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace foliant::platform
