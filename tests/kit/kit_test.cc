#include <sys/stat.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "kit_fixture.h"
#include "platform/midas_cfg.h"
#include "platform/sound_kit_xmp.h"
#include "support/watchdog.h"

namespace foliant::platform {
namespace {

using testing::CfgBytes;
using testing::FakeHost;
using testing::MakeMod;
using testing::ScratchDir;

TEST(KitErrorMessageTest, MessagesByCode) {
  const std::pair<int, const char*> cases[] = {
      {0, "OK"},
      {1, "Undefined error"},
      {13, "Unable to open file"},
      {15, "Invalid module file"},
      {21, "Sound Device hardware failure"},
      {22, "Invalid function arguments"},
      {23, "File does not exist"},
      {29, "Unexpected end of file"},
      {37, "Out of system resources"},
      {38, "Undefined error"},
      {-1, "Undefined error"},
  };
  for (const auto& [code, message] : cases) {
    EXPECT_STREQ(KitErrorMessage(code), message) << code;
  }
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trace_.Enable(true);
    dir_.Write("m1.dat", MakeMod("M.K.", 4));
  }
  std::unique_ptr<SoundKit> MakeKit() {
    return MakeXmpSoundKit(KitEnvironment{&host_, &trace_, dir_.path()});
  }
  // A kit set up from a MIDAS.CFG with these values and initialised.
  std::unique_ptr<SoundKit> InitKit(int device, int rate, int mode) {
    dir_.Write("MIDAS.CFG", CfgBytes(device, rate, mode));
    auto kit = MakeKit();
    EXPECT_EQ(kit->SetDefaults(), 0);
    EXPECT_EQ(kit->LoadConfig("MIDAS.CFG"), 0);
    EXPECT_EQ(kit->Init(), 0);
    return kit;
  }
  std::vector<uint8_t> Render(size_t bytes) {
    std::vector<uint8_t> out(bytes, 0x55);
    EXPECT_NE(host_.source, nullptr);
    if (host_.source) host_.source->Render(out.data(), out.size());
    return out;
  }

  ScratchDir dir_;
  FakeHost host_;
  Trace trace_;
};

TEST_F(KitTest, FileExistsTellsWhetherTheFileOpens) {
  auto kit = MakeKit();
  dir_.Write("midas.cfg", CfgBytes(-1, 44100, 0));
  std::filesystem::create_directory(dir_.File("folder"));
  const std::pair<const char*, int> cases[] = {
      {"m1.dat", 1}, {"MIDAS.CFG", 1}, {"nothing.dat", 0}, {"folder", 0}, {"", 0}};
  for (const auto& [name, expected] : cases) {
    int exists = -1;
    EXPECT_EQ(kit->FileExists(name, &exists), 0) << name;
    EXPECT_EQ(exists, expected) << name;
  }
}

TEST_F(KitTest, ConfigFileErrors) {
  std::filesystem::create_directory(dir_.File("folder.cfg"));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: no file written
    int expected;
  };
  std::vector<uint8_t> thirteen = CfgBytes(-1, 44100, 0);
  thirteen.pop_back();
  std::vector<uint8_t> fifteen = CfgBytes(-1, 44100, 0);
  fifteen.push_back(0);
  const Case cases[] = {
      {"good", CfgBytes(3, 44100, 10), 0},
      {"rate above 32767 read unsigned", CfgBytes(4, 48000, 0), 0},
      {"13 bytes", thirteen, 29},
      {"15 bytes", fifteen, 22},
      {"device 5", CfgBytes(5, 44100, 0), 22},
      {"device -2", CfgBytes(-2, 44100, 0), 22},
      {"rate 3999", CfgBytes(-1, 3999, 0), 22},
      {"rate 65535", CfgBytes(-1, 65535, 0), 22},
      {"mono and stereo", CfgBytes(-1, 44100, 3), 22},
      {"8 and 16 bits", CfgBytes(-1, 44100, 12), 22},
      {"unknown mode bit", CfgBytes(-1, 44100, 16), 22},
  };
  for (const Case& c : cases) {
    dir_.Write("MIDAS.CFG", c.bytes);
    auto kit = MakeKit();
    EXPECT_EQ(kit->LoadConfig("MIDAS.CFG"), c.expected) << c.what;
  }
  auto kit = MakeKit();
  dir_.Write("empty.cfg", {});
  EXPECT_EQ(kit->LoadConfig("empty.cfg"), 29);
  EXPECT_EQ(kit->LoadConfig("missing.cfg"), 23);
  EXPECT_EQ(kit->LoadConfig("folder.cfg"), 13);
  if (geteuid() != 0) {  // root reads whatever the mode bits say
    chmod(dir_.File("MIDAS.CFG").c_str(), 0);
    EXPECT_EQ(kit->LoadConfig("MIDAS.CFG"), 25);
  }
}

