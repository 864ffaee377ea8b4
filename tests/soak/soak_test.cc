// The soak: a long run of random input (keys of every kind, pointer moves,
// clicks of all three buttons on and off the buttons, held keys and held
// buttons; fixed seed) on the virtual PC, over the sample issue and over an
// issue of edge cases. After every step nothing has been written outside
// video memory, no DataFile is open, the heap holds no more than the two
// text-area blocks, and the screen outside the text area and the
// page-number area is the title picture, except under the cursor. When the
// program ends (Esc or the exit item) it starts again, until the steps are
// used up; every end leaves the host restored.
//
// FOLIANT_SOAK_STEPS sets the number of steps for each issue (default
// 3,000); docs/robustness.md has the long run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "frontend/common/pc_keys.h"
#include "input/button_bar.h"
#include "platform/sound_kit_xmp.h"
#include "reader/issue_fixture.h"
#include "reader_state.h"
#include "screen/text_drawing.h"

namespace foliant::testing {
namespace {

namespace fs = std::filesystem;
using platform::VirtualPc;

constexpr uint32_t kSeed = 19950417;
constexpr uint64_t kTwoBlocks = 2 * screen::kBackgroundBlockBytes;

long Steps() {
  const char* env = std::getenv("FOLIANT_SOAK_STEPS");
  if (env == nullptr || *env == 0) return 3000;
  return std::max(1L, std::strtol(env, nullptr, 10));
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The ranges [x1, x2] of a row that the check passes over.
struct Span {
  int x1, x2;
};

class Soak {
 public:
  // `folder` holds the DataFile `data_file`, MIDAS.CFG and the modules.
  Soak(std::string folder, std::string data_file, long steps)
      : folder_(std::move(folder)), data_file_(std::move(data_file)), steps_left_(steps) {
    const std::vector<uint8_t> bytes = ReadAll(data_file_);
    if (bytes.size() >= issue::kTitleOffset + issue::kTitleBytes)
      title_.assign(bytes.begin() + issue::kTitleOffset,
                    bytes.begin() + issue::kTitleOffset + issue::kTitleBytes);
    for (const frontend::PcKey& k : frontend::PcKeys()) keys_.push_back(&k);
  }

  void RunAll() {
    ASSERT_EQ(title_.size(), issue::kTitleBytes) << data_file_ << " is too short";
    while (steps_left_ > 0 && !::testing::Test::HasFatalFailure() && failures_ < 10) RunOnce();
    EXPECT_GT(pages_drawn_, 0u) << "the soak never reached an article";
    EXPECT_GT(tune_changes_, 0) << "the soak never chose a tune";
  }

  int runs() const { return runs_; }

 private:
  void RunOnce() {
    ++runs_;
    TestHost host;
    platform::PcConfig config;
    config.program_path = data_file_;
    config.current_directory = folder_;
    VirtualPc pc(host, config);
    pc.set_sound_kit(platform::MakeXmpSoundKit({&host, &pc.trace(), folder_}));
    pc.trace().Enable(true);
    Reader reader(pc.platform());
    pending_.clear();
    host.Queue([this, &host, &reader](VirtualPc& p) { Step(host, p, reader); });
    const int code = reader.RunToExit();
    const std::string context =
        "run " + std::to_string(runs_) + " (" + std::to_string(steps_left_) + " steps left)";
    Expect(code == 0, context + ": exit code " + std::to_string(code));
    Expect(host.console_lines().empty(),
           context + ": " + (host.console_lines().empty() ? "" : host.console_lines()[0]));
    Expect(!pc.graphics_mode(), context + ": still in graphics mode");
    Expect(!host.audio_open(), context + ": the audio device is left open");
    Expect(pc.open_files() == 0, context + ": a DataFile is left open");
    Expect(pc.heap_in_use() == 0, context + ": heap blocks are left");
    Expect(!pc.wrote_outside_video_memory(), context + ": wrote outside video memory");
    pages_drawn_ += reader.state().text.pages_drawn;
    for (const platform::TraceEvent& e : pc.trace().events())
      tune_changes_ += e.kind == "kit" && e.text.rfind("LoadModule", 0) == 0;
    --tune_changes_;  // the start-up's m1.dat
  }

  void Expect(bool ok, const std::string& what) {
    if (ok) return;
    ADD_FAILURE() << what;
    ++failures_;
  }

  // One step: check the state the last input left, then give the next.
  void Step(TestHost& host, VirtualPc& pc, Reader& reader) {
    Check(pc, reader);
    if (steps_left_ <= 0 || failures_ >= 10) return;  // the host closes the program
    --steps_left_;
    if (pending_.empty()) Gesture();
    const std::function<void(VirtualPc&)> input = std::move(pending_.front());
    pending_.pop_front();
    input(pc);
    host.Queue([this, &host, &reader](VirtualPc& p) { Step(host, p, reader); });
  }

  void Check(VirtualPc& pc, Reader& reader) {
    const std::string at =
        "run " + std::to_string(runs_) + ", " + std::to_string(steps_left_) + " steps left: ";
    Expect(!pc.wrote_outside_video_memory(), at + "wrote outside video memory");
    Expect(pc.open_files() == 0, at + "a DataFile is open between two steps");
    Expect(pc.heap_in_use() == 0 || pc.heap_in_use() == kTwoBlocks,
           at + "heap in use is " + std::to_string(pc.heap_in_use()));
    Expect(pc.graphics_mode(), at + "not in graphics mode");
    if (!pc.graphics_mode()) return;
    const ReaderState& s = reader.state();
    const int cx = s.input.PreviousPointer.x, cy = s.input.PreviousPointer.y;
    const uint8_t* vram = pc.video_memory();
    for (int y = 0; y < 480; ++y) {
      Span skip[3];
      int n = 0;
      const screen::Rect& t = screen::kTextArea;
      const screen::Rect& p = screen::kPageNumberArea;
      if (y >= t.y1 && y <= t.y2) skip[n++] = {t.x1, t.x2};
      if (y >= p.y1 && y <= p.y2) skip[n++] = {p.x1, p.x2};
      if (s.mouse.MousePresent && y >= cy && y <= cy + 20) skip[n++] = {cx, cx + 17};
      std::sort(skip, skip + n, [](Span a, Span b) { return a.x1 < b.x1; });
      int x = 0;
      for (int i = 0; i <= n && x < 640; ++i) {
        const int end = i < n ? std::min(skip[i].x1, 640) : 640;  // exclusive
        if (end > x && std::memcmp(vram + y * 640 + x, title_.data() + y * 640 + x, end - x)) {
          int bad = x;
          while (vram[y * 640 + bad] == title_[y * 640 + bad]) ++bad;
          Expect(false, at + "the screen differs from the title picture at (" +
                            std::to_string(bad) + ", " + std::to_string(y) + ")");
          return;
        }
        if (i < n) x = std::max(x, skip[i].x2 + 1);
      }
    }
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  int Between(int a, int b) { return std::uniform_int_distribution<int>(a, b)(random_); }

  // A place for the pointer: anywhere, on a button, in the menu's bands, on
  // the lines of a list, just off a button's edge.
  struct Point {
    int x, y;
  };
  Point Place() {
    const int kind = Pick(10);
    if (kind < 3) return {Between(0, 639), Between(0, 479)};
    if (kind < 5) {
      const input::ButtonRect& b = input::ButtonBar[Pick(7)];
      return {Between(b.x1, b.x2), Between(b.y1, b.y2)};
    }
    if (kind < 6) {
      const input::ButtonRect& b = input::ButtonBar[Pick(7)];
      return {Pick(2) ? b.x1 - 1 : b.x2 + 1, Between(b.y1 - 2, b.y2 + 2)};
    }
    if (kind < 8) return {Between(32, 165), Between(180, 400)};
    return {Between(214, 600), Between(150, 440)};
  }

  void Queue(std::function<void(VirtualPc&)> input) { pending_.push_back(std::move(input)); }

  void Tap(uint8_t make, uint8_t ascii) {
    Queue([make, ascii](VirtualPc& pc) { pc.PressKey(make, ascii); });
    Queue([make](VirtualPc& pc) { pc.ReleaseKey(make); });
  }

  // A gesture of one or more steps.
  void Gesture() {
    static constexpr uint8_t kScreenKeys[] = {0x48, 0x50, 0x4B, 0x4D, 0x1C, 0x1C, 0x01};
    static constexpr uint16_t kButtons[] = {
        platform::kMouseLeft,   platform::kMouseLeft,
        platform::kMouseLeft,   platform::kMouseRight,
        platform::kMouseMiddle, platform::kMouseLeft | platform::kMouseRight};
    const int kind = Pick(100);
    if (kind < 30) {
      // A key the screens act on (Esc least often: it ends the program on
      // the title screen).
      uint8_t make = kScreenKeys[Pick(7)];
      if (make == 0x01 && Pick(2)) make = 0x50;
      Tap(make, make == 0x1C ? 0x0D : make == 0x01 ? 0x1B : 0);
    } else if (kind < 45) {
      // Any key of the keyboard, letters and function keys among them.
      const frontend::PcKey& k = *keys_[Pick(int(keys_.size()))];
      if (k.make == 0x01) return Gesture();
      Tap(k.make, frontend::KeyAscii(k, {}));
    } else if (kind < 50) {
      // A key held down for a while, the pointer moving meanwhile.
      const uint8_t make = kScreenKeys[Pick(6)];
      Queue([make](VirtualPc& p) { p.PressKey(make, 0); });
      for (int i = Pick(3); i >= 0; --i) {
        const Point at = Place();
        Queue([at](VirtualPc& p) { p.MovePointer(at.x, at.y); });
      }
      Queue([make](VirtualPc& p) { p.ReleaseKey(make); });
    } else if (kind < 70) {
      const Point at = Place();
      Queue([at](VirtualPc& p) { p.MovePointer(at.x, at.y); });
    } else if (kind < 90) {
      // A click, here or after a move.
      if (Pick(2)) {
        const Point at = Place();
        Queue([at](VirtualPc& p) { p.MovePointer(at.x, at.y); });
      }
      const uint16_t button = kButtons[Pick(6)];
      Queue([button](VirtualPc& p) { p.SetButtons(button); });
      Queue([](VirtualPc& p) { p.SetButtons(0); });
    } else if (kind < 95) {
      // A drag: a button held while the pointer moves.
      const uint16_t button = kButtons[Pick(6)];
      Queue([button](VirtualPc& p) { p.SetButtons(button); });
      for (int i = Pick(3); i >= 0; --i) {
        const Point at = Place();
        Queue([at](VirtualPc& p) { p.MovePointer(at.x, at.y); });
      }
      Queue([](VirtualPc& p) { p.SetButtons(0); });
    } else {
      Queue([](VirtualPc&) {});  // nothing new: the program polls on
    }
  }

  std::string folder_, data_file_;
  long steps_left_;
  std::vector<uint8_t> title_;
  std::vector<const frontend::PcKey*> keys_;
  std::mt19937 random_{kSeed};
  std::deque<std::function<void(VirtualPc&)>> pending_;
  int runs_ = 0;
  int failures_ = 0;
  uint64_t pages_drawn_ = 0;
  int tune_changes_ = 0;
};

std::vector<uint8_t> NoSoundConfig() { return platform::testing::CfgBytes(4, 22050, 0); }

TEST(Soak, SampleIssue) {
  const char* env = std::getenv("FOLIANT_SAMPLE_ISSUE");
  const fs::path issue = env != nullptr && *env ? fs::path(env) : fs::path(FOLIANT_SAMPLE_ISSUE);
  std::error_code ec;
  if (!fs::is_regular_file(issue, ec))
    GTEST_SKIP() << "the sample issue is not built (" << issue.string()
                 << "); build the sample issue first, or set FOLIANT_SAMPLE_ISSUE";
  // A copy of its folder, with MIDAS.CFG on No Sound.
  platform::testing::ScratchDir dir;
  for (const auto& entry : fs::directory_iterator(issue.parent_path()))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir.File(entry.path().filename()));
  for (const char* m : {"m1.dat", "m2.dat", "m3.dat"})
    if (!fs::exists(dir.File(m)))
      GTEST_SKIP() << "the sample issue's " << m << " is not built next to " << issue.string();
  dir.Write("MIDAS.CFG", NoSoundConfig());
  Soak soak(dir.path(), dir.File(issue.filename()), Steps());
  soak.RunAll();
  RecordProperty("runs", soak.runs());
}

std::vector<std::string> Lines(int n, const std::string& stem) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back(stem + " " + std::to_string(i));
  return lines;
}

// An empty section, one of 18 entries, a 359-line article, articles of
// 17, 18 and 19 lines, picture markers at a line's end, full lines.
IssueContents EdgeIssue() {
  IssueContents contents;
  std::vector<std::string> markers = Lines(19, "obraz");
  markers[0] = std::string(34, 'x') + "picture123";  // ends at column 44
  markers[1] = std::string(37, 'y') + "picture";     // "picture" ends the line
  markers[2] = std::string(40, 'z') + "pict";        // a marker cut by the line's end
  markers[3] = std::string(44, 'W');
  markers[4] = "picture001 picture002 i dalej";
  for (int i = 0; i < 18; ++i) {
    const int n = std::vector<int>{17, 18, 19, 1, 36, 37, 359, 2}[i % 8];
    contents.sections[1].push_back({"Wpis " + std::to_string(i + 1) + " z " + std::to_string(n),
                                    i == 2 ? markers : Lines(n, "tekst")});
  }
  contents.sections[2] = {{std::string(40, 'T'), Lines(359, "dlugi")}};
  contents.sections[3] = {{"Siedemnascie", Lines(17, "a")},
                          {"Osiemnascie", Lines(18, "b")},
                          {"Dziewietnascie", markers}};
  return contents;
}

TEST(Soak, IssueOfEdgeCases) {
  platform::testing::ScratchDir dir;
  dir.Write("issue.dat", BuildDataFile(EdgeIssue()));
  // Detection plays through the test host's audio device, so every end
  // must close it.
  dir.Write("MIDAS.CFG", platform::testing::CfgBytes(-1, 22050, 0));
  for (const char* m : {"m1.dat", "m2.dat", "m3.dat"})
    dir.Write(m, platform::testing::MakeMod("M.K.", 4));
  Soak soak(dir.path(), dir.File("issue.dat"), Steps());
  soak.RunAll();
  RecordProperty("runs", soak.runs());
}

}  // namespace
}  // namespace foliant::testing
