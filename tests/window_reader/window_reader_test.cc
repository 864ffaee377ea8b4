// The reader on the sample issue in its real window under Xvfb, driven by
// xdotool: after every key press, pointer move and click the window shows
// exactly the pixels of the headless shot of the same step, scaled.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "issue/issue_data.h"
#include "window_reader/x11_close.h"
#include "window_reader/x_session.h"

namespace foliant::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One action of the user, given in screen pixels, and what it must do to
// the headless screen where a walk depends on it.
struct Step {
  enum Kind { kKey, kMove, kClick } kind;
  std::string key;  // the headless key name
  int x = 0, y = 0;
  enum Shows { kAnything, kChange, kNoChange } shows = kAnything;
};

Step Key(const std::string& name) { return {Step::kKey, name}; }
Step Move(int x, int y) { return {Step::kMove, "", x, y}; }
Step Click() { return {Step::kClick, ""}; }
Step Changing(Step s) {
  s.shows = Step::kChange;
  return s;
}
Step ChangingNothing(Step s) {
  s.shows = Step::kNoChange;
  return s;
}

std::string ScriptLine(const Step& s) {
  switch (s.kind) {
    case Step::kKey:
      return "key " + s.key;
    case Step::kMove:
      return "mouse " + std::to_string(s.x) + " " + std::to_string(s.y);
    case Step::kClick:
      return "click left";
  }
  return "";
}

// The same action for xdotool on the window shown at `scale`: a screen
// pixel is the middle of its scale x scale block of window pixels.
std::string XdotoolCommand(const Step& s, const std::string& window, int scale) {
  static const std::map<std::string, std::string> keysyms = {
      {"up", "Up"},       {"down", "Down"},    {"left", "Left"},
      {"right", "Right"}, {"enter", "Return"}, {"esc", "Escape"}};
  switch (s.kind) {
    case Step::kKey:
      return "xdotool key --delay 0 --window " + window + " " + keysyms.at(s.key);
    case Step::kMove:
      return "xdotool mousemove --window " + window + " " +
             std::to_string(s.x * scale + scale / 2) + " " +
             std::to_string(s.y * scale + scale / 2);
    case Step::kClick:
      return "xdotool click --delay 0 1";  // at the pointer, as the X server's own input
  }
  return "";
}

std::string DescribeDifference(const RgbImage& shown, const RgbImage& expected) {
  if (shown.width != expected.width || shown.height != expected.height) {
    return "the window is " + std::to_string(shown.width) + "x" + std::to_string(shown.height) +
           ", the shot " + std::to_string(expected.width) + "x" + std::to_string(expected.height);
  }
  int x1 = shown.width, y1 = shown.height, x2 = -1, y2 = -1;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const size_t i = (size_t(y) * shown.width + x) * 3;
      if (std::equal(&shown.rgb[i], &shown.rgb[i] + 3, &expected.rgb[i])) continue;
      x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
    }
  }
  return "differences within window pixels (" + std::to_string(x1) + ", " + std::to_string(y1) +
         ") to (" + std::to_string(x2) + ", " + std::to_string(y2) + ")";
}

// The sample issue as the reader shows it: the number of pages of every
// entry of each section, read from the DataFile's records.
using IssuePages = std::vector<std::vector<int>>;

IssuePages ReadIssuePages(const fs::path& datafile) {
  std::ifstream file(datafile, std::ios::binary);
  const auto record = [&](uint32_t offset) {
    issue::TextRecord r{};
    file.seekg(offset);
    file.read(reinterpret_cast<char*>(r.data()), r.size());
    if (!file) r.fill(0);
    return r;
  };
  issue::TextRecord index = record(issue::kIndexOffset);
  const issue::StartNumbers starts = issue::DecodeStartNumbers(index.data());
  // A run of records up to its end marker (none past the record table).
  const auto run = [&](uint16_t first) {
    std::vector<issue::TextRecord> records;
    for (uint32_t n = first; n < issue::kRecordCount; ++n) {
      issue::TextRecord r = record(issue::RecordOffset(uint16_t(n)));
      issue::UnscrambleRecord(r.data());
      if (issue::IsEndMarker(r.data())) break;
      records.push_back(r);
    }
    return records;
  };
  IssuePages pages(4);
  for (int s = 0; s < 4; ++s) {
    for (const issue::TextRecord& entry : run(starts[s])) {
      const size_t lines = run(issue::ListNumber(entry.data())).size();
      pages[s].push_back(std::max<int>(1, int((lines + 17) / 18)));
    }
  }
  return pages;
}