TEST_F(KitTest, RejectedConfigKeepsTheEarlierValues) {
  auto kit = MakeKit();
  dir_.Write("good.cfg", CfgBytes(3, 22050, 5));
  dir_.Write("bad.cfg", CfgBytes(3, 1000, 5));
  ASSERT_EQ(kit->LoadConfig("good.cfg"), 0);
  ASSERT_EQ(kit->LoadConfig("bad.cfg"), 22);
  ASSERT_EQ(kit->Init(), 0);
  EXPECT_EQ(host_.format.rate, 22050);
  EXPECT_EQ(host_.format.channels, 1);
  EXPECT_EQ(host_.format.bits, 8);
}

TEST_F(KitTest, ConfigAppliesRateAndOutputMode) {
  struct Case {
    int mode, channels, bits;
  };
  const Case cases[] = {{0, 2, 16},  {5, 1, 8},  {9, 1, 16}, {6, 2, 8},
                        {10, 2, 16}, {1, 1, 16}, {4, 2, 8}};
  for (const Case& c : cases) {
    auto kit = InitKit(-1, 32000, c.mode);
    EXPECT_EQ(host_.format.rate, 32000) << c.mode;
    EXPECT_EQ(host_.format.channels, c.channels) << c.mode;
    EXPECT_EQ(host_.format.bits, c.bits) << c.mode;
  }
}

TEST_F(KitTest, DefaultsDetectAndPlayStereo16At44100) {
  auto kit = MakeKit();
  dir_.Write("MIDAS.CFG", CfgBytes(4, 8000, 5));
  ASSERT_EQ(kit->LoadConfig("MIDAS.CFG"), 0);
  ASSERT_EQ(kit->SetDefaults(), 0);  // replaces what was read
  ASSERT_EQ(kit->Init(), 0);
  EXPECT_EQ(host_.opens, 1);
  EXPECT_EQ(host_.format.rate, 44100);
  EXPECT_EQ(host_.format.channels, 2);
  EXPECT_EQ(host_.format.bits, 16);
}

