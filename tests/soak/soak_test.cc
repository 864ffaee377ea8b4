// The soak: a long run of random input (keys of every kind, pointer moves,
// clicks of all three buttons on and off the buttons, held keys and held
// buttons; fixed seed) on the virtual PC, over the sample issue and over an
// issue of edge cases. After every step nothing has been written outside
// video memory, no DataFile is open, the heap holds no more than the two
// text-area blocks, the DAC holds the title palette with exactly the
// current menu item and the button under the pointer lit, and the screen
// is the title picture (except under the cursor) outside the text area and
// the page-number area; on the title screen the text area too, and on the
// title and list screens the page-number area. When the program ends (Esc
// or the exit item) it starts again, until the steps are used up; every end
// leaves the host restored.
//
// The soak tells the screens apart through the platform alone (`Watch`): a
// screen starts by reading a run of DataFile records from its first record
// (a section's list, the tune list, or else an article), and returns to its
// caller by handing the keyboard back (80h to port 60h, then the BIOS
// buffer emptied without waiting for the port).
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
#include <optional>
#include <random>
#include <span>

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

enum class Screen { kList, kArticle, kTunes };

// Faults of a reader that the soak's checks must catch. The harness makes
// the reader behave as such a reader would (tests of the checks only).
enum class Fault {
  kNone,
  // Leaving a list for the title screen restores only the upper text area.
  kKeepsLowerTextArea,
  // Moving the menu's selection never gives the old item its normal colour.
  kKeepsMenuItemsLit,
};