// Screen pixels of the places the tests point at.
constexpr int kItemY[5] = {208, 248, 290, 332, 400};  // inside each menu item's band
constexpr int kMenuX = 100;
constexpr int kListX = 400;
int ListLineY(int line) { return 157 + 15 * line; }  // inside the band of list line `line`
struct Point {
  int x, y;
};
constexpr Point kButton[8] = {{0, 0},     {75, 458},  {122, 458}, {250, 456},
                              {338, 456}, {402, 456}, {464, 456}, {560, 457}};

// A process that is ended, if it still runs, when the object goes.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit code once it ended within `timeout`; -1 otherwise.
  int Wait(std::chrono::milliseconds timeout) {
    int status = 0;
    if (pid_ <= 0 || !WaitForExit(pid_, timeout, &status)) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_;
};

class WindowReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = FindInPath("Xvfb");
    if (xvfb_.empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (FindInPath("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
#ifndef FOLIANT_TEST_X11
    ASSERT_FALSE(FindInPath("xwd").empty()) << "xwd (x11-apps) is needed beside Xvfb";
#endif
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("foliant-window-reader-" + std::string(test->name()) + "-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "shots");
    env_ = {{"SDL_VIDEODRIVER", "x11"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"FOLIANT_SAMPLE_DIR", FOLIANT_SAMPLE_ISSUE_DIR}};
  }

  void TearDown() override {
    reader_.reset();
    x_.Stop();
    if (!HasFailure() && !dir_.empty()) fs::remove_all(dir_);
  }

  // Runs the steps headless (a shot before the first and after every
  // step) and in the window at `scale`, where after each step it waits
  // until the window shows that step's shot. False at the first step that
  // does not show it (the window and the expected shot are kept in the
  // test's folder). When the last step `ends` the reader, nothing is
  // compared after it.
  bool Replay(const std::vector<Step>& steps, int scale, bool ends = false) {
    std::ofstream script(dir_ / "script.txt");
    script << "shot 0\n";
    for (size_t i = 0; i < steps.size(); ++i) {
      script << ScriptLine(steps[i]) << "\n";
      if (!ends || i + 1 < steps.size()) script << "shot " << i + 1 << "\n";
    }
    script.close();

    if (!x_.Start(xvfb_)) {
      ADD_FAILURE() << "Xvfb did not start";
      return false;
    }
    // The headless run goes on while the window starts up.
    Child headless(Spawn({FOLIANT_READER_PATH, "--headless", "--script",
                          (dir_ / "script.txt").string(), "--shots", (dir_ / "shots").string()},
                         "", (dir_ / "headless.log").string(), env_));
    // The pointer waits outside the window, so the reader's pointer starts
    // where the headless one does.
    Tool(x_.display(), "xdotool mousemove 0 0");
    reader_ = std::make_unique<Child>(Spawn({FOLIANT_READER_PATH, "--scale", std::to_string(scale)},
                                            x_.display(), (dir_ / "window.log").string(), env_));
    if (headless.Wait(60s) != 0) {
      ADD_FAILURE() << "the headless run failed; see " << (dir_ / "headless.log");
      return false;
    }
    std::vector<RgbImage> shots(ends ? steps.size() : steps.size() + 1);
    for (size_t i = 0; i < shots.size(); ++i) {
      std::string error;
      if (!ReadPng((dir_ / "shots" / (std::to_string(i) + ".png")).string(), &shots[i], &error)) {
        ADD_FAILURE() << error;
        return false;
      }
    }

    for (size_t i = 1; i < shots.size(); ++i) {
      const Step::Shows shows = steps[i - 1].shows;
      const bool changed = DifferingPixels(shots[i - 1], shots[i]) != 0;
      if ((shows == Step::kChange && !changed) || (shows == Step::kNoChange && changed)) {
        ADD_FAILURE() << "headless, step " << i << " (" << ScriptLine(steps[i - 1]) << ") "
                      << (changed ? "changed" : "did not change") << " the screen";
        return false;
      }
    }

    const std::string capture = (dir_ / "window.xwd").string();
    for (size_t i = 0; i < shots.size(); ++i) {
      if (i > 0) Tool(x_.display(), XdotoolCommand(steps[i - 1], window_, scale));
      RgbImage shown;
      const RgbImage expected = ScaleBy(shots[i], scale);
      // The first shot waits for the window and the start-up; every other
      // for one step.
      const size_t differing =
          i == 0 ? WaitForWindowPixels(x_.display(), "Foliant", &window_, expected, capture, 60s,
                                       &shown, reader_->pid())
                 : WaitForPixels(x_.display(), window_, expected, capture, {}, 8s, &shown,
                                 reader_->pid());
      if (differing == 0) continue;
      if (window_.empty()) {
        ADD_FAILURE() << "no window appeared; see " << (dir_ / "window.log");
        return false;
      }
      const std::string what =
          i == 0 ? "the title screen after the start-up"
                 : "step " + std::to_string(i) + " (" + ScriptLine(steps[i - 1]) + ")";
      const fs::path window_png = dir_ / ("window-" + std::to_string(i) + ".png");
      const fs::path expected_png = dir_ / ("expected-" + std::to_string(i) + ".png");
      std::string error;
      WritePng(window_png.string(), shown.rgb.data(), shown.width, shown.height, &error);
      WritePng(expected_png.string(), expected.rgb.data(), expected.width, expected.height, &error);
      const int ended = reader_->Wait(0ms);
      ADD_FAILURE() << "the window differs from the headless shot at " << what << ": "
                    << DescribeDifference(shown, expected) << "; see " << window_png << " and "
                    << expected_png
                    << (ended >= 0 ? "; the reader had ended with " + std::to_string(ended) : "");
      return false;
    }
    if (ends) Tool(x_.display(), XdotoolCommand(steps.back(), window_, scale));
    return true;
  }

  // The reader's exit status once it ended by itself or by a closed
  // window; -1 when it did not end in time.
  int ExitCode() { return reader_ ? reader_->Wait(15s) : -1; }

  // Closes the window as a window manager's close button does.
  int CloseWindow() {
    if (!SendWindowClose(x_.display(), std::stoul(window_))) {
      ADD_FAILURE() << "cannot send the close request (built without Xlib)";
      return -1;
    }
    return ExitCode();
  }

  std::string xvfb_;
  fs::path dir_;
  Environment env_;
  XServer x_;
  std::unique_ptr<Child> reader_;
  std::string window_;
};

TEST_F(WindowReaderTest, TheRoadOfOneRequestShowsEveryStepAsHeadless) {
  // Section 3, its second entry, page 2 where there is one, and back to
  // the title screen with item 3 still lit.
  const std::vector<Step> steps = {Key("down"),  Key("down"),  Key("enter"), Key("down"),
                                   Key("enter"), Key("right"), Key("esc"),   Key("esc")};
  ASSERT_TRUE(Replay(steps, 2));
  EXPECT_EQ(CloseWindow(), 0) << "closing the window did not end the reader with 0";
}

TEST_F(WindowReaderTest, ATuneChangeClosesTheListAndRedrawsTheCallingScreen) {
  const std::vector<Step> steps = {
      // From the title screen: button 1, line 2, Enter. (The move into the
      // bar lit item 5.)
      Move(kButton[1].x, kButton[1].y), Click(), Key("down"), Key("enter"),
      // From the reader of the first entry: line 3, Enter; the same page
      // comes back under its label.
      Key("up"), Key("up"), Key("up"), Key("up"), Key("enter"), Key("enter"), Click(), Key("down"),
      Key("down"), Key("enter"),
      // Leaving the list without a choice: the back line.
      Click(), Key("up"), Key("enter"), Key("esc"), Key("esc")};
  ASSERT_TRUE(Replay(steps, 1));
  EXPECT_EQ(CloseWindow(), 0);
}

TEST_F(WindowReaderTest, KeysAndPointerMovesLightTheSameItemsAndButtons) {
  const std::vector<Step> steps = {
      // Over button 1 (a vertical move into the bar lights item 5), then
      // Up with the pointer resting, and sideways moves that leave the item.
      Move(kButton[1].x, kButton[1].y), Key("up"), Move(kButton[2].x, kButton[1].y),
      Move(99, kButton[1].y),        // the gap between buttons 1 and 2
      Move(97, 446), Move(98, 446),  // button 1's corner and just beside it
      // Every other button; a vertical move lights item 5 again.
      Move(kButton[3].x, kButton[3].y), Move(kButton[4].x, kButton[4].y),
      Move(kButton[5].x, kButton[5].y), Move(kButton[6].x, kButton[6].y),
      Move(kButton[7].x, kButton[7].y),
      // The bands of the items, their edges included; above row 191 the
      // pointer selects nothing.
      Move(600, 200), Move(600, 188), Move(600, 300), Key("down"), Move(kMenuX, 226),
      Move(kMenuX, 227), Move(kMenuX, 353), Key("up"), Key("up"), Key("up"),
      // Section 2's list: the bands of its lines, the back line and below
      // the last entry; the keys from there.
      Key("enter"), Move(kListX, ListLineY(2)), Move(kListX, 164), Move(kListX, 165),
      Move(kButton[6].x, kButton[6].y), Key("up"), Key("up"),
      // The reader: the pointer's height selects nothing, the buttons light.
      Key("enter"), Move(kButton[3].x, kButton[3].y), Move(kListX, ListLineY(5)),
      Move(kButton[7].x, kButton[7].y), Key("esc"), Key("esc")};
  ASSERT_TRUE(Replay(steps, 2));
  EXPECT_EQ(CloseWindow(), 0);
}

// Every step of a walk through the issue changes the screen, except a turn
// past the last page.
TEST_F(WindowReaderTest, TheSampleIssueReadsFromEndToEndWithTheKeys) {
  const IssuePages issue = ReadIssuePages(fs::path(FOLIANT_SAMPLE_ISSUE_DIR) / "sample.issue");
  std::vector<Step> steps;
  const auto add = [&](const Step& s) { steps.push_back(Changing(s)); };
  for (size_t s = 0; s < issue.size(); ++s) {
    ASSERT_FALSE(issue[s].empty()) << "section " << s + 1 << " of the sample issue is empty";
    if (s > 0) add(Key("down"));
    add(Key("enter"));
    for (size_t e = 0; e < issue[s].size(); ++e) {
      if (e > 0) add(Key("down"));
      add(Key("enter"));
      for (int p = 1; p < issue[s][e]; ++p) add(Key("right"));
      steps.push_back(ChangingNothing(Key("right")));
      add(Key(e % 2 ? "enter" : "esc"));
    }
    add(Key("esc"));
  }
  add(Key("down"));
  ASSERT_TRUE(Replay(steps, 1));
  EXPECT_EQ(CloseWindow(), 0) << "closing the window did not end the reader with 0";
}

TEST_F(WindowReaderTest, TheSampleIssueReadsFromEndToEndWithTheMouse) {
  const IssuePages issue = ReadIssuePages(fs::path(FOLIANT_SAMPLE_ISSUE_DIR) / "sample.issue");
  std::vector<Step> steps;
  const auto add = [&](const Step& s) { steps.push_back(Changing(s)); };
  for (size_t s = 0; s < issue.size(); ++s) {
    ASSERT_FALSE(issue[s].empty()) << "section " << s + 1 << " of the sample issue is empty";
    add(Move(kMenuX, kItemY[s]));
    add(Click());
    for (size_t e = 0; e < issue[s].size(); ++e) {
      add(Move(kListX, ListLineY(int(e) + 1)));
      add(Click());
      // Button 6 for every page and once more past the last.
      add(Move(kButton[6].x, kButton[6].y));
      for (int p = 1; p < issue[s][e]; ++p) add(Click());
      steps.push_back(ChangingNothing(Click()));
      add(Move(kButton[5].x, kButton[5].y));
      add(Click());  // back to the list
    }
    add(Click());  // button 5 leaves the list
  }
  // The exit item ends the reader in order.
  add(Move(kMenuX, kItemY[4]));
  steps.push_back(Click());
  ASSERT_TRUE(Replay(steps, 1, true));
  EXPECT_EQ(ExitCode(), 0) << "the exit item did not end the reader with 0";
}

}  // namespace
}  // namespace foliant::frontend
