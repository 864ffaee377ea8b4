// The foliant command as a person runs it: where it finds the tunes and
// MIDAS.CFG, the line of advice after the reader's own messages, --open
// and --version.
#include <gtest/gtest.h>
#include <signal.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "frontend/app/reader_advice.h"
#include "frontend/app/resume_state.h"
#include "frontend/common/png_file.h"
#include "frontend/program_run.h"
#include "platform/midas_cfg.h"
#include "platform_interface/exit_codes.h"
#include "platform_interface/sound_kit.h"
#include "support/band_power.h"
#include "window_reader/x_session.h"

namespace foliant::testing {
namespace {

namespace fs = std::filesystem;
namespace code = foliant::exit_code;
using frontend::RunEnd;
using frontend::app::AdviceContext;
using frontend::app::ReaderAdvice;
using platform::KitLastError;

const std::string kReader = FOLIANT_READER;
constexpr const char* kRefusal = "Configuration file not found - run MSETUP.EXE";

void CopySample(const fs::path& dir, bool with_cfg = true) {
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(FOLIANT_SAMPLE_DIR)) {
    if (!with_cfg && entry.path().filename() == "MIDAS.CFG") continue;
    fs::copy_file(entry.path(), dir / entry.path().filename());
  }
}

// Where the kit looks: the issue's folder, else the shell's when only that
// has MIDAS.CFG, else --dir. The kit's trace shows the folder it used.
TEST(FoliantCommand, FindsTunesAndSetupByTheIssueTheShellOrDir) {
  struct Case {
    const char* name;
    bool issue_cfg, shell_cfg, tunes_in_dir;
    std::vector<std::string> extra;
    int expected;
  };
  const Case cases[] = {
      {"beside the issue", true, false, false, {}, code::kOk},
      {"beside the issue before the shell's", true, true, false, {}, code::kOk},
      {"the shell's folder as before", false, true, false, {}, code::kOk},
      {"--dir", false, false, true, {"--dir", "../tunes"}, code::kOk},
      {"neither: refused", false, false, false, {}, code::kRefusedOrFaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = FreshFolder("where");
    CopySample(root / "issue", c.issue_cfg);
    fs::create_directories(root / "shell");
    if (c.shell_cfg) {
      // The shell's folder holds the setup and the tunes, as README advised;
      // a broken first tune there shows when it is used in the issue's place.
      CopySample(root / "shell");
      if (c.issue_cfg) WriteText(root / "shell" / "m1.dat", "not a module");
    }
    if (c.tunes_in_dir) CopySample(root / "tunes");
    WriteText(root / "shell" / "s.txt", "wait 50\n");
    std::vector<std::string> args = {"--headless", "--script", "s.txt", "--trace", "t.jsonl"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back("../issue/sample.issue");
    const ProgramRun run = RunProgram(kReader, args, root / "shell");
    EXPECT_EQ(run.code, c.expected) << run.err;
    if (c.expected == code::kOk) {
      EXPECT_EQ(run.err, "");
      EXPECT_NE(ReadText(root / "shell" / "t.jsonl").find("LoadModule m1.dat"), std::string::npos);
    }
    fs::remove_all(root);
  }
}

// No output replaces a tune of the folder the run reads, which is now the
// issue's, not the shell's: not even an empty one, which an output of
// another name could otherwise take.
TEST(FoliantCommand, OutputsNeverReplaceTheFilesBesideTheIssue) {
  const fs::path root = FreshFolder("beside");
  CopySample(root / "issue");
  WriteText(root / "issue" / "m3.dat", "");
  fs::create_directories(root / "shell");
  WriteText(root / "shell" / "s.txt", "shot a\n");
  WriteText(root / "shell" / "empty", "");
  const ProgramRun run = RunProgram(
      kReader,
      {"--headless", "--script", "s.txt", "--trace", "../issue/m3.dat", "../issue/sample.issue"},
      root / "shell");
  EXPECT_EQ(run.code, code::kCantCreate) << run.err;
  EXPECT_EQ(ReadText(root / "issue" / "m3.dat"), "");
  // An empty file that is no input may be replaced.
  const ProgramRun ok = RunProgram(
      kReader, {"--headless", "--script", "s.txt", "--trace", "empty", "../issue/sample.issue"},
      root / "shell");
  EXPECT_EQ(ok.code, code::kOk) << ok.err;
  fs::remove_all(root);
}

// The original's line stays as it was, on the text screen and stdout; the
// advice follows on stderr only, never in the trace.
TEST(FoliantCommand, RefusalKeepsTheOriginalLineAndAddsTheCommand) {
  const fs::path root = FreshFolder("refusal");
  CopySample(root / "issue", /*with_cfg=*/false);
  fs::create_directories(root / "shell");
  const ProgramRun run = RunProgram(
      kReader, {"--headless", "--trace", "t.jsonl", "../issue/sample.issue"}, root / "shell");
  EXPECT_EQ(run.code, code::kRefusedOrFaults);
  EXPECT_EQ(run.out, std::string(kRefusal) + "\n");
  const std::string cfg = fs::canonical(root / "issue").string() + "/MIDAS.CFG";
  EXPECT_NE(run.err.find("run: msetup --file " + cfg + ", or for every issue: msetup --user\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadText(root / "shell" / "t.jsonl").find("msetup"), std::string::npos);
  fs::remove_all(root);
}

// The per-user MIDAS.CFG is read when the folder of the tunes has none
// (the issue's, the shell's or --dir): never before a folder's own, and
// never replaced by an output. A broken per-user file shows when it is read.
TEST(FoliantCommand, PerUserSetupStandsInForAMissingOne) {
  struct Case {
    const char* name;
    bool issue_cfg;
    const char* user;  // "good", "bad" or "" for none
    std::vector<std::string> extra;
    int expected;
    std::string err_has;  // "" for an empty stderr
  };
  const std::string user_cfg = "config/foliant/MIDAS.CFG";
  const Case cases[] = {
      {"none beside the issue", false, "good", {}, code::kOk, ""},
      {"the issue's own first", true, "bad", {}, code::kOk, ""},
      {"a broken one is read",
       false,
       "bad",
       {},
       code::kKitError,
       user_cfg + " is no sound setup the kit can use; run: msetup --file "},
      {"none in --dir", false, "good", {"--dir", "../tunes"}, code::kOk, ""},
      {"none at all", false, "", {}, code::kRefusedOrFaults, "msetup --user"},
      {"no output over it",
       false,
       "good",
       {"--trace", "../config/foliant/MIDAS.CFG"},
       code::kCantCreate,
       "MIDAS.CFG: it is the sound setup of this run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = FreshFolder("per-user");
    CopySample(root / "issue", c.issue_cfg);
    CopySample(root / "tunes", /*with_cfg=*/false);
    fs::create_directories(root / "shell");
    fs::create_directories(root / "config" / "foliant");
    platform::KitConfig setup;
    if (std::string(c.user) == "bad") setup.mixing_rate = 1000;
    std::string error;
    if (*c.user) {
      ASSERT_TRUE(platform::WriteMidasCfgFile((root / user_cfg).string(), setup, &error)) << error;
    }
    const std::string before = ReadText(root / user_cfg);
    WriteText(root / "shell" / "s.txt", "wait 50\n");
    std::vector<std::string> args = {"--headless", "--script", "s.txt"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back("../issue/sample.issue");
    const ProgramRun run = RunProgram(kReader, args, root / "shell",
                                      {{"XDG_CONFIG_HOME", (root / "config").string()}});
    EXPECT_EQ(run.code, c.expected) << run.err;
    if (c.err_has.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadText(root / user_cfg), before);
    fs::remove_all(root);
  }
}

TEST(FoliantCommand, AdviceNamesTheFileAndTheCommand) {
  const AdviceContext here{"/i/x.issue", "/i", "/i"};
  const AdviceContext shell{"/i/x.issue", "/i", "/s"};
  struct Case {
    const char* name;
    int exit;
    std::vector<std::string> lines;
    KitLastError kit;
    AdviceContext context;
    std::string advice;  // "" for none
  };
  const Case cases[] = {
      {"refusal",
       code::kRefusedOrFaults,
       {kRefusal},
       {},
       here,
       "no MIDAS.CFG in /i; run: msetup --file /i/MIDAS.CFG, or for every issue: msetup --user"},
      {"quoted folder",
       code::kRefusedOrFaults,
       {kRefusal},
       {},
       {"/a b/x.issue", "/a b", "/a b"},
       "no MIDAS.CFG in /a b; run: msetup --file '/a b/MIDAS.CFG', or for every issue: msetup "
       "--user"},
      {"device of the per-user setup",
       code::kKitError,
       {"MIDAS Error: Sound Device hardware failure"},
       {platform::kKitHardwareFailure, "Init", "", ""},
       {"/i/x.issue", "/i", "/i", "/h/.config/foliant/MIDAS.CFG"},
       "the sound device that MIDAS.CFG names cannot be opened here; run: msetup --device detect "
       "--file /h/.config/foliant/MIDAS.CFG"},
      {"device",
       code::kKitError,
       {"MIDAS Error: Sound Device hardware failure"},
       {platform::kKitHardwareFailure, "Init", "", ""},
       here,
       "the sound device that MIDAS.CFG names cannot be opened here; run: msetup --device detect "
       "--file /i/MIDAS.CFG"},
      {"bad setup",
       code::kKitError,
       {"MIDAS Error: Invalid function arguments"},
       {platform::kKitInvalidArguments, "LoadConfig", "MIDAS.CFG", "/s/midas.cfg"},
       shell,
       "/s/midas.cfg is no sound setup the kit can use; run: msetup --file /s/MIDAS.CFG"},
      {"tune missing",
       code::kKitError,
       {"MIDAS Error: File does not exist"},
       {platform::kKitFileNotFound, "LoadModule", "m3.dat", "/i/m3.dat"},
       here,
       "m3.dat is missing beside the issue (in /i)"},
      {"tune missing in the shell's folder",
       code::kKitError,
       {"MIDAS Error: File does not exist"},
       {platform::kKitFileNotFound, "LoadModule", "m3.dat", "/s/m3.dat"},
       shell,
       "m3.dat is missing in /s"},
      {"not a module",
       code::kKitError,
       {"MIDAS Error: Invalid module file"},
       {platform::kKitInvalidModule, "LoadModule", "m2.dat", "/i/m2.dat"},
       here,
       "m2.dat is not a ProTracker module (/i/m2.dat)"},
      {"datafile",
       code::kDataFile,
       {"DataFile error: read of ..."},
       {},
       here,
       "the issue file /i/x.issue is damaged or cut short; see: foliant-issue check /i/x.issue"},
      {"orderly end", code::kOk, {}, {}, here, ""},
      {"break", code::kBreak, {}, {}, here, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReaderAdvice(RunEnd{c.exit, c.lines}, c.kit, c.context), c.advice) << c.name;
  }
}

TEST(FoliantCommand, VersionNamesTheCommitAndTheLibraries) {
  const fs::path dir = FreshFolder("version");
  const ProgramRun run = RunProgram(kReader, {"--version"}, dir);
  EXPECT_EQ(run.code, code::kOk);
  EXPECT_TRUE(std::regex_match(run.out, std::regex("foliant [0-9][^\\s]*\n"
                                                   "commit ([0-9a-f]{7,40}|unknown)\n"
                                                   "SDL2 [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                                   // the libxmp this build compiles
                                                   "libxmp " XMP_VERSION "\n")))
      << run.out;
  const ProgramRun help = RunProgram(kReader, {"--help"}, dir);
  EXPECT_EQ(help.code, code::kOk);
  EXPECT_EQ(help.out.rfind("Foliant reads", 0), 0u);
  for (const char* part : {"Usage: foliant ", "Keys:", "Buttons", "Exit codes:", "255"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  fs::remove_all(dir);
}

// An issue whose section 3 has a second entry of two pages: the sample's
// source with a page break in that article.
fs::path PackTwoPageIssue(const fs::path& root) {
  const fs::path source = root / "source";
  fs::copy(FOLIANT_SAMPLE_SOURCE, source, fs::copy_options::recursive);
  std::string text = ReadText(source / "section3.txt");
  const size_t second_page = text.find("Arpeggio, znak");
  EXPECT_NE(second_page, std::string::npos);
  text.insert(second_page, "{page}\n");
  WriteText(source / "section3.txt", text);
  CopySample(root / "issue");
  const ProgramRun pack =
      RunProgram(FOLIANT_ISSUE_TOOL, {"pack", source.string(), "-o", "two.issue"}, root / "issue");
  EXPECT_EQ(pack.code, 0) << pack.err;
  return root / "issue" / "two.issue";
}

// --open walks as a person would: the same pixels as the keys of that walk.
TEST(FoliantCommand, OpenShowsWhatTheKeysShow) {
  const fs::path root = FreshFolder("open");
  const fs::path issue = PackTwoPageIssue(root);
  const fs::path dir = root / "issue";
  WriteText(dir / "road.txt",
            "key down\nkey down\nkey enter\nkey down\nkey enter\nkey right\nshot x\n");
  WriteText(dir / "shot.txt", "shot x\n");
  const ProgramRun road = RunProgram(
      kReader, {"--headless", "--script", "road.txt", "--shots", "road", issue.string()}, dir);
  const ProgramRun open = RunProgram(
      kReader,
      {"--headless", "--script", "shot.txt", "--shots", "open", "--open", "3/2/2", issue.string()},
      dir);
  ASSERT_EQ(road.code, code::kOk) << road.err;
  ASSERT_EQ(open.code, code::kOk) << open.err;
  const std::string shot = ReadText(dir / "road" / "x.png");
  EXPECT_FALSE(shot.empty());
  EXPECT_TRUE(shot == ReadText(dir / "open" / "x.png")) << "--open 3/2/2 differs from the walk";
  // And the walk's last step counts: page 2, not page 1.
  const ProgramRun first = RunProgram(
      kReader,
      {"--headless", "--script", "shot.txt", "--shots", "first", "--open", "3/2", issue.string()},
      dir);
  ASSERT_EQ(first.code, code::kOk) << first.err;
  EXPECT_FALSE(shot == ReadText(dir / "first" / "x.png"));

  // Out of range: a command-line error, and nothing runs.
  for (const char* target : {"0", "5", "3/0", "3/99", "3/2/3", "3/2/2/1", "x", ""}) {
    fs::remove_all(dir / "none");
    const ProgramRun bad = RunProgram(
        kReader,
        {"--headless", "--script", "shot.txt", "--shots", "none", "--open", target, issue.string()},
        dir);
    EXPECT_EQ(bad.code, code::kUsage) << target;
    EXPECT_NE(bad.err.find("--open"), std::string::npos) << target;
    EXPECT_FALSE(fs::exists(dir / "none")) << target;
  }
  fs::remove_all(root);
}

// The window walks --open as the headless front end does, and the sound
// library's own lines about a missing sound card stay off stderr.
TEST(FoliantCommand, OpenWalksTheSameInTheWindow) {
  using frontend::FindInPath;
  const std::string xvfb = FindInPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(FindInPath("xdotool").empty()) << "xdotool is needed beside Xvfb";
  const fs::path root = FreshFolder("open-window");
  const fs::path issue = PackTwoPageIssue(root);
  const fs::path dir = root / "issue";
  WriteText(dir / "shot.txt", "shot x\n");
  const ProgramRun headless = RunProgram(
      kReader,
      {"--headless", "--no-mouse", "--script", "shot.txt", "--open", "3/2/2", issue.string()}, dir);
  ASSERT_EQ(headless.code, code::kOk) << headless.err;
  frontend::RgbImage expected;
  std::string error;
  ASSERT_TRUE(frontend::ReadPng((dir / "x.png").string(), &expected, &error)) << error;

  frontend::XServer x;
  ASSERT_TRUE(x.Start(xvfb)) << "Xvfb did not start";
  const fs::path log = root / "window.log";
  const pid_t pid =
      frontend::Spawn({kReader, "--scale", "1", "--no-mouse", "--open", "3/2/2", issue.string()},
                      x.display(), log.string());
  std::string window;
  EXPECT_EQ(frontend::WaitForWindowPixels(x.display(), "Foliant - two.issue", &window, expected,
                                          (root / "capture.xwd").string(), std::chrono::seconds(60),
                                          nullptr, pid),
            0u)
      << "the window's --open differs from the headless one";
  int status = -1;
  frontend::SignalAndWait(pid, SIGTERM, std::chrono::seconds(10), &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Nothing else on stderr: one line without a sound device, none with.
  const std::string err = ReadText(log);
  EXPECT_TRUE(err.empty() || err == "foliant: no sound device: playing silently\n") << err;
  fs::remove_all(root);
}

// An issue started by its "#!" line looks beside itself too: run from
// another folder without MIDAS.CFG beside it, it refuses and names that
// folder.
TEST(FoliantCommand, AnIssueStartedByItsFirstLineLooksBesideItself) {
  using frontend::FindInPath;
  const std::string xvfb = FindInPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path root = FreshFolder("launcher");
  CopySample(root / "issue", /*with_cfg=*/false);
  fs::create_directories(root / "shell");
  frontend::XServer x;
  ASSERT_TRUE(x.Start(xvfb)) << "Xvfb did not start";
  const fs::path log = root / "run.log";
  const std::string path = fs::path(kReader).parent_path().string() + ":/usr/bin:/bin";
  // The child starts in the test's current folder: the test steps into
  // the shell's folder for the start.
  const fs::path here = fs::current_path();
  fs::current_path(root / "shell");
  const pid_t pid = frontend::Spawn({"../issue/sample.issue"}, x.display(), log.string(),
                                    {{"PATH", path},
                                     {"HOME", (root / "home").string()},
                                     {"XDG_CONFIG_HOME", (root / "home" / ".config").string()}});
  fs::current_path(here);
  int status = -1;
  ASSERT_TRUE(frontend::WaitForExit(pid, std::chrono::seconds(60), &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == code::kRefusedOrFaults);
  const std::string out = ReadText(log);
  EXPECT_NE(out.find(kRefusal), std::string::npos) << out;
  EXPECT_NE(out.find("run: msetup --file " + fs::canonical(root / "issue").string() + "/MIDAS.CFG"),
            std::string::npos)
      << out;
  fs::remove_all(root);
}

// The message box of the run `pid`: a dialog window of that name (not the
// reader's own window); "" when none came in time, the run ended or its
// `log` says that it cannot show one.
std::string FindMessageBox(const std::string& display, const std::string& name, pid_t pid,
                           const fs::path& log, std::chrono::seconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until && frontend::ProgramRuns(pid) &&
         ReadText(log).find("cannot show the message box") == std::string::npos) {
    // The box's name is UTF-8 only, which xdotool's search does not read:
    // the top-level windows as xwininfo lists them, `0x600002 "name": ...`.
    std::istringstream lines(frontend::Tool(display, "xwininfo -root -children"));
    for (std::string line; std::getline(lines, line);) {
      const size_t id_at = line.find("0x");
      if (id_at == std::string::npos || line.find(" \"" + name + "\"") == std::string::npos) {
        continue;
      }
      const std::string id = line.substr(id_at, line.find(' ', id_at) - id_at);
      const std::string type = frontend::Tool(display, "xprop -id " + id + " _NET_WM_WINDOW_TYPE");
      if (type.find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos) return id;
    }
    usleep(100000);
  }
  return "";
}

// Started from the desktop, a refusal for want of MIDAS.CFG is shown in a
// box that waits for the person and offers to write the per-user setup:
// Esc closes it, Enter writes it and starts the reader again. Started from
// a terminal, the same refusal ends at once, without a box.
TEST(FoliantCommand, ADesktopRefusalAsksInABoxATerminalOneDoesNot) {
  using frontend::FindInPath;
  const std::string xvfb = FindInPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(FindInPath("xdotool").empty()) << "xdotool is needed beside Xvfb";
  ASSERT_FALSE(FindInPath("xprop").empty() || FindInPath("xwininfo").empty())
      << "xprop and xwininfo (x11-utils) are needed beside Xvfb";
  const fs::path root = FreshFolder("desktop");
  CopySample(root / "issue", /*with_cfg=*/false);
  const fs::path issue = root / "issue" / "sample.issue";
  const fs::path user_cfg = root / "config" / "foliant" / "MIDAS.CFG";
  const frontend::Environment env = {{"HOME", (root / "home").string()},
                                     {"XDG_CONFIG_HOME", (root / "config").string()}};
  frontend::XServer x;
  ASSERT_TRUE(x.Start(xvfb)) << "Xvfb did not start";
  const fs::path log = root / "run.log";
  const auto start = [&](std::vector<std::string> args) {
    args.insert(args.begin(), kReader);
    args.push_back(issue.string());
    return frontend::Spawn(args, x.display(), log.string(), env);
  };
  const auto end = [](pid_t pid, std::chrono::seconds wait) {
    int status = -1;
    if (!frontend::WaitForExit(pid, wait, &status)) {
      kill(pid, SIGKILL);
      frontend::WaitForExit(pid, std::chrono::seconds(10), &status);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  };

  pid_t pid = start({"--scale", "1"});
  EXPECT_EQ(end(pid, std::chrono::seconds(60)), code::kRefusedOrFaults) << ReadText(log);

  pid = start({"--from-desktop", "--scale", "1"});
  std::string box =
      FindMessageBox(x.display(), "Foliant - sample.issue", pid, log, std::chrono::seconds(60));
  if (box.empty() && ReadText(log).find("cannot show the message box") != std::string::npos) {
    end(pid, std::chrono::seconds(10));
    fs::remove_all(root);
    GTEST_SKIP() << "the X server cannot show a message box (no X fonts: xfonts-base)";
  }
  ASSERT_NE(box, "") << "no message box: " << ReadText(log);
  frontend::Tool(x.display(), "xdotool key --window " + box + " Escape");
  EXPECT_EQ(end(pid, std::chrono::seconds(30)), code::kRefusedOrFaults) << ReadText(log);
  EXPECT_FALSE(fs::exists(user_cfg)) << "Esc wrote the setup";

  // Enter: the per-user setup is written and the reader starts on it.
  pid = start({"--from-desktop", "--scale", "1", "--no-mouse"});
  box = FindMessageBox(x.display(), "Foliant - sample.issue", pid, log, std::chrono::seconds(60));
  ASSERT_NE(box, "") << "no message box: " << ReadText(log);
  frontend::Tool(x.display(), "xdotool key --window " + box + " Return");
  const fs::path shots = root / "shots";
  fs::create_directories(shots);
  WriteText(shots / "s.txt", "shot title\n");
  CopySample(shots / "issue");
  const ProgramRun headless =
      RunProgram(kReader, {"--headless", "--no-mouse", "--script", "../s.txt", "sample.issue"},
                 shots / "issue");
  ASSERT_EQ(headless.code, code::kOk) << headless.err;
  frontend::RgbImage title;
  std::string error;
  ASSERT_TRUE(frontend::ReadPng((shots / "issue" / "title.png").string(), &title, &error)) << error;
  std::string window;
  EXPECT_EQ(frontend::WaitForWindowPixels(x.display(), "Foliant - sample.issue", &window, title,
                                          (root / "capture.xwd").string(), std::chrono::seconds(60),
                                          nullptr, pid),
            0u)
      << "the reader did not start again on the setup written: " << ReadText(log);
  kill(pid, SIGTERM);
  EXPECT_EQ(end(pid, std::chrono::seconds(30)), code::kOk) << ReadText(log);
  platform::KitConfig written;
  ASSERT_TRUE(platform::ReadMidasCfgFile(user_cfg.string(), &written, &error)) << error;
  EXPECT_EQ(written.device, platform::kDeviceDetect);
  EXPECT_NE(ReadText(log).find("wrote " + user_cfg.string()), std::string::npos) << ReadText(log);
  fs::remove_all(root);
}

namespace text_view {

// The 16-bit stereo frames of a WAV file written by --audio-out.
std::vector<int16_t> WavSamples(const fs::path& path) {
  const std::string bytes = ReadText(path);
  std::vector<int16_t> samples;
  if (bytes.size() < 44) return samples;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    samples.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  }
  return samples;
}

ProgramRun RunWithState(const std::vector<std::string>& args, const fs::path& dir,
                        const fs::path& state) {
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  ProgramRun run = RunProgram(kReader, args, dir);
  unsetenv("XDG_STATE_HOME");
  return run;
}

// Runs the reader and tells whether it loaded espeak-ng (the dynamic
// loader's own log of the files it opens).
ProgramRun RunNotingEspeak(const std::vector<std::string>& args, const fs::path& dir,
                           bool* loaded) {
  const fs::path log = dir / "ld-log";
  setenv("LD_DEBUG", "files", 1);
  setenv("LD_DEBUG_OUTPUT", log.c_str(), 1);
  ProgramRun run = RunProgram(kReader, args, dir);
  unsetenv("LD_DEBUG");
  unsetenv("LD_DEBUG_OUTPUT");
  *loaded = false;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("ld-log", 0) != 0) continue;
    *loaded = *loaded || ReadText(entry.path()).find("libespeak-ng") != std::string::npos;
    fs::remove(entry.path());
  }
  return run;
}

}  // namespace text_view

// --resume: a run that reads section 2, entry 1, page 2 and quits; the next
// run with --resume starts on that page. Without the flag nothing is kept,
// and --open wins over a kept place.
TEST(FoliantCommand, ResumeGoesBackToThePageLastRead) {
  const fs::path root = FreshFolder("resume");
  CopySample(root / "issue");
  const fs::path dir = root / "issue", state = root / "state";
  WriteText(dir / "read.txt", "key down\nkey enter\nkey enter\nkey right\nshot read\nkey esc\n");
  WriteText(dir / "shot.txt", "shot x\n");
  const auto args = [&](std::vector<std::string> a) {
    a.insert(a.begin(), {"--headless", "--shots", "."});
    a.push_back("sample.issue");
    return a;
  };

  ProgramRun run = text_view::RunWithState(args({"--script", "read.txt"}), dir, state);
  ASSERT_EQ(run.code, code::kOk) << run.err;
  EXPECT_FALSE(fs::exists(state)) << "a run without --resume kept its place";

  run = text_view::RunWithState(args({"--script", "read.txt", "--resume"}), dir, state);
  ASSERT_EQ(run.code, code::kOk) << run.err;
  ASSERT_TRUE(fs::is_directory(state / "foliant"));
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(state / "foliant")) {
    ++files;
    EXPECT_EQ(ReadText(entry.path()), "2/1/2\n") << entry.path();
  }
  EXPECT_EQ(files, 1u) << "one file per issue, no temporary left";

  run = text_view::RunWithState(args({"--script", "shot.txt", "--resume"}), dir, state);
  ASSERT_EQ(run.code, code::kOk) << run.err;
  const std::string read = ReadText(dir / "read.png");
  EXPECT_FALSE(read.empty());
  EXPECT_TRUE(read == ReadText(dir / "x.png")) << "--resume did not show the page last read";

  run = text_view::RunWithState(args({"--script", "shot.txt", "--resume", "--open", "2/1"}), dir,
                                state);
  ASSERT_EQ(run.code, code::kOk) << run.err;
  EXPECT_FALSE(read == ReadText(dir / "x.png")) << "--open did not win over --resume";
  fs::remove_all(root);
}

// A kept place that cannot be used is passed over (the title screen
// shows), and a place that cannot be kept is an error, 73, naming the file.
TEST(FoliantCommand, ResumePassesOverUnusablePlacesAndSaysWhenItCannotKeepOne) {
  const fs::path root = FreshFolder("resume-bad");
  CopySample(root / "issue");
  const fs::path dir = root / "issue", state = root / "state";
  WriteText(dir / "shot.txt", "shot x\n");
  ProgramRun run = RunProgram(kReader, {"--headless", "--script", "shot.txt", "sample.issue"}, dir);
  ASSERT_EQ(run.code, code::kOk) << run.err;
  const std::string title = ReadText(dir / "x.png");
  const std::string key = frontend::app::FileSha256((dir / "sample.issue").string());
  ASSERT_EQ(key.size(), 64u);
  fs::create_directories(state / "foliant");
  for (const char* kept : {"9/9/9\n", "2/99/1\n", "not a place\n", "2/1\n", ""}) {
    SCOPED_TRACE(kept);
    WriteText(state / "foliant" / (key + ".place"), kept);
    fs::remove(dir / "x.png");
    run = text_view::RunWithState(
        {"--headless", "--script", "shot.txt", "--resume", "sample.issue"}, dir, state);
    ASSERT_EQ(run.code, code::kOk) << run.err;
    EXPECT_TRUE(ReadText(dir / "x.png") == title) << "did not start on the title screen";
  }

  // The state folder is a file: the place cannot be kept.
  fs::remove_all(state);
  WriteText(state, "");
  WriteText(dir / "read.txt", "key down\nkey enter\nkey enter\nkey esc\n");
  run = text_view::RunWithState({"--headless", "--script", "read.txt", "--resume", "sample.issue"},
                                dir, state);
  EXPECT_EQ(run.code, code::kCantCreate);
  EXPECT_NE(run.err.find("--resume"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find((state / "foliant").string()), std::string::npos) << run.err;
  fs::remove_all(root);
}

// F5 reads the page aloud into --audio-out over the music, lowered to a
// quarter; F5 again or Esc ends it, and from there the music is as it
// would have been. A screen without text says nothing.
TEST(FoliantCommand, F5ReadsThePageAloudOverTheLoweredMusic) {
  const fs::path root = FreshFolder("speech");
  CopySample(root / "issue");
  const fs::path dir = root / "issue";
  struct Case {
    const char* name;
    const char* stop;  // the step that ends the speech
  };
  WriteText(dir / "music.txt", "key down\nkey enter\nkey enter\nwait 5000\n");
  bool loaded = true;
  ProgramRun run = text_view::RunNotingEspeak(
      {"--headless", "--script", "music.txt", "--audio-out", "music.wav", "sample.issue"}, dir,
      &loaded);
  ASSERT_EQ(run.code, code::kOk) << run.err;
  EXPECT_FALSE(loaded) << "a run that never speaks loaded espeak-ng";
  const std::vector<int16_t> music = text_view::WavSamples(dir / "music.wav");
  ASSERT_GT(music.size(), 44100u * 2 * 4);
  for (const Case& c : {Case{"F5 again", "key f5"}, Case{"Esc", "key esc"}}) {
    SCOPED_TRACE(c.name);
    WriteText(dir / "speak.txt", std::string("key down\nkey enter\nkey enter\nwait 500\nkey f5\n"
                                             "wait 2000\n") +
                                     c.stop + "\nwait 1500\n");
    run = text_view::RunNotingEspeak(
        {"--headless", "--script", "speak.txt", "--audio-out", "speak.wav", "sample.issue"}, dir,
        &loaded);
    ASSERT_EQ(run.code, code::kOk) << run.err;
    EXPECT_TRUE(loaded);
    const std::vector<int16_t> speak = text_view::WavSamples(dir / "speak.wav");
    ASSERT_LE(speak.size(), music.size());
    // The frame of the F5 press: the first that differs from the music.
    size_t first = 0;
    while (first < music.size() && speak[first] == music[first]) ++first;
    ASSERT_LT(first, music.size()) << "F5 made no speech";
    // Two seconds of speech: the voice is what is left over the lowered
    // music, the same in both channels, and loud enough to hear.
    first &= ~size_t(1);
    double voice_power = 0;
    size_t unequal = 0;
    const size_t frames = 44100 * 3 / 2;
    for (size_t k = 0; k < frames; ++k) {
      const size_t i = first + 2 * k;
      const int left = speak[i] - music[i] * 64 / 256;
      const int right = speak[i + 1] - music[i + 1] * 64 / 256;
      if (std::abs(speak[i]) < 32000 && left != right) ++unequal;
      voice_power += double(left) * left;
    }
    EXPECT_LT(unequal, frames / 100) << "the music was not lowered under a mono voice";
    EXPECT_GT(std::sqrt(voice_power / frames), 300.0) << "the speech is too quiet";
    // The last second: the music alone again, as without the speech (the
    // music goes by the clock alone).
    const size_t tail = 44100 * 2;
    EXPECT_TRUE(std::equal(speak.end() - tail, speak.end(), music.begin() + (speak.size() - tail)))
        << "the speech did not stop";
  }

  // The music stopped (button 2): the kit has closed its device, and the
  // speech plays over silence, silent again after F5.
  WriteText(dir / "quiet.txt",
            "key down\nkey enter\nkey enter\nclick left 120 460\nwait 1000\nkey f5\n"
            "wait 1500\nkey f5\nwait 1000\n");
  run = RunProgram(
      kReader, {"--headless", "--script", "quiet.txt", "--audio-out", "quiet.wav", "sample.issue"},
      dir);
  ASSERT_EQ(run.code, code::kOk) << run.err;
  const std::vector<int16_t> quiet = text_view::WavSamples(dir / "quiet.wav");
  const auto loud = [&](size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < std::min(to, quiet.size()); ++i) n += std::abs(quiet[i]) > 1000;
    return n;
  };
  ASSERT_GT(quiet.size(), 44100u * 2 * 3);
  // The speech's first sound: the first loud sample after half a second of
  // silence that follows the music.
  size_t start = 0, last_loud = 0;
  for (size_t i = 0; i < quiet.size() && start == 0; ++i) {
    if (std::abs(quiet[i]) <= 1000) continue;
    if (last_loud > 0 && i - last_loud > 44100) start = i;
    last_loud = i;
  }
  const size_t silent_from = quiet.size() - 44100 * 2 * 3 / 4;
  ASSERT_NE(start, 0u) << "no speech after the music stopped";
  EXPECT_GT(loud(start, start + 44100), 1000u);
  EXPECT_EQ(loud(silent_from, quiet.size()), 0u) << "the speech did not stop";

  // The title screen shows no text: F5 there leaves the audio as a key
  // the reader does not take (F6) does.
  WriteText(dir / "title.txt", "wait 500\nkey f5\nwait 1000\n");
  WriteText(dir / "still.txt", "wait 500\nkey f6\nwait 1000\n");
  for (const char* script : {"title", "still"}) {
    run = RunProgram(kReader,
                     {"--headless", "--script", std::string(script) + ".txt", "--audio-out",
                      std::string(script) + ".wav", "sample.issue"},
                     dir);
    ASSERT_EQ(run.code, code::kOk) << run.err;
  }
  EXPECT_TRUE(ReadText(dir / "title.wav") == ReadText(dir / "still.wav"));
  fs::remove_all(root);
}

// The voice is made at a lower rate than the device's: raised to the
// device's rate it carries nothing above its own band (no images of the
// voice mirrored about its rate, heard as a hiss).
TEST(FoliantCommand, F5SpeechCarriesNothingAboveTheVoicesBand) {
  const fs::path root = FreshFolder("speech-band");
  CopySample(root / "issue");
  const fs::path dir = root / "issue";
  // The music stopped first, so the speech plays over silence.
  WriteText(dir / "speak.txt",
            "key down\nkey enter\nkey enter\nclick left 120 460\nwait 1000\nkey f5\n"
            "wait 2500\n");
  const ProgramRun run = RunProgram(
      kReader, {"--headless", "--script", "speak.txt", "--audio-out", "speak.wav", "sample.issue"},
      dir);
  ASSERT_EQ(run.code, code::kOk) << run.err;
  const std::vector<int16_t> wav = text_view::WavSamples(dir / "speak.wav");
  // The speech's first frame: the first loud one after a second of silence.
  size_t start = 0, last_loud = 0;
  for (size_t i = 0; i < wav.size() && start == 0; i += 2) {
    if (std::abs(wav[i]) <= 1000) continue;
    if (last_loud > 0 && i - last_loud > 44100 * 2) start = i;
    last_loud = i;
  }
  ASSERT_NE(start, 0u) << "no speech after the music stopped";
  const size_t frames = 44100 * 2;
  ASSERT_GE(wav.size(), start + 2 * frames);
  const double voice = PowerAboveDb(wav, start, 2, frames, 44100, 0);
  EXPECT_GT(voice, -40.0) << "the window holds no speech";
  const double high = PowerAboveDb(wav, start, 2, frames, 44100, 11500);
  EXPECT_LT(high, -80.0) << "the speech carries " << high << " dB above 11.5 kHz (the voice "
                         << voice << " dB)";
  fs::remove_all(root);
}

// The window opened at page 2/1 of a fresh copy of the sample under a
// private X server, once it shows what the headless reader shows there;
// ended by SIGTERM.
class WindowAtPage {
 public:
  // Empty when the window shows the page, else why not.
  std::string Open(const std::string& name, const frontend::Environment& env = {}) {
    const std::string xvfb = frontend::FindInPath("Xvfb");
    root_ = FreshFolder(name);
    CopySample(root_ / "issue");
    const fs::path dir = root_ / "issue";
    WriteText(dir / "shot.txt", "shot x\n");
    const ProgramRun headless = RunProgram(
        kReader,
        {"--headless", "--no-mouse", "--script", "shot.txt", "--open", "2/1", "sample.issue"}, dir);
    if (headless.code != code::kOk) return "the headless shot: " + headless.err;
    frontend::RgbImage expected;
    std::string error;
    if (!frontend::ReadPng((dir / "x.png").string(), &expected, &error)) return error;
    if (!x_.Start(xvfb)) return "Xvfb did not start";
    log_ = root_ / "window.log";
    pid_ = frontend::Spawn(
        {kReader, "--scale", "1", "--no-mouse", "--open", "2/1", (dir / "sample.issue").string()},
        x_.display(), log_.string(), env);
    const size_t differ = frontend::WaitForWindowPixels(
        x_.display(), "Foliant - sample.issue", &window_, expected,
        (root_ / "capture.xwd").string(), std::chrono::seconds(60), nullptr, pid_);
    if (differ != 0) return std::to_string(differ) + " pixels differ: " + ReadText(log_);
    return "";
  }
  // Runs a tool on the window's display ("WINDOW" stands for its id).
  std::string Tool(const std::string& command) {
    return frontend::Tool(x_.display(), std::regex_replace(command, std::regex("WINDOW"), window_));
  }
  // SIGTERM, then the wait status (SIGKILL after 10 s).
  int Term() {
    int status = -1;
    frontend::SignalAndWait(pid_, SIGTERM, std::chrono::seconds(10), &status);
    pid_ = -1;
    return status;
  }
  std::string Log() const { return ReadText(log_); }
  ~WindowAtPage() {
    if (pid_ > 0) Term();
    x_.Stop();
    if (!root_.empty()) fs::remove_all(root_);
  }

 private:
  fs::path root_, log_;
  frontend::XServer x_;
  pid_t pid_ = -1;
  std::string window_;
};

// F5 without a sound device says so in the window's title for a few
// seconds (and once on stderr); then the title is the issue's again.
TEST(FoliantCommand, F5WithoutASoundDeviceSaysSoInTheTitle) {
  using frontend::FindInPath;
  if (FindInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(FindInPath("xdotool").empty() || FindInPath("xprop").empty())
      << "xdotool and xprop are needed beside Xvfb";
  WindowAtPage w;
  // An audio driver that is not there: no device for the music or the speech.
  const std::string why = w.Open("speech-title", {{"SDL_AUDIODRIVER", "none-such"}});
  ASSERT_EQ(why, "");
  w.Tool("xdotool windowfocus --sync WINDOW key F5");
  // The title as the desktop reads it (a title set after the start is
  // UTF-8 only, which xdotool's search does not read).
  const auto title_becomes = [&](const std::string& title) {
    const std::string line = "_NET_WM_NAME(UTF8_STRING) = \"" + title + "\"\n";
    for (int i = 0; i < 300; ++i) {
      if (w.Tool("xprop -id WINDOW _NET_WM_NAME") == line) return true;
      usleep(100000);
    }
    return false;
  };
  EXPECT_TRUE(title_becomes("Foliant - sample.issue - no sound device for the speech")) << w.Log();
  EXPECT_TRUE(title_becomes("Foliant - sample.issue")) << "the title did not come back";
  const int status = w.Term();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(w.Log().find("foliant: no sound device for the speech"), std::string::npos) << w.Log();
}

// Ctrl+C in the window puts the page's text on the clipboard as UTF-8.
TEST(FoliantCommand, CtrlCCopiesThePageToTheClipboard) {
  using frontend::FindInPath;
  if (FindInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(FindInPath("xdotool").empty()) << "xdotool is needed beside Xvfb";
  ASSERT_FALSE(FindInPath("xclip").empty()) << "xclip is needed beside Xvfb";
  WindowAtPage w;
  const std::string why = w.Open("clipboard");
  ASSERT_EQ(why, "");
  w.Tool("xdotool windowfocus --sync WINDOW key ctrl+c");
  std::string text;
  for (int i = 0; i < 50 && text.empty(); ++i) {
    text = w.Tool("xclip -o -selection clipboard 2>/dev/null");
    if (text.empty()) usleep(100000);
  }
  w.Term();
  // The page's words as the source text has them (the tool wraps them
  // into the page's lines), Polish letters in UTF-8.
  ASSERT_FALSE(text.empty()) << "nothing on the clipboard";
  const auto words = [](const std::string& t) {
    return std::regex_replace(t, std::regex("\\s+"), " ");
  };
  const std::string start = words(text.substr(0, text.find("\n\n")));
  EXPECT_NE(start.find("Każdy"), std::string::npos) << start;
  EXPECT_NE(words(ReadText(fs::path(FOLIANT_SAMPLE_SOURCE) / "section2.txt")).find(start),
            std::string::npos)
      << start;
  EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 5) << text;
}

}  // namespace
}  // namespace foliant::testing