TEST_F(KitTest, CallsOutOfOrderAreRefused) {
  ModuleHandle h = 0;
  {
    auto kit = MakeKit();  // closed
    EXPECT_EQ(kit->LoadModule("m1.dat", &h), 22);
    EXPECT_EQ(kit->PlayModule(1), 22);
    EXPECT_EQ(kit->StopModule(1), 22);
    EXPECT_EQ(kit->FreeModule(1), 22);
    EXPECT_EQ(kit->Close(), 22);
  }
  {
    auto kit = InitKit(4, 44100, 0);  // initialised
    EXPECT_EQ(kit->Init(), 22);
    EXPECT_EQ(kit->SetDefaults(), 22);
    EXPECT_EQ(kit->LoadConfig("MIDAS.CFG"), 22);
    EXPECT_EQ(kit->PlayModule(1), 22);
    EXPECT_EQ(kit->StopModule(1), 22);
    EXPECT_EQ(kit->FreeModule(1), 22);
    ASSERT_EQ(kit->LoadModule("m1.dat", &h), 0);  // module loaded
    EXPECT_EQ(kit->LoadModule("m1.dat", &h), 22);
    EXPECT_EQ(kit->StopModule(h + 1), 22);
    EXPECT_EQ(kit->Close(), 22);
    EXPECT_EQ(kit->PlayModule(h + 1), 22);
    ASSERT_EQ(kit->PlayModule(h), 0);  // playing
    EXPECT_EQ(kit->PlayModule(h), 22);
    EXPECT_EQ(kit->FreeModule(h), 22);
    EXPECT_EQ(kit->Close(), 22);
    EXPECT_EQ(kit->StopModule(h + 1), 22);
    // The refusals changed nothing: the orderly end still works, and a
    // stopped module may be stopped again.
    EXPECT_EQ(kit->StopModule(h), 0);
    EXPECT_EQ(kit->StopModule(h), 0);
    EXPECT_EQ(kit->FreeModule(h), 0);
    EXPECT_EQ(kit->StopModule(h), 22);
    EXPECT_EQ(kit->Close(), 0);
    EXPECT_EQ(kit->Close(), 22);
  }
}

TEST_F(KitTest, CloseWhateverIsOpenFromEachState) {
  // How far each case gets before CloseWhateverIsOpen: 0 closed, 1
  // initialised, 2 module loaded, 3 playing.
  for (int reached = 0; reached <= 3; ++reached) {
    host_ = FakeHost{};
    auto kit = MakeKit();
    ModuleHandle h = 0;
    if (reached >= 1) {
      ASSERT_EQ(kit->Init(), 0);
    }
    if (reached >= 2) {
      ASSERT_EQ(kit->LoadModule("m1.dat", &h), 0);
    }
    if (reached >= 3) {
      ASSERT_EQ(kit->PlayModule(h), 0);
    }
    EXPECT_EQ(kit->CloseWhateverIsOpen(), 0) << reached;
    EXPECT_EQ(host_.closes, reached >= 1 ? 1 : 0) << reached;
    EXPECT_EQ(kit->CloseWhateverIsOpen(), 0) << reached;
    // Closed again: a new start works from the top.
    EXPECT_EQ(kit->Init(), 0) << reached;
    EXPECT_EQ(kit->LoadModule("m1.dat", &h), 0) << reached;
    EXPECT_EQ(kit->PlayModule(h), 0) << reached;
  }
}

TEST_F(KitTest, ModuleSignatures) {
  const std::pair<const char*, int> accepted[] = {
      {"M.K.", 4}, {"M!K!", 4},  {"FLT4", 4}, {"OCTA", 8}, {"6CHN", 6},
      {"8CHN", 8}, {"10CH", 10}, {"TDZ4", 4}, {"TDZ1", 1}, {"TDZ3", 3}};
  auto kit = InitKit(4, 44100, 0);
  for (const auto& [signature, channels] : accepted) {
    dir_.Write("tune.dat", MakeMod(signature, channels));
    ModuleHandle h = 0;
    EXPECT_EQ(kit->LoadModule("tune.dat", &h), 0) << signature;
    EXPECT_EQ(kit->FreeModule(h), 0) << signature;
  }

  std::vector<uint8_t> short_file = MakeMod("M.K.", 4);
  short_file.resize(1083);
  std::vector<uint8_t> no_pattern = MakeMod("M.K.", 4);
  no_pattern.resize(1084);  // the pattern the song plays is not there
  std::vector<uint8_t> bad_position = MakeMod("M.K.", 4);
  bad_position[952] = 5;  // position 0 plays a pattern that is not there
  const std::pair<const char*, std::vector<uint8_t>> refused[] = {
      {"garbage signature", MakeMod("XYZW", 4)},
      {"lower-case m.k.", MakeMod("m.k.", 4)},
      {"shorter than 1084 bytes", short_file},
      {"good signature, no pattern data", no_pattern},
      {"good signature, missing pattern", bad_position},
      {"text file", std::vector<uint8_t>(2000, 'a')},
  };
  for (const auto& [what, bytes] : refused) {
    dir_.Write("tune.dat", bytes);
    ModuleHandle h = 0;
    const int code = kit->LoadModule("tune.dat", &h);
    EXPECT_EQ(code, 15) << what;
    if (code == 0) kit->FreeModule(h);
  }
}