// The PC's services as the reader sees them, passed through unchanged
// (unless a `Fault` is set), with the screen the reader is on followed from
// the calls; and the reader's text view, which counts the pages shown.
class Watch : public platform::IoPorts,
              public platform::KeyboardBios,
              public platform::Dos,
              public platform::VideoBios,
              public reader::TextView {
 public:
  Watch(VirtualPc& pc, Fault fault) : pc_(pc), fault_(fault) {}

  platform::Platform platform() { return {*this, *this, *this, pc_, *this, pc_.platform().kit}; }
  // The article pages the reader has reported as shown.
  uint64_t pages_shown() const { return pages_shown_; }
  // The reader's start numbers, once it has read them.
  void set_state(const ReaderState* state) { state_ = state; }
  // The screens open above the title screen, the innermost last.
  const std::vector<Screen>& screens() const { return screens_; }
  bool on_title_screen() const { return screens_.empty(); }
  bool article_open() const {
    return std::find(screens_.begin(), screens_.end(), Screen::kArticle) != screens_.end();
  }
  // Called when a screen hands the keyboard back, before it restores what
  // it drew.
  std::function<void(Screen left)> on_leave;

  // IoPorts
  void Out(uint16_t port, uint8_t value) override {
    if (port == platform::kKeyboardDataPort) handing_back_ = value == 0x80;
    pc_.Out(port, value);
  }
  uint8_t In(uint16_t port) override {
    if (port == platform::kKeyboardDataPort) handing_back_ = false;
    return pc_.In(port);
  }
  // KeyboardBios
  bool KeyAvailable() override {
    Left();
    return pc_.KeyAvailable();
  }
  uint16_t ReadKey() override { return pc_.ReadKey(); }
  bool TakeBreak() override {
    Left();
    return pc_.TakeBreak();
  }
  // Dos
  std::string ProgramPath() override { return pc_.ProgramPath(); }
  int Open(const std::string& path, int* handle) override {
    const int error = pc_.Open(path, handle);
    if (error == 0) first_seek_.push_back(*handle);
    return error;
  }
  int Seek(int handle, uint32_t offset) override {
    const auto it = std::find(first_seek_.begin(), first_seek_.end(), handle);
    if (it != first_seek_.end()) {
      first_seek_.erase(it);
      Entered(offset);
    }
    return pc_.Seek(handle, offset);
  }
  int Read(int handle, uint8_t* dst, uint32_t count, uint32_t* got) override {
    return pc_.Read(handle, dst, count, got);
  }
  int Close(int handle) override {
    std::erase(first_seek_, handle);
    return pc_.Close(handle);
  }
  void WriteLine(std::string_view line) override { pc_.WriteLine(line); }

  // TextView: only the pages told are counted.
  void ShowText(std::span<const uint8_t>, int, reader::TextPlace place) override {
    pages_shown_ += place.page != 0;
  }
  void ShowLit(uint8_t) override {}
  uint8_t* GetMem(uint32_t size) override { return pc_.GetMem(size); }
  void FreeMem(uint8_t* block, uint32_t size) override { pc_.FreeMem(block, size); }
  [[noreturn]] void Exit(int code) override { pc_.Exit(code); }
  // VideoBios
  uint8_t CurrentMode() override { return pc_.CurrentMode(); }
  void SetMode(uint8_t mode) override { pc_.SetMode(mode); }
  uint16_t VbeModeInfo(uint16_t mode, uint8_t* info256) override {
    return pc_.VbeModeInfo(mode, info256);
  }
  uint16_t VbeSetMode(uint16_t mode) override { return pc_.VbeSetMode(mode); }
  uint16_t VbeSetWindow(uint8_t window, uint16_t position) override {
    return pc_.VbeSetWindow(window, position);
  }
  uint16_t Vbe4FFF(uint8_t dl) override { return pc_.Vbe4FFF(dl); }
  void SetDacBlock(uint8_t first, uint16_t count, const uint8_t* rgb) override {
    if (fault_ == Fault::kKeepsMenuItemsLit && count == 1 && IsMenuEntry(first) &&
        std::memcmp(rgb, &issue::kTitlePalette[3 * issue::kMenuColourIndexes[0]], 3) == 0)
      return;  // the old item keeps its highlight
    pc_.SetDacBlock(first, count, rgb);
  }
  uint8_t* Window() override { return pc_.Window(); }

 private:
  static bool IsMenuEntry(uint8_t entry) {
    return std::find(issue::kMenuColourIndexes.begin(), issue::kMenuColourIndexes.end(), entry) !=
           issue::kMenuColourIndexes.end();
  }

  // A DataFile opened at `offset`: a run of records starts a screen.
  void Entered(uint32_t offset) {
    if (state_ == nullptr || offset < issue::kRecordsOffset) return;
    const uint32_t record = (offset - issue::kRecordsOffset) / issue::kRecordBytes;
    if (record >= issue::kRecordCount) return;  // the font and the cursor picture
    Screen screen = Screen::kArticle;
    if (record == state_->TuneListStart) {
      screen = Screen::kTunes;
    } else if (std::find(state_->StartNumbers.begin(), state_->StartNumbers.begin() + 4, record) !=
               state_->StartNumbers.begin() + 4) {
      screen = Screen::kList;
    }
    screens_.push_back(screen);
  }

  // The BIOS buffer emptied: right after 80h to port 60h, a screen returns.
  void Left() {
    if (!handing_back_) return;
    handing_back_ = false;
    if (screens_.empty()) return;  // the program's own ends
    const Screen left = screens_.back();
    if (on_leave) on_leave(left);
    screens_.pop_back();
  }

  VirtualPc& pc_;
  Fault fault_;
  const ReaderState* state_ = nullptr;
  std::vector<int> first_seek_;
  std::vector<Screen> screens_;
  bool handing_back_ = false;
  uint64_t pages_shown_ = 0;
};

class Soak {
 public:
  static constexpr size_t kMaxFailures = 10;

