// The sound kit's failures: a tune that cannot be loaded, a MIDAS.CFG the
// kit refuses, an audio device that does not open. Each ends through the
// kit's report: one "MIDAS Error: " line on the text screen, exit 2, the
// kit closed.
#include <gtest/gtest.h>

#include <filesystem>

#include "faults/fault_fixture.h"

namespace foliant::testing {
namespace {

namespace fs = std::filesystem;
using platform::testing::CfgBytes;
using platform::testing::MakeMod;

TEST(KitFaults, TuneThatCannotBeLoadedEndsThroughTheKitsReport) {
  std::vector<uint8_t> cut = MakeMod("M.K.", 4);
  cut.resize(1084 + 100);  // the signature, then a piece of the pattern
  struct Case {
    const char* name;
    std::function<void(FaultRun&)> spoil;
    const char* line;
  } cases[] = {
      {"missing", [](FaultRun& r) { fs::remove(r.dir.File("m2.dat")); },
       "MIDAS Error: File does not exist"},
      {"a folder",
       [](FaultRun& r) {
         fs::remove(r.dir.File("m2.dat"));
         fs::create_directory(r.dir.File("m2.dat"));
       },
       "MIDAS Error: Unable to open file"},
      {"not a module", [](FaultRun& r) { r.dir.Write("m2.dat", std::vector<uint8_t>(3000, 'x')); },
       "MIDAS Error: Invalid module file"},
      {"empty", [](FaultRun& r) { r.dir.Write("m2.dat", {}); }, "MIDAS Error: Invalid module file"},
      // libxmp would load and play it as the XM it is.
      {"an XM file with M.K. at 1080",
       [](FaultRun& r) {
         r.dir.Write("m2.dat", platform::testing::TestDataFile("xm-with-mk-signature.xm"));
       },
       "MIDAS Error: Invalid module file"},
      {"cut after its signature", [&](FaultRun& r) { r.dir.Write("m2.dat", cut); },
       "MIDAS Error: Invalid module file"},
  };
  for (const Case& c : cases) {
    for (Screen over : {Screen::kTunesOverMenu, Screen::kTunesOverArticle}) {
      FaultRun run;
      bool playing = false;
      GoTo(run.script, over);
      run.script.Then([&] {
        playing = run.host.audio_open();
        c.spoil(run);
      });
      run.script.Key(kDown).Key(kEnter).Key(kEsc).Key(kEsc).Key(kEsc);
      const std::string context = std::string(c.name) + " m2.dat, " + ScreenName(over);
      EXPECT_EQ(run.Run(), 2) << context;
      EXPECT_TRUE(playing) << context;
      EXPECT_EQ(run.OnlyLine(), c.line) << context;
      EXPECT_EQ(KitCalls(run).back(), "CloseWhateverIsOpen") << context;
      ExpectHostRestored(run, context);
    }
  }
}

TEST(KitFaults, ConfigurationOfTheWrongLengthOrOutOfRange) {
  const std::string kShort = "MIDAS Error: Unexpected end of file";
  const std::string kRefused = "MIDAS Error: Invalid function arguments";
  auto with = [](int index, int16_t value) {
    std::vector<uint8_t> bytes = CfgBytes(4, 22050, 0);
    bytes[2 * index] = uint8_t(uint16_t(value) & 0xFF);
    bytes[2 * index + 1] = uint8_t(uint16_t(value) >> 8);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string line;  // "" for a run that goes on
  } cases[] = {
      {"empty", {}, kShort},
      {"13 bytes",
       [] {
         auto b = CfgBytes(4, 22050, 0);
         b.pop_back();
         return b;
       }(),
       kShort},
      {"15 bytes",
       [] {
         auto b = CfgBytes(4, 22050, 0);
         b.push_back(0);
         return b;
       }(),
       kRefused},
      {"two configurations",
       [] {
         auto b = CfgBytes(4, 22050, 0);
         b.insert(b.end(), b.begin(), b.end());
         return b;
       }(),
       kRefused},
      {"device 5", with(0, 5), kRefused},
      {"device -2", with(0, -2), kRefused},
      {"rate 3999", with(5, 3999), kRefused},
      {"rate 48001", with(5, int16_t(uint16_t(48001))), kRefused},
      {"rate 0", with(5, 0), kRefused},
      {"mono and stereo", with(6, 3), kRefused},
      {"8 and 16 bits", with(6, 12), kRefused},
      {"mode 16", with(6, 16), kRefused},
      {"mode -1", with(6, -1), kRefused},
      // Card type, port, IRQ and DMA channel are kept and never applied.
      {"any port, IRQ and DMA",
       [] {
         auto b = CfgBytes(3, 48000, 10);
         for (int i = 2; i < 10; ++i) b[i] = 0x7F;
         return b;
       }(),
       ""},
  };
  for (const Case& c : cases) {
    FaultRun run;
    run.dir.Write("MIDAS.CFG", c.bytes);
    GoTo(run.script, Screen::kArticle);
    EXPECT_EQ(run.Run(), c.line.empty() ? 0 : 2) << c.name;
    EXPECT_EQ(run.OnlyLine(), c.line) << c.name;
    // The kit refuses the file before it opens anything, right after the
    // switch to graphics.
    if (!c.line.empty()) {
      EXPECT_EQ(run.opens(), 0) << c.name;
    }
    ExpectHostRestored(run, c.name);
  }
}

TEST(KitFaults, AudioDeviceThatCannotBeOpened) {
  for (int16_t device : {-1, 0, 1, 2, 3, 4}) {
    for (bool has_device : {true, false}) {
      FaultRun run({}, device);
      run.host.set_has_audio_device(has_device);
      run.host.set_audio_open_fails(true);
      GoTo(run.script, Screen::kArticle);
      const std::string context =
          "device " + std::to_string(device) + (has_device ? "" : " on a host without audio");
      const bool card = device >= 0 && device <= 3;
      EXPECT_EQ(run.Run(), card ? 2 : 0) << context;
      EXPECT_EQ(run.OnlyLine(), card ? "MIDAS Error: Sound Device hardware failure" : "")
          << context;
      // A card fails when the kit is initialised, before the DataFile.
      EXPECT_EQ(run.opens(), card ? 0 : OpensAt(Screen::kArticle)) << context;
      ExpectHostRestored(run, context);
    }
  }
}

TEST(KitFaults, AudioDeviceThatFailsAtATuneChange) {
  for (int16_t device : {-1, 3}) {
    FaultRun run({}, device);
    GoTo(run.script, Screen::kTunesOverArticle);
    run.script.Then([&] { run.host.set_audio_open_fails(true); });
    run.script.Key(kDown).Key(kEnter).Key(kRight).Key(kEsc).Key(kEsc);
    const std::string context = "device " + std::to_string(device);
    if (device == 3) {
      EXPECT_EQ(run.Run(), 2) << context;
      EXPECT_EQ(run.OnlyLine(), "MIDAS Error: Sound Device hardware failure") << context;
    } else {
      // Detection finds no device and plays the new tune in silence.
      EXPECT_EQ(run.Run(), 0) << context;
      EXPECT_EQ(run.OnlyLine(), "") << context;
      EXPECT_GE(IndexOf(run, "kit", "LoadModule m2.dat"), 0) << context;
    }
    ExpectHostRestored(run, context);
  }
}

}  // namespace
}  // namespace foliant::testing