// The kit's libxmp is built with the loaders it plays and the XM loader it
// must recognise to refuse, and no other: the full library runs every
// format's check on every module, and some of those checks write out of
// bounds on hostile bytes.
TEST(KitLibraryTest, LibxmpHoldsOnlyTheKitsLoaders) {
  std::vector<std::string> loaders;
  for (const char* const* name = xmp_get_format_list(); *name; ++name) loaders.emplace_back(*name);
  EXPECT_EQ(loaders, (std::vector<std::string>{"Fast Tracker II", "Amiga Protracker/Compatible",
                                               "Startrekker"}));
}

TEST_F(KitTest, ModuleThatLibxmpTakesButTheTableDoesNotIsRefused) {
  // "N.T." (NoiseTracker) plays in libxmp; the kit's loader does not know it.
  const auto module = MakeMod("N.T.", 4);
  xmp_test_info info;
  ASSERT_EQ(xmp_test_module_from_memory(module.data(), static_cast<long>(module.size()), &info), 0);
  dir_.Write("tune.dat", module);
  auto kit = InitKit(4, 44100, 0);
  ModuleHandle h = 0;
  EXPECT_EQ(kit->LoadModule("tune.dat", &h), 15);
}

TEST_F(KitTest, ModuleOfAnotherFormatWithAProTrackerMarkIsRefused) {
  const std::vector<uint8_t> xm = testing::TestDataFile("xm-with-mk-signature.xm");
  ASSERT_GT(xm.size(), 1084u);
  ASSERT_EQ(std::memcmp(xm.data() + 1080, "M.K.", 4), 0);
  // libxmp itself would load the file, as an XM.
  xmp_context ctx = xmp_create_context();
  EXPECT_EQ(xmp_load_module_from_memory(ctx, xm.data(), static_cast<long>(xm.size())), 0);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  dir_.Write("tune.dat", xm);
  auto kit = InitKit(4, 44100, 0);
  ModuleHandle h = 0;
  EXPECT_EQ(kit->LoadModule("tune.dat", &h), 15);
}

// A FIFO would block the open for good and a device would read without
// end: neither is a file to the kit, nor is a folder.
TEST_F(KitTest, NoFifoFolderOrDeviceIsAFile) {
  ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir_.File("device"));
  std::filesystem::create_directory(dir_.File("folder"));
  foliant::testing::Watchdog dog({dir_.File("fifo")});
  auto kit = InitKit(4, 44100, 0);
  for (const char* name : {"fifo", "device", "folder"}) {
    int exists = -1;
    EXPECT_EQ(kit->FileExists(name, &exists), 0) << name;
    EXPECT_EQ(exists, 0) << name;
    ModuleHandle h = 0;
    EXPECT_EQ(kit->LoadModule(name, &h), 13) << name;
    auto closed = MakeKit();
    EXPECT_EQ(closed->LoadConfig(name), 13) << name;
    KitConfig config;
    std::string error;
    EXPECT_FALSE(ReadMidasCfgFile(dir_.File(name), &config, &error)) << name;
    EXPECT_EQ(error.find(dir_.File(name) + ": is a "), 0u) << error;
  }
}

TEST_F(KitTest, MissingModule) {
  auto kit = InitKit(4, 44100, 0);
  ModuleHandle h = 0;
  EXPECT_EQ(kit->LoadModule("m9.dat", &h), 23);
  EXPECT_EQ(kit->LoadModule("M1.DAT", &h), 0);  // names are not case-sensitive
}