  // `folder` holds the DataFile `data_file`, MIDAS.CFG and the modules.
  Soak(std::string folder, std::string data_file, long steps, Fault fault = Fault::kNone)
      : folder_(std::move(folder)),
        data_file_(std::move(data_file)),
        steps_left_(steps),
        fault_(fault) {
    const std::vector<uint8_t> bytes = ReadAll(data_file_);
    if (bytes.size() >= issue::kTitleOffset + issue::kTitleBytes)
      title_.assign(bytes.begin() + issue::kTitleOffset,
                    bytes.begin() + issue::kTitleOffset + issue::kTitleBytes);
    for (const frontend::PcKey& k : frontend::PcKeys()) keys_.push_back(&k);
  }

  void RunAll() {
    ASSERT_EQ(title_.size(), issue::kTitleBytes) << data_file_ << " is too short";
    while (steps_left_ > 0 && !::testing::Test::HasFatalFailure() &&
           failures_.size() < kMaxFailures)
      RunOnce();
  }

  int runs() const { return runs_; }
  uint64_t pages_shown() const { return pages_shown_total_; }
  int tune_changes() const { return tune_changes_; }
  // What the checks found, in order; the soak ends after ten.
  const std::vector<std::string>& failures() const { return failures_; }
  long steps_left() const { return steps_left_; }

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
    Watch watch(pc, fault_);
    Reader reader(watch.platform(), watch);
    watch.set_state(&reader.state());
    watch.on_leave = [this, &pc, &watch](Screen) {
      // What the list left in the lower text area, put back after the
      // reader has restored it.
      if (fault_ == Fault::kKeepsLowerTextArea && watch.screens().size() == 1)
        kept_lower_ = Rows(pc, screen::kTextAreaLower);
    };
    pending_.clear();
    kept_lower_.clear();
    host.Queue([this, &host, &reader, &watch](VirtualPc& p) { Step(host, p, reader, watch); });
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
    pages_shown_total_ += watch.pages_shown();
    for (const platform::TraceEvent& e : pc.trace().events())
      tune_changes_ += e.kind == "kit" && e.text.rfind("LoadModule", 0) == 0;
    --tune_changes_;  // the start-up's m1.dat
  }

  void Expect(bool ok, const std::string& what) {
    if (ok || failures_.size() >= kMaxFailures) return;
    failures_.push_back(what);
  }

  // The pixels of `r`, row after row.
  static std::vector<uint8_t> Rows(const VirtualPc& pc, const screen::Rect& r) {
    std::vector<uint8_t> pixels;
    for (int y = r.y1; y <= r.y2; ++y)
      pixels.insert(pixels.end(), pc.video_memory() + y * 640 + r.x1,
                    pc.video_memory() + y * 640 + r.x2 + 1);
    return pixels;
  }

  // One step: check the state the last input left, then give the next.
  void Step(TestHost& host, VirtualPc& pc, Reader& reader, const Watch& watch) {
    if (!kept_lower_.empty() && watch.on_title_screen()) {
      // The harness's faulty reader: the list stays in the lower text area.
      const screen::Rect& r = screen::kTextAreaLower;
      uint8_t* vram = const_cast<uint8_t*>(pc.video_memory());
      for (int y = r.y1; y <= r.y2; ++y)
        std::memcpy(vram + y * 640 + r.x1, &kept_lower_[(y - r.y1) * (r.x2 - r.x1 + 1)],
                    r.x2 - r.x1 + 1);
      kept_lower_.clear();
    }
    Check(pc, reader, watch);
    if (steps_left_ <= 0 || failures_.size() >= kMaxFailures)
      return;  // the host closes the program
    --steps_left_;
    if (pending_.empty()) Gesture();
    const std::function<void(VirtualPc&)> input = std::move(pending_.front());
    pending_.pop_front();
    input(pc);
    host.Queue([this, &host, &reader, &watch](VirtualPc& p) { Step(host, p, reader, watch); });
  }

  void Check(VirtualPc& pc, Reader& reader, const Watch& watch) {
    const std::string at =
        "run " + std::to_string(runs_) + ", " + std::to_string(steps_left_) + " steps left: ";
    Expect(!pc.wrote_outside_video_memory(), at + "wrote outside video memory");
    Expect(pc.open_files() == 0, at + "a DataFile is open between two steps");
    Expect(pc.heap_in_use() == 0 || pc.heap_in_use() == kTwoBlocks,
           at + "heap in use is " + std::to_string(pc.heap_in_use()));
    Expect(pc.graphics_mode(), at + "not in graphics mode");
    if (!pc.graphics_mode()) return;
    const ReaderState& s = reader.state();
    CheckDac(pc, s, at);
    const int cx = s.input.PreviousPointer.x, cy = s.input.PreviousPointer.y;
    const uint8_t* vram = pc.video_memory();
    // The text area shows the title picture on the title screen only, the
    // page-number area everywhere but under an open article.
    const bool text_area = !watch.on_title_screen(), page_number_area = watch.article_open();
    const screen::Rect& t = screen::kTextArea;
    const screen::Rect& p = screen::kPageNumberArea;
    for (int y = 0; y < 480; ++y) {
      Span skip[4];
      int n = 0;
      if (text_area && y >= t.y1 && y <= t.y2) skip[n++] = {t.x1, t.x2};
      if (page_number_area && y >= p.y1 && y <= p.y2) skip[n++] = {p.x1, p.x2};
      if (s.mouse.MousePresent && y >= cy && y <= cy + 20) skip[n++] = {cx, cx + 17};
      std::sort(skip, skip + n, [](Span a, Span b) { return a.x1 < b.x1; });
      int x = 0;
      for (int i = 0; i <= n && x < 640; ++i) {
        const int end = i < n ? std::min(skip[i].x1, 640) : 640;  // exclusive
        if (end > x && std::memcmp(vram + y * 640 + x, title_.data() + y * 640 + x, end - x)) {
          int bad = x;
          while (vram[y * 640 + bad] == title_[y * 640 + bad]) ++bad;
          const std::string where = Inside(p, bad, y)   ? "the page-number area"
                                    : Inside(t, bad, y) ? "the text area"
                                                        : "the screen";
          Expect(false, at + where + " on the " + ScreenName(watch) +
                            " differs from the title picture at (" + std::to_string(bad) + ", " +
                            std::to_string(y) + ")");
          return;
        }
        if (i < n) x = std::max(x, skip[i].x2 + 1);
      }
    }
  }

  static bool Inside(const screen::Rect& r, int x, int y) {
    return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
  }

  static std::string ScreenName(const Watch& watch) {
    if (watch.on_title_screen()) return "title screen";
    switch (watch.screens().back()) {
      case Screen::kList:
        return "contents list";
      case Screen::kArticle:
        return "article reader";
      case Screen::kTunes:
        return "tune list";
    }
    return "?";
  }

  // The title palette, with the current menu item in the highlight colour
  // and the button under the pointer of the last poll in its lit colours.
  void CheckDac(const VirtualPc& pc, const ReaderState& s, const std::string& at) {
    issue::Palette expected = issue::kTitlePalette;
    const auto set = [&expected](int entry, const screen::Colour& c) {
      std::copy(c.begin(), c.end(), expected.begin() + 3 * entry);
    };
    const uint8_t item = s.CurrentItem;
    if (item < 1 || item > 5) {
      Expect(false, at + "menu item " + std::to_string(item));
      return;
    }
    set(issue::kMenuColourIndexes[item - 1],
        {expected[3 * issue::kHighlightSourceEntry], expected[3 * issue::kHighlightSourceEntry + 1],
         expected[3 * issue::kHighlightSourceEntry + 2]});
    int button = 0;
    for (int i = 0; i < 7 && s.mouse.MousePresent; ++i) {
      const input::ButtonRect& b = input::ButtonBar[i];
      if (s.mouse.MouseX >= b.x1 && s.mouse.MouseX <= b.x2 && s.mouse.MouseY >= b.y1 &&
          s.mouse.MouseY <= b.y2) {
        button = i + 1;
        break;
      }
    }
    if (button != 0) {
      set(issue::kButtonFirstEntry + button - 1, issue::kButtonLitFirst);
      set(issue::kButtonSecondEntry + button - 1, issue::kButtonLitSecond);
    }
    if (std::memcmp(pc.dac(), expected.data(), expected.size()) == 0) return;
    int e = 0;
    while (pc.dac()[3 * e] == expected[3 * e] && pc.dac()[3 * e + 1] == expected[3 * e + 1] &&
           pc.dac()[3 * e + 2] == expected[3 * e + 2])
      ++e;
    const auto rgb = [](const uint8_t* c) {
      return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
             std::to_string(c[2]) + ")";
    };
    Expect(false, at + "DAC entry " + std::to_string(e) + " is " + rgb(pc.dac() + 3 * e) +
                      ", not " + rgb(expected.data() + 3 * e) + " (menu item " +
                      std::to_string(item) + " lit, button " + std::to_string(button) + ")");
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
  Fault fault_;
  std::vector<uint8_t> kept_lower_;
  std::mt19937 random_{kSeed};
  std::deque<std::function<void(VirtualPc&)>> pending_;
  int runs_ = 0;
  std::vector<std::string> failures_;
  uint64_t pages_shown_total_ = 0;
  int tune_changes_ = 0;
};

