/*
 * Checks the headless host by running polling programs and the demo on a virtual PC with a
 * simulated clock, then comparing input, audio, screenshots and trace with exact times and bytes.
 * Script text becomes steps, a session gives them to a host and its PC, and a watcher polls until
 * HostClosed ends the run. The program's polling moves the clock: a press or a release takes 1,000
 * microseconds, a wait its own length. Audio tests must finish the host before reading the WAV
 * back. The later tests go through RunFrontend with files in a temporary directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/app/run.h"
#include "frontend/common/png_file.h"
#include "frontend/demo/demo_program.h"
#include "frontend/headless/headless_host.h"
#include "platform/virtual_pc.h"

namespace foliant::frontend {
namespace {

namespace fs = std::filesystem;
using platform::VirtualPc;

// One observation: a time in microseconds and a port byte, keystroke or packed mouse status. The
// defaulted equality lets EXPECT_EQ compare whole vectors.
struct Seen {
  uint64_t at;
  uint32_t what;
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Seen. std::hex is sticky, hence the std::dec that lets the next time print in
// decimal.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.at << ", 0x" << std::hex << s.what << std::dec << "}";
}

// A program that polls like the reader and writes down, with the time,
// every new port 60h value, every keystroke and every new mouse status.
struct Watcher {
  // A keystroke has the make code in its high byte and the character in its low byte: 0x1E61 is
  // make code 0x1E with 'a' (0x61).
  std::vector<Seen> port, keys, mouse;
  // Called before the polling loop and outside its try block, so a HostClosed thrown in here
  // escapes from Run. The script must therefore last longer than this function.
  std::function<void(VirtualPc&)> at_start;

  void Run(VirtualPc& pc) {
    if (at_start) at_start(pc);
    // Neither start value can be a real reading: a port byte is 0 to 255, and the low ten bits of
    // ~0u would mean row 1,023. The first pass thus records the state at time 0.
    int last_port = -1;
    uint32_t last_mouse = ~0u;
    try {
      for (;;) {
        const uint8_t v = pc.In(platform::kKeyboardDataPort);
        if (v != last_port) port.push_back({pc.host().NowMicros(), v});
        last_port = v;
        while (pc.KeyAvailable()) keys.push_back({pc.host().NowMicros(), pc.ReadKey()});
        const platform::MouseStatus m = pc.Status();
        const uint32_t packed = uint32_t{m.buttons} << 20 | uint32_t{m.x} << 10 | m.y;
        if (packed != last_mouse) mouse.push_back({pc.host().NowMicros(), packed});
        last_mouse = packed;
      }
    } catch (const platform::HostClosed&) {
    }
  }
};

// Packs a status the way Watcher::Run does, so the two must change together. Ten bits hold up to
// 1,023, enough for x up to 639 and y up to 479, with the buttons above them.
uint32_t MouseAt(uint16_t buttons, uint16_t x, uint16_t y) {
  return uint32_t{buttons} << 20 | uint32_t{x} << 10 | y;
}

std::vector<Step> Steps(std::string_view script) {
  std::vector<Step> steps;
  const auto error = ParseScript(script, &steps);
  // The message is streamed only when the check fails, so the empty optional of a good script is
  // not dereferenced. The failure is not fatal: the steps are returned anyway.
  EXPECT_FALSE(error) << error->message;
  return steps;
}

// Members are built in declaration order: the host takes `shown` and the PC takes the host, so
// moving a declaration would hand out an object that is not built yet.
struct Session {
  explicit Session(std::string_view script, std::string audio_out = "")
      : host(Settings(script, std::move(audio_out)), shown), pc(host, platform::PcConfig{}) {}
  static HeadlessSettings Settings(std::string_view script, std::string audio_out) {
    HeadlessSettings s;
    s.steps = Steps(script);
    s.audio_out = std::move(audio_out);
    s.echo_console = false;
    return s;
  }
  ShownTextRecord shown;  // no reader: nothing is shown
  HeadlessHost host;
  VirtualPc pc;
};

// The release code is the make code with the top bit set: 0x1E becomes 0x9E. The release of "a"
// falls at 2,000; the wait adds 250,000 and the next step 1,000, so "b" goes down at 253,000.
TEST(HeadlessTest, KeyIsPressedSeenThenReleasedOneMillisecondAStep) {
  Session s("key a\nwait 250\nkey b");
  Watcher w;
  w.Run(s.pc);
  const std::vector<Seen> port = {
      {0, 0x00}, {1000, 0x1E}, {2000, 0x9E}, {253000, 0x30}, {254000, 0xB0}};
  EXPECT_EQ(w.port, port);
  const std::vector<Seen> keys = {{1000, 0x1E61}, {253000, 0x3062}};
  EXPECT_EQ(w.keys, keys);
  EXPECT_TRUE(s.host.script_finished());
  EXPECT_TRUE(s.pc.close_requested());  // the end of the script closes
}

// Four keystrokes are expected from the whole script, so Shift, Ctrl and Caps Lock add none
// themselves. Caps Lock still acts after its key is released, while Shift has to be held.
TEST(HeadlessTest, ModifierKeysShapeTheCharacters) {
  Session s("press lshift\nkey a\nrelease lshift\nkey a\nkey capslock\nkey b\npress lctrl\nkey c");
  Watcher w;
  w.Run(s.pc);
  ASSERT_EQ(w.keys.size(), 4u);
  EXPECT_EQ(w.keys[0].what, 0x1E41u);  // A
  EXPECT_EQ(w.keys[1].what, 0x1E61u);  // a
  EXPECT_EQ(w.keys[2].what, 0x3042u);  // B with Caps Lock on
  EXPECT_EQ(w.keys[3].what, 0x2E03u);  // Ctrl+C
}

// The first repeat comes 499 ms after the keystroke (1,000 to 500,000), the others 100 ms apart.
// The key goes up at 1,002,000, so 1,000,000 is the last repeat.
TEST(HeadlessTest, HeldKeyRepeatsAtTheTypematicRateDuringWaits) {
  Session s("press right\nwait 1000\nrelease right\nwait 1000");
  Watcher w;
  w.Run(s.pc);
  std::vector<Seen> keys = {{1000, 0x4D00}};
  for (uint64_t t = 500000; t <= 1000000; t += 100000) keys.push_back({t, 0x4D00});
  EXPECT_EQ(w.keys, keys);
  // Port 60h shows the make code throughout, then the break code.
  ASSERT_FALSE(w.port.empty());
  EXPECT_EQ(w.port.back(), (Seen{1002000, 0xCD}));

  // Another key pressed meanwhile takes over the repeats; its release ends
  // them.
  Session t("press right\nwait 550\npress left\nwait 550\nkey a\nwait 1000");
  // Left goes down at 1,000 + 550,000 + 1,000 = 552,000 and starts a delay of its own: its first
  // repeat is at 552,000 + 499,000 = 1,051,000. The "a" at 1,103,000 comes before the next one,
  // due at 1,151,000.
  Watcher v;
  v.Run(t.pc);
  const std::vector<Seen> keys2 = {
      {1000, 0x4D00}, {500000, 0x4D00}, {552000, 0x4B00}, {1051000, 0x4B00}, {1103000, 0x1E61}};
  EXPECT_EQ(v.keys, keys2);
}

// The click takes three steps, so the program can see the pointer arrive before the button goes
// down. Bit 0 is the left button and bit 1 the right; the pointer starts at the centre, 320, 240.
TEST(HeadlessTest, ClickMovesFirstThenPressesAndReleasesOnceSeen) {
  Session s("click left 100 50\ndown right\nmouse 639 0\nup right");
  Watcher w;
  w.Run(s.pc);
  const std::vector<Seen> mouse = {
      {0, MouseAt(0, 320, 240)},   {1000, MouseAt(0, 100, 50)}, {2000, MouseAt(1, 100, 50)},
      {3000, MouseAt(0, 100, 50)}, {4000, MouseAt(2, 100, 50)}, {5000, MouseAt(2, 639, 0)},
      {6000, MouseAt(0, 639, 0)},
  };
  EXPECT_EQ(w.mouse, mouse);
}

TEST(HeadlessTest, ClockWaitsAdvanceToTheRetraceWithoutTakingSteps) {
  Session s("shot never-needed");
  std::vector<uint64_t> times;
  // 99 cannot pass for the expected 0, so a HostClosed thrown before the assignment below makes
  // the test fail.
  size_t steps_during_clock = 99;
  try {
    for (int i = 0; i < 10; ++i) {
      // Leaves a retrace already under way before waiting for the next one to begin; without this
      // loop one retrace could be counted several times.
      while (s.pc.In(platform::kInputStatusPort) & platform::kRetraceBit) {
      }
      while (!(s.pc.In(platform::kInputStatusPort) & platform::kRetraceBit)) {
      }
      times.push_back(s.host.NowMicros());
    }
    steps_during_clock = s.host.steps_applied();
    // Polling the keyboard port, unlike the retrace bit, lets the host apply the step; the script
    // is then over and HostClosed ends the loop.
    for (;;) s.pc.In(platform::kKeyboardDataPort);
  } catch (const platform::HostClosed&) {
  }
  ASSERT_EQ(times.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(times[i], (i + 1) * uint64_t{platform::kRetracePeriodUs});
  EXPECT_EQ(steps_during_clock, 0u);
  EXPECT_EQ(s.host.steps_applied(), 1u);
}

// Counts what the device pulls; plays a ramp so that the WAV can be checked.
class CountingSource final : public platform::AudioSource {
 public:
  // The ramp carries on from total_ across calls and wraps at 256, so the bytes do not depend on
  // the sizes in which the host pulls them.
  void Render(uint8_t* out, size_t bytes) override {
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(total_ + i);
    total_ += bytes;
  }
  size_t total_ = 0;
};

// A file that cannot be opened gives an empty string, not an error, so callers check the size or
// the content.
std::string ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Reads a little-endian value; `at + 3` must lie inside the string. The uint8_t casts keep bytes
// from 0x80 up from being sign-extended into the higher ones.
uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// The process id keeps test processes running at the same time apart, and remove_all clears what
// an earlier process with the same id left. The caller deletes the directory at the end.
fs::path TempDir(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("foliant-frontend-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(HeadlessTest, AudioDeviceIsPulledForExactlyTheElapsedFrames) {
  const fs::path dir = TempDir("audio");
  CountingSource source;
  {
    Session s("key a\nwait 1000\nwait 500", (dir / "out.wav").string());
    Watcher w;
    // The device opens when the key comes: the WAV has silence before.
    w.at_start = [&](VirtualPc& pc) {
      while (!pc.KeyAvailable()) {
      }
      EXPECT_TRUE(pc.host().OpenAudio({44100, 2, 16}, &source));
    };
    w.Run(s.pc);
    // At 44,100 Hz, 1,502 ms are 66,238 whole frames and the first millisecond is 44, which the
    // source is not asked for. A frame is 4 bytes: two channels of 16 bits.
    ASSERT_TRUE(s.host.Finish());
    // Opened at 1 ms, the clock ends at 1,502 ms.
    EXPECT_EQ(source.total_, (66238u - 44u) * 4);
    EXPECT_EQ(s.host.audio_frames(), 66238u);
  }
  const std::string wav = ReadFile(dir / "out.wav");
  ASSERT_EQ(wav.size(), 44u + 66238u * 4);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(wav, 24), 44100u);
  EXPECT_EQ(Le32(wav, 40), 66238u * 4);
  // The first 44 is the size of the WAV header in bytes, the second the count of silent frames
  // before the device opened.
  EXPECT_EQ(wav.substr(44, 44 * 4), std::string(44 * 4, '\0'));
  EXPECT_EQ(uint8_t(wav[44 + 44 * 4 + 5]), 5);  // the source's bytes follow
  fs::remove_all(dir);
}

TEST(HeadlessTest, WithoutAWavTheAudioIsNotMadeButTheTimeLineMovesOn) {
  CountingSource source;
  Session s("key a\nwait 1000\nwait 500");
  Watcher w;
  w.at_start = [&](VirtualPc& pc) { EXPECT_TRUE(pc.host().OpenAudio({44100, 2, 16}, &source)); };
  w.Run(s.pc);
  ASSERT_TRUE(s.host.Finish());
  // Nothing is rendered without an output file, yet the frame count below still follows the clock.
  EXPECT_EQ(source.total_, 0u);
  EXPECT_EQ(s.host.audio_frames(), 66238u);  // as with a WAV (above)
}

TEST(HeadlessTest, AudioInEightBitMonoAndAFormatChangeKeepTheTimeLine) {
  const fs::path dir = TempDir("audio8");
  CountingSource first, second;
  {
    Session s("wait 1000\nkey a\nwait 1000", (dir / "out.wav").string());
    Watcher w;
    w.at_start = [&](VirtualPc& pc) {
      EXPECT_TRUE(pc.host().OpenAudio({22050, 1, 8}, &first));
      while (!pc.KeyAvailable()) {
      }
      // A second open in another format: converted into the WAV's.
      EXPECT_TRUE(pc.host().OpenAudio({44100, 2, 16}, &second));
    };
    w.Run(s.pc);
    ASSERT_TRUE(s.host.Finish());
    EXPECT_EQ(first.total_, 22072u);  // 0 to 1,001 ms
  }
  const std::string wav = ReadFile(dir / "out.wav");
  // The file keeps the format of the first open, 22,050 Hz mono in 8 bits, although the second
  // device asked for 44,100 Hz stereo in 16.
  EXPECT_EQ(Le32(wav, 24), 22050u);
  EXPECT_EQ(uint8_t(wav[22]), 1);    // channels
  EXPECT_EQ(uint8_t(wav[34]), 8);    // bits
  EXPECT_EQ(Le32(wav, 40), 44144u);  // 2,002 ms at 22,050 Hz
  fs::remove_all(dir);
}

// A constant level while it plays; once stopped, a tail of `tail` frames
// at another level, then silence.
class LevelSource final : public platform::AudioSource {
 public:
  LevelSource(int16_t level, int16_t tail_level, size_t tail)
      : level_(level), tail_level_(tail_level), tail_(tail) {}
  // Writes 16-bit stereo frames, the same value in both channels: even `i` takes the low byte and
  // odd `i` the high one. The tail count drops by one per frame, across calls.
  void Render(uint8_t* out, size_t bytes) override {
    for (size_t f = 0; f < bytes / 4; ++f) {
      int16_t v = 0;
      if (playing_) {
        v = level_;
      } else if (tail_ > 0) {
        v = tail_level_;
        --tail_;
      }
      for (int i = 0; i < 4; ++i) out[4 * f + i] = static_cast<uint8_t>(v >> (i % 2 * 8));
    }
  }
  // Reports no tail while playing, so playing_ must be cleared before the device is closed.
  size_t TailFrames() override { return playing_ ? 0 : tail_; }
  bool playing_ = true;

 private:
  int16_t level_, tail_level_;
  size_t tail_;
};

// Skips the 44-byte header and takes the first two bytes of each 4-byte frame; an incomplete frame
// at the end is dropped.
std::vector<int16_t> LeftSamples(const std::string& wav) {
  std::vector<int16_t> left;
  for (size_t at = 44; at + 3 < wav.size(); at += 4)
    left.push_back(static_cast<int16_t>(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8));
  return left;
}

TEST(HeadlessTest, StoppedSourcesTailFollowsItsCloseInTheTimeLine) {
  constexpr size_t kTail = 441;
  // The device closes at the second key; then nothing, or another device
  // at once, whose sound the tail is mixed into.
  for (bool reopen : {false, true}) {
    const fs::path dir = TempDir("tail");
    // Declared outside the session's block so that the sources outlive the host that is given
    // their addresses.
    LevelSource music(2000, 1000, kTail), next(50, 0, 0);
    uint64_t closed_at = 0;
    {
      Session s("key a\nwait 100\nkey b\nwait 100", (dir / "out.wav").string());
      Watcher w;
      w.at_start = [&](VirtualPc& pc) {
        while (!pc.KeyAvailable()) {
        }
        // Takes the first key out of the queue; otherwise the next KeyAvailable loop would end at
        // once instead of waiting for the second key.
        pc.ReadKey();
        EXPECT_TRUE(pc.host().OpenAudio({44100, 2, 16}, &music));
        while (!pc.KeyAvailable()) {
        }
        music.playing_ = false;
        pc.host().CloseAudio();
        // Read before the reopening, this is the index of the first frame after the close. The
        // music ends at closed_at - 1 and the tail fills the next 441 frames, at 1,000 alone or
        // 1,050 over the new device.
        closed_at = s.host.audio_frames();
        if (reopen) {
          EXPECT_TRUE(pc.host().OpenAudio({44100, 2, 16}, &next));
        }
      };
      w.Run(s.pc);
      ASSERT_TRUE(s.host.Finish());
    }
    const std::vector<int16_t> left = LeftSamples(ReadFile(dir / "out.wav"));
    ASSERT_GT(left.size(), closed_at + kTail + 100) << reopen;
    const int16_t after = reopen ? 50 : 0;
    EXPECT_EQ(left[closed_at - 1], 2000) << reopen;
    EXPECT_EQ(left[closed_at], 1000 + after) << reopen;
    EXPECT_EQ(left[closed_at + kTail - 1], 1000 + after) << reopen;
    EXPECT_EQ(left[closed_at + kTail], after) << reopen;
    EXPECT_EQ(left.back(), after) << reopen;
    EXPECT_EQ(music.TailFrames(), 0u);
    fs::remove_all(dir);
  }
}

std::string DemoScript() {
  return "shot text\n"
         "key space\n"
         "wait 200\n"
         "key space\n"
         "press right\n"
         "wait 700\n"
         "release right\n"
         "key down\n"
         "click left 100 50\n"
         "mouse 300 200\n"
         "wait 300\n"
         "shot end\n";
}

int RunDemoScript(const fs::path& dir, const std::string& script, bool audio_and_trace = true) {
  // The temporary stream is closed at the end of this statement, so the script is on disk before
  // RunFrontend reads it.
  std::ofstream(dir / "script.txt") << script;
  FrontendOptions o;
  o.headless = true;
  o.script = (dir / "script.txt").string();
  o.shots_dir = (dir / "shots").string();
  if (audio_and_trace) {
    o.audio_out = (dir / "audio.wav").string();
    o.trace = (dir / "trace.jsonl").string();
  }
  o.echo_console = false;
  return RunFrontend(o, platform::PcConfig{}, RunDemo, ShownTextRecord{}, nullptr, "demo");
}

TEST(HeadlessTest, SameScriptGivesIdenticalShotsAudioAndTrace) {
  const fs::path a = TempDir("run-a"), b = TempDir("run-b");
  ASSERT_EQ(RunDemoScript(a, DemoScript()), 0);
  ASSERT_EQ(RunDemoScript(b, DemoScript()), 0);
  for (const char* file : {"shots/text.png", "shots/end.png", "audio.wav", "trace.jsonl"}) {
    const std::string x = ReadFile(a / file), y = ReadFile(b / file);
    // Without this check, two missing files would compare as equal.
    EXPECT_FALSE(x.empty()) << file;
    EXPECT_TRUE(x == y) << file << " differs between two runs";
  }
  // And the run did what the script says: the box moved right by one press
  // and two repeats, then down; the beeps are in the audio.
  RgbImage end;
  std::string error;
  ASSERT_TRUE(ReadPng((a / "shots/end.png").string(), &end, &error)) << error;
  ASSERT_EQ(end.width, 640);
  const auto white = [&](int x, int y) {
    const uint8_t* p = &end.rgb[(y * 640 + x) * 3];
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  };
  // The box has gone 24 pixels right and 8 down from 308, 228, and adding 12 lands inside it. The
  // second probe, at x = 316, lies left of its new edge at 332.
  EXPECT_TRUE(white(308 + 24 + 12, 228 + 8 + 12));
  EXPECT_FALSE(white(308 + 12 - 4, 228 + 8 + 12));
  const std::string wav = ReadFile(a / "audio.wav");
  // 6,000 is 0x1770, stored low byte first.
  EXPECT_NE(wav.find("\x70\x17"), std::string::npos);  // +6000, the tone's level
  const std::string trace = ReadFile(a / "trace.jsonl");
  EXPECT_NE(trace.find("\"kind\":\"vbe_set_mode\""), std::string::npos);
  fs::remove_all(a);
  fs::remove_all(b);
}

TEST(HeadlessTest, MalformedScriptIsRefusedBeforeTheRun) {
  const fs::path dir = TempDir("bad");
  std::ofstream(dir / "script.txt") << "key a\nwait soon\n";
  FrontendOptions o;
  o.headless = true;
  o.script = (dir / "script.txt").string();
  o.shots_dir = dir.string();
  bool ran = false;
  // Must be paired with GetCapturedStderr below, which ends the capture and returns the text.
  testing::internal::CaptureStderr();
  const int code = RunFrontend(
      o, platform::PcConfig{}, [&](VirtualPc&) { ran = true; }, ShownTextRecord{}, nullptr, "x");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, exit_code::kDataErr);
  EXPECT_FALSE(ran);
  EXPECT_NE(err.find("line 2"), std::string::npos) << err;
  fs::remove_all(dir);
}

TEST(HeadlessTest, TheTraceIsWrittenAsTheRunGoes) {
  const fs::path dir = TempDir("trace");
  std::string script;
  for (int i = 0; i < 50; ++i) script += "wait 10\n";
  std::ofstream(dir / "script.txt") << script;
  FrontendOptions o;
  o.headless = true;
  o.script = (dir / "script.txt").string();
  o.trace = (dir / "t.jsonl").string();
  o.echo_console = false;
  size_t added = 0, most_kept = 0;
  // Loops without an exit: the exception from polling after the last step leaves through it, and
  // RunFrontend turns that into exit code 0.
  const auto program = [&](VirtualPc& pc) {
    for (;;) {
      pc.trace().Add("test", {static_cast<int64_t>(added++)});
      most_kept = std::max(most_kept, pc.trace().events().size());
      pc.In(platform::kKeyboardDataPort);  // polls: the PC idles now and then
    }
  };
  ASSERT_EQ(RunFrontend(o, platform::PcConfig{}, program, ShownTextRecord{}, nullptr, "x"), 0);
  // Every event is in the file, in order, though few were kept at once.
  std::istringstream lines(ReadFile(dir / "t.jsonl"));
  std::string line;
  size_t tests = 0;
  while (std::getline(lines, line)) {
    if (line.find("\"kind\":\"test\"") == std::string::npos) continue;
    // The running number has to match on each test line, so a lost, doubled or misplaced event
    // fails here.
    EXPECT_EQ(line, "{\"kind\":\"test\",\"args\":[" + std::to_string(tests) + "],\"text\":\"\"}");
    ++tests;
  }
  EXPECT_EQ(tests, added);
  EXPECT_GT(added, 400u);
  // Fewer than a tenth of the events may be in memory at one time, which fails if they pile up
  // until the end.
  EXPECT_LT(most_kept * 10, added);
  fs::remove_all(dir);
}

TEST(HeadlessTest, BreakKeyAndCloseEndTheDemoWithTheirCodes) {
  const fs::path dir = TempDir("ends");
  // Each call overwrites script.txt, so one directory serves the three runs.
  EXPECT_EQ(RunDemoScript(dir, "key space\nwait 500\nctrl-break\nwait 100\n", false), 255);
  EXPECT_EQ(RunDemoScript(dir, "key space\nwait 500\nclose\nkey esc\n", false), 0);
  EXPECT_EQ(RunDemoScript(dir, "", false), 0);  // no steps: closed at once
  fs::remove_all(dir);
}

}  // namespace
}  // namespace foliant::frontend