// True when some byte of [from, to) of an unsigned 8-bit stream departs
// from the mid level 80h by more than `tolerance`.
bool Sounds8(const std::vector<uint8_t>& b, size_t from, size_t to, int tolerance) {
  for (size_t i = from; i < to && i < b.size(); ++i) {
    if (std::abs(b[i] - 0x80) > tolerance) return true;
  }
  return false;
}

int16_t Sample16(const std::vector<uint8_t>& b, size_t index) {
  return static_cast<int16_t>(b[2 * index] | (b[2 * index + 1] << 8));
}

// The loudest sample of frames [from, to) of a signed 16-bit stereo stream.
int Peak16(const std::vector<uint8_t>& b, size_t from, size_t to) {
  int peak = 0;
  for (size_t f = from; f < to && 4 * f + 3 < b.size(); ++f) {
    peak = std::max({peak, std::abs(Sample16(b, 2 * f)), std::abs(Sample16(b, 2 * f + 1))});
  }
  return peak;
}

TEST_F(KitTest, PlaysMono8BitUnsigned) {
  constexpr int kRate = 11025;
  auto kit = InitKit(3, kRate, 5);
  ASSERT_EQ(host_.opens, 1);
  const auto quiet = Render(512);
  EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](uint8_t b) { return b == 0x80; }));
  ModuleHandle h = 0;
  ASSERT_EQ(kit->LoadModule("m1.dat", &h), 0);
  ASSERT_EQ(kit->PlayModule(h), 0);
  const auto sound = Render(kRate);  // one second, one byte a frame
  // The note sounds for 0.24 s, then the song is silent until 0.48 s; with
  // more than one byte a frame the note would reach past 0.3 s.
  EXPECT_TRUE(Sounds8(sound, kRate * 0.02, kRate * 0.2, 8));
  EXPECT_FALSE(Sounds8(sound, kRate * 0.3, kRate * 0.45, 2));
  EXPECT_TRUE(Sounds8(sound, kRate * 0.5, kRate * 0.7, 8));  // the song again
  ASSERT_EQ(kit->StopModule(h), 0);
  // The stop's faded tail of 10 ms, then silence.
  const auto stopped = Render(512);
  EXPECT_TRUE(std::all_of(stopped.begin() + kRate / 100, stopped.end(),
                          [](uint8_t b) { return b == 0x80; }));
}

// The largest step from one sample to the next on either side of frames
// [from, to) of a signed 16-bit stereo stream.
int MaxStep16(const std::vector<uint8_t>& b, size_t from, size_t to) {
  int step = 0;
  for (size_t f = from + 1; f < to; ++f)
    for (size_t c = 0; c < 2; ++c)
      step = std::max(step, std::abs(Sample16(b, 2 * f + c) - Sample16(b, 2 * (f - 1) + c)));
  return step;
}