std::vector<uint8_t> NoSoundConfig() { return platform::testing::CfgBytes(4, 22050, 0); }

// A soak of a sound reader: no check fired, and it read and played.
void ExpectClean(const Soak& soak) {
  for (const std::string& f : soak.failures()) ADD_FAILURE() << f;
  EXPECT_GT(soak.pages_shown(), 0u) << "the soak never reached an article";
  EXPECT_GT(soak.tune_changes(), 0) << "the soak never chose a tune";
}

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
  ExpectClean(soak);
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

// The edge issue's folder: detection plays through the test host's audio
// device, so every end must close it.
struct EdgeFolder {
  explicit EdgeFolder(IssueContents contents = EdgeIssue()) {
    dir.Write("issue.dat", BuildDataFile(contents));
    dir.Write("MIDAS.CFG", platform::testing::CfgBytes(-1, 22050, 0));
    for (const char* m : {"m1.dat", "m2.dat", "m3.dat"})
      dir.Write(m, platform::testing::MakeMod("M.K.", 4));
  }
  platform::testing::ScratchDir dir;
};

TEST(Soak, IssueOfEdgeCases) {
  EdgeFolder edge;
  Soak soak(edge.dir.path(), edge.dir.File("issue.dat"), Steps());
  soak.RunAll();
  ExpectClean(soak);
  RecordProperty("runs", soak.runs());
}

// The checks fire on a reader that leaves a list in the lower text area and
// on one that never unlights a menu item; each fault is made by the soak's
// own harness. The first section is the one of 18 entries, so the first
// list left for the title screen shows the fault.
TEST(Soak, ChecksCatchAFaultyReader) {
  struct Case {
    Fault fault;
    const char* first_failure;
  };
  const Case cases[] = {
      {Fault::kKeepsLowerTextArea, "the text area on the title screen differs"},
      {Fault::kKeepsMenuItemsLit, "DAC entry "},
  };
  IssueContents contents = EdgeIssue();
  std::swap(contents.sections[0], contents.sections[1]);
  EdgeFolder edge(contents);
  for (const Case& c : cases) {
    Soak soak(edge.dir.path(), edge.dir.File("issue.dat"), 3000, c.fault);
    soak.RunAll();
    ASSERT_FALSE(soak.failures().empty()) << c.first_failure;
    EXPECT_NE(soak.failures()[0].find(c.first_failure), std::string::npos) << soak.failures()[0];
  }
}

}  // namespace
}  // namespace foliant::testing