TEST_F(KitTest, StopFadesTheMusicOutOverATail) {
  constexpr int kRate = 44100, kTail = kRate / 100;
  dir_.Write("m1.dat", testing::MakeToneMod(60));
  auto kit = InitKit(3, kRate, 10);
  ModuleHandle h = 0;
  ASSERT_EQ(kit->LoadModule("m1.dat", &h), 0);
  ASSERT_EQ(kit->PlayModule(h), 0);
  std::vector<uint8_t> out = Render(kRate / 10 * 4);
  const int music = Peak16(out, 0, kRate / 10);
  const int music_step = MaxStep16(out, 0, kRate / 10);
  ASSERT_GT(music, 4000);
  EXPECT_EQ(static_cast<AudioSource*>(host_.source)->TailFrames(), 0u);
  ASSERT_EQ(kit->StopModule(h), 0);
  EXPECT_EQ(host_.source->TailFrames(), size_t{kTail});
  const size_t stop = kRate / 10;
  for (size_t part : {100, kTail - 100, 300}) {  // the host pulls in any pieces
    const auto more = Render(part * 4);
    out.insert(out.end(), more.begin(), more.end());
  }
  EXPECT_EQ(host_.source->TailFrames(), 0u);
  // The tail goes on from the music at its level and fades to nothing.
  EXPECT_GT(Peak16(out, stop, stop + 20), music / 2);
  EXPECT_LT(Peak16(out, stop + kTail - 20, stop + kTail), music / 20);
  EXPECT_EQ(Peak16(out, stop + kTail, stop + kTail + 300), 0);
  EXPECT_LE(MaxStep16(out, stop - 1, stop + kTail + 300), music_step);
  // A new play forgets the tail, and the kit closes with nothing left.
  ASSERT_EQ(kit->PlayModule(h), 0);
  ASSERT_EQ(kit->StopModule(h), 0);
  ASSERT_EQ(kit->FreeModule(h), 0);
  ASSERT_EQ(kit->Close(), 0);
  EXPECT_EQ(host_.closes, 1);
}

// Mixed by libxmp alone as the kit mixes it: 16-bit stereo at 44,100 Hz.
std::vector<int16_t> LibxmpMix(const std::vector<uint8_t>& module, size_t frames) {
  xmp_context ctx = xmp_create_context();
  std::vector<int16_t> out(frames * 2);
  EXPECT_EQ(xmp_load_module_from_memory(ctx, module.data(), static_cast<long>(module.size())), 0);
  EXPECT_EQ(xmp_start_player(ctx, 44100, 0), 0);
  xmp_play_buffer(ctx, out.data(), static_cast<int>(out.size() * 2), 0);
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return out;
}

TEST_F(KitTest, LimiterBendsOnlyThePeaksAboveItsThreshold) {
  constexpr size_t kFrames = 44100 / 5;
  for (int peak : {40, 127}) {  // below the threshold; four channels at full scale
    const std::vector<uint8_t> module = testing::MakeToneMod(peak);
    dir_.Write("m1.dat", module);
    auto kit = InitKit(3, 44100, 10);
    ModuleHandle h = 0;
    ASSERT_EQ(kit->LoadModule("m1.dat", &h), 0);
    ASSERT_EQ(kit->PlayModule(h), 0);
    // In pieces of odd sizes, as a device pulls.
    std::vector<uint8_t> out;
    while (out.size() < kFrames * 4) {
      const auto part = Render(std::min<size_t>(1234 * 4, kFrames * 4 - out.size()));
      out.insert(out.end(), part.begin(), part.end());
    }
    const std::vector<int16_t> plain = LibxmpMix(module, kFrames);
    int clipped = 0, bent = 0, changed_below = 0, kit_peak = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
      const int v = Sample16(out, i);
      kit_peak = std::max(kit_peak, std::abs(v));
      clipped += plain[i] == INT16_MAX || plain[i] == INT16_MIN;
      if (std::abs(plain[i]) < 28672) {
        changed_below += v != plain[i];
      } else {
        bent += v != plain[i];
      }
      EXPECT_LT(v, INT16_MAX) << "sample " << i;
      EXPECT_GT(v, INT16_MIN) << "sample " << i;
      if (v >= INT16_MAX || v <= INT16_MIN) break;
    }
    EXPECT_EQ(changed_below, 0) << "peak " << peak;
    if (peak == 127) {
      EXPECT_GT(clipped, 100);  // libxmp alone cuts the peaks off
      EXPECT_GT(bent, 0);
      // Bent from the peaks' real height (twice the ceiling here), not from
      // the cut samples, which would give at most 30,719.
      EXPECT_GT(kit_peak, 32000);
    } else {
      EXPECT_EQ(clipped, 0);
      EXPECT_EQ(bent, 0);  // the whole mix is as libxmp makes it
    }
  }
}

TEST_F(KitTest, PlaysStereo16BitSigned) {
  constexpr int kRate = 11025;
  auto kit = InitKit(0, kRate, 10);
  ASSERT_EQ(host_.opens, 1);
  const auto quiet = Render(512);
  EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](uint8_t b) { return b == 0; }));
  ModuleHandle h = 0;
  ASSERT_EQ(kit->LoadModule("m1.dat", &h), 0);
  ASSERT_EQ(kit->PlayModule(h), 0);
  const auto sound = Render(kRate * 4);  // one second, four bytes a frame
  EXPECT_GT(Peak16(sound, kRate * 0.02, kRate * 0.2), 1000);
  EXPECT_LT(Peak16(sound, kRate * 0.3, kRate * 0.45), 64);
  // Channel 1 of a MOD sits on the left: the two sides differ.
  bool sides_differ = false;
  for (size_t f = kRate * 0.02; f < kRate * 0.2; ++f) {
    sides_differ = sides_differ || Sample16(sound, 2 * f) != Sample16(sound, 2 * f + 1);
  }
  EXPECT_TRUE(sides_differ);
}

TEST_F(KitTest, SongStartsAgainAtItsEnd) {
  constexpr int kRate = 11025;
  auto kit = InitKit(-1, kRate, 10);
  ModuleHandle h = 0;
  ASSERT_EQ(kit->LoadModule("m1.dat", &h), 0);
  ASSERT_EQ(kit->PlayModule(h), 0);
  // Twenty lengths of the song, in buffers of an odd size; every stretch
  // of one song length holds half a song of sound.
  std::vector<uint8_t> all;
  const size_t song_frames = static_cast<size_t>(kRate * testing::kSongSeconds);
  while (all.size() < 20 * song_frames * 4) {
    const auto part = Render(1002);
    all.insert(all.end(), part.begin(), part.end());
  }
  for (int k = 0; k < 20; ++k) {
    EXPECT_GT(Peak16(all, k * song_frames, (k + 1) * song_frames), 1000) << "song length " << k;
  }
}

TEST_F(KitTest, PlayAfterStopStartsFromTheTop) {
  constexpr int kRate = 11025;
  auto kit = InitKit(2, kRate, 10);
  ModuleHandle h = 0;
  ASSERT_EQ(kit->LoadModule("m1.dat", &h), 0);
  ASSERT_EQ(kit->PlayModule(h), 0);
  Render(static_cast<size_t>(kRate * 0.3) * 4);  // into the silent half
  ASSERT_EQ(kit->StopModule(h), 0);
  ASSERT_EQ(kit->PlayModule(h), 0);
  EXPECT_GT(Peak16(Render(kRate * 0.1 * 4), 0, kRate * 0.1), 1000);
}

TEST_F(KitTest, NoSoundOpensNoDeviceAndRunsAsUsual) {
  auto kit = InitKit(4, 44100, 0);
  ModuleHandle h = 0;
  EXPECT_EQ(kit->LoadModule("m1.dat", &h), 0);
  EXPECT_EQ(kit->PlayModule(h), 0);
  EXPECT_EQ(kit->StopModule(h), 0);
  EXPECT_EQ(kit->FreeModule(h), 0);
  EXPECT_EQ(kit->Close(), 0);
  EXPECT_EQ(host_.opens, 0);
  EXPECT_EQ(host_.closes, 0);
  // An invalid module is still refused without sound.
  ASSERT_EQ(kit->Init(), 0);
  dir_.Write("bad.dat", MakeMod("XYZW", 4));
  EXPECT_EQ(kit->LoadModule("bad.dat", &h), 15);
}

TEST_F(KitTest, DetectionWithoutAudioFallsBackToNoSound) {
  host_.has_audio = false;
  auto kit = InitKit(-1, 44100, 0);
  ModuleHandle h = 0;
  EXPECT_EQ(kit->LoadModule("m1.dat", &h), 0);
  EXPECT_EQ(kit->PlayModule(h), 0);
  EXPECT_EQ(kit->CloseWhateverIsOpen(), 0);
  EXPECT_EQ(host_.opens, 0);
}

TEST_F(KitTest, CardWithoutAudioIsAHardwareFailure) {
  host_.has_audio = false;
  for (int device = 0; device <= 3; ++device) {
    dir_.Write("MIDAS.CFG", CfgBytes(device, 44100, 0));
    auto kit = MakeKit();
    ASSERT_EQ(kit->LoadConfig("MIDAS.CFG"), 0);
    EXPECT_EQ(kit->Init(), 21) << device;
    ModuleHandle h = 0;
    EXPECT_EQ(kit->LoadModule("m1.dat", &h), 22) << device;  // still closed
    EXPECT_EQ(kit->CloseWhateverIsOpen(), 0) << device;
  }
}

TEST_F(KitTest, KitWithoutHost) {
  auto kit = MakeXmpSoundKit(KitEnvironment{nullptr, nullptr, dir_.path()});
  EXPECT_EQ(kit->Init(), 0);  // detection: No Sound
  EXPECT_EQ(kit->Close(), 0);
  dir_.Write("MIDAS.CFG", CfgBytes(3, 44100, 0));
  ASSERT_EQ(kit->LoadConfig("MIDAS.CFG"), 0);
  EXPECT_EQ(kit->Init(), 21);
}

TEST_F(KitTest, TraceNamesEveryCall) {
  dir_.Write("MIDAS.CFG", CfgBytes(4, 44100, 0));
  auto kit = MakeKit();
  int exists = 0;
  ModuleHandle h = 0;
  kit->FileExists("MIDAS.CFG", &exists);
  kit->SetDefaults();
  kit->LoadConfig("MIDAS.CFG");
  kit->Init();
  kit->LoadModule("m1.dat", &h);
  kit->PlayModule(h);
  kit->StopModule(h);
  kit->FreeModule(h);
  kit->Close();
  kit->Close();
  kit->Init();
  kit->LoadModule("nothing.dat", &h);
  kit->CloseWhateverIsOpen();
  const std::pair<const char*, int> expected[] = {
      {"FileExists MIDAS.CFG", 0},
      {"SetDefaults", 0},
      {"LoadConfig MIDAS.CFG", 0},
      {"Init", 0},
      {"LoadModule m1.dat", 0},
      {"PlayModule", 0},
      {"StopModule", 0},
      {"FreeModule", 0},
      {"Close", 0},
      {"Close", 22},
      {"Init", 0},
      {"LoadModule nothing.dat", 23},
      {"CloseWhateverIsOpen", 0},
  };
  const auto& events = trace_.events();
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, "kit") << i;
    EXPECT_EQ(events[i].text, expected[i].first) << i;
    EXPECT_EQ(events[i].args, std::vector<int64_t>{expected[i].second}) << i;
  }

  trace_.Clear();
  trace_.Enable(false);
  kit->Init();
  EXPECT_TRUE(trace_.events().empty());
}

TEST_F(KitTest, RenderOnAnotherThreadWhileTheProgramChangesTunes) {
  auto kit = InitKit(3, 22050, 10);
  AudioSource* source = host_.source;
  ASSERT_NE(source, nullptr);
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<uint8_t> buf(4096);
    while (!done.load()) source->Render(buf.data(), buf.size());
  });
  for (int i = 0; i < 30; ++i) {
    ModuleHandle h = 0;
    ASSERT_EQ(kit->LoadModule("m1.dat", &h), 0);
    ASSERT_EQ(kit->PlayModule(h), 0);
    std::this_thread::yield();
    ASSERT_EQ(kit->StopModule(h), 0);
    ASSERT_EQ(kit->FreeModule(h), 0);
  }
  done.store(true);
  audio.join();
}

}  // namespace
}  // namespace foliant::platform
