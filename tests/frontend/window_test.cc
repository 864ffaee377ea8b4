// The window front end under a real X server (Xvfb): it shows exactly the
// pixels of the headless shot of the same state, scaled, and closing the
// window ends the program in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "frontend/app/run.h"
#include "frontend/common/png_file.h"
#include "frontend/demo/demo_program.h"
#include "window_reader/x11_close.h"
#include "window_reader/x_session.h"

namespace foliant::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(WindowTest, ShowsTheHeadlessShotsPixelsScaledAndClosesInOrder) {
  const std::string xvfb = FindInPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(FindInPath("xwd").empty()) << "xwd (x11-apps) is needed beside Xvfb";
  ASSERT_FALSE(FindInPath("xdotool").empty()) << "xdotool is needed beside Xvfb";
  const fs::path dir = fs::temp_directory_path() / ("foliant-window-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);

  // The reference: the headless shots of the text screen and of the
  // graphics screen with the pointer at (100, 50).
  std::ofstream(dir / "script.txt")
      << "shot text\nkey space\nwait 1000\nmouse 100 50\nwait 100\nshot graphics\n";
  FrontendOptions o;
  o.headless = true;
  o.script = (dir / "script.txt").string();
  o.shots_dir = dir.string();
  o.echo_console = false;
  ASSERT_EQ(RunFrontend(o, platform::PcConfig{}, RunDemo, ShownTextRecord{}, nullptr, "demo"), 0);
  RgbImage text, graphics;
  std::string error;
  ASSERT_TRUE(ReadPng((dir / "text.png").string(), &text, &error)) << error;
  ASSERT_TRUE(ReadPng((dir / "graphics.png").string(), &graphics, &error)) << error;

  XServer x;
  ASSERT_TRUE(x.Start(xvfb)) << "Xvfb did not start";
  const pid_t demo =
      Spawn({FOLIANT_DEMO_PATH, "--scale", "2"}, x.display(), (dir / "window.log").string());
  std::string window;
  EXPECT_EQ(WaitForWindowPixels(x.display(), "Foliant platform demo", &window, ScaleBy(text, 2),
                                (dir / "text.xwd").string(), 60s, nullptr, demo),
            0u)
      << "the text screen differs from the headless shot";
  ASSERT_FALSE(window.empty()) << "no window appeared";

  // A key starts the graphics; the pointer goes to screen pixel (100, 50),
  // window pixels (200, 100) to (201, 101) at scale 2.
  // The pointer is moved again before each capture, since the program's
  // mouse driver starts at the middle once the graphics are up.
  Tool(x.display(), "xdotool mousemove --window " + window + " 600 600");
  Tool(x.display(), "xdotool key space");
  const auto point = [&] {
    Tool(x.display(), "xdotool mousemove --window " + window + " 640 480");
    Tool(x.display(), "xdotool mousemove --window " + window + " 201 101");
  };
  EXPECT_EQ(WaitForPixels(x.display(), window, ScaleBy(graphics, 2),
                          (dir / "graphics.xwd").string(), point, 20s, nullptr, demo),
            0u)
      << "the graphics screen differs from the headless shot";

  // Closing the window ends the program in order, with exit code 0.
  int status = -1;
  if (SendWindowClose(x.display(), std::stoul(window))) {
    for (int i = 0; i < 100; ++i) {
      if (waitpid(demo, &status, WNOHANG) == demo) break;
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "closing the window did not end the program with 0";
  }
  if (!WIFEXITED(status)) {
    kill(demo, SIGKILL);
    waitpid(demo, nullptr, 0);
  }
  if (!HasFailure()) fs::remove_all(dir);
}

// The libraries of GL that a process has mapped (libGL, libEGL, Mesa's
// drivers, LLVM), one per line.
std::string GlLibraries(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line, found;
  while (std::getline(maps, line)) {
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    const bool gl = name.rfind("libGL", 0) == 0 || name.rfind("libEGL", 0) == 0 ||
                    name.rfind("libLLVM", 0) == 0 || name.find("_dri") != std::string::npos ||
                    line.find("/dri/") != std::string::npos;
    if (gl && found.find(name) == std::string::npos) found += name + "\n";
  }
  return found;
}

// The default window draws without GL: no GL library is ever mapped. With
// --renderer gl the same check finds them (where GL is installed).
TEST(WindowTest, DefaultWindowMapsNoGlLibrary) {
  const std::string xvfb = FindInPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(FindInPath("xwd").empty()) << "xwd (x11-apps) is needed beside Xvfb";
  ASSERT_FALSE(FindInPath("xdotool").empty()) << "xdotool is needed beside Xvfb";
  const fs::path dir =
      fs::temp_directory_path() / ("foliant-window-gl-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "script.txt") << "shot text\n";
  FrontendOptions o;
  o.headless = true;
  o.script = (dir / "script.txt").string();
  o.shots_dir = dir.string();
  o.echo_console = false;
  ASSERT_EQ(RunFrontend(o, platform::PcConfig{}, RunDemo, ShownTextRecord{}, nullptr, "demo"), 0);
  RgbImage text;
  std::string error;
  ASSERT_TRUE(ReadPng((dir / "text.png").string(), &text, &error)) << error;

  XServer x;
  ASSERT_TRUE(x.Start(xvfb)) << "Xvfb did not start";
  const auto libraries = [&](const std::vector<std::string>& extra, const Environment& env) {
    std::vector<std::string> args = {FOLIANT_DEMO_PATH, "--scale", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t demo = Spawn(args, x.display(), (dir / "window.log").string(), env);
    std::string window;
    EXPECT_EQ(WaitForWindowPixels(x.display(), "Foliant platform demo", &window, text,
                                  (dir / "text.xwd").string(), 60s, nullptr, demo),
              0u);
    const std::string found = GlLibraries(demo);
    kill(demo, SIGKILL);
    waitpid(demo, nullptr, 0);
    return found;
  };
  EXPECT_EQ(libraries({}, {}), "") << "a default window mapped GL";
  EXPECT_EQ(libraries({}, {{"FOLIANT_RENDERER", "software"}}), "");
  if (fs::exists("/usr/lib/x86_64-linux-gnu/libGL.so.1") || fs::exists("/usr/lib/libGL.so.1")) {
    EXPECT_NE(libraries({"--renderer", "gl"}, {}), "") << "--renderer gl drew without GL";
    EXPECT_NE(libraries({}, {{"FOLIANT_RENDERER", "gl"}}), "");
  }
  if (!HasFailure()) fs::remove_all(dir);
}

// SIGTERM and SIGHUP close the window: the program ends in order, with 0,
// and the trace is written in full.
TEST(WindowTest, TermAndHangUpSignalsCloseTheWindowInOrder) {
  const std::string xvfb = FindInPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(FindInPath("xwd").empty()) << "xwd (x11-apps) is needed beside Xvfb";
  ASSERT_FALSE(FindInPath("xdotool").empty()) << "xdotool is needed beside Xvfb";
  const fs::path dir =
      fs::temp_directory_path() / ("foliant-window-signal-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "script.txt") << "shot text\n";
  FrontendOptions o;
  o.headless = true;
  o.script = (dir / "script.txt").string();
  o.shots_dir = dir.string();
  o.echo_console = false;
  ASSERT_EQ(RunFrontend(o, platform::PcConfig{}, RunDemo, ShownTextRecord{}, nullptr, "demo"), 0);
  RgbImage text;
  std::string error;
  ASSERT_TRUE(ReadPng((dir / "text.png").string(), &text, &error)) << error;

  XServer x;
  ASSERT_TRUE(x.Start(xvfb)) << "Xvfb did not start";
  for (const int signal : {SIGTERM, SIGHUP}) {
    const fs::path trace = dir / ("trace-" + std::to_string(signal) + ".jsonl");
    const pid_t demo = Spawn({FOLIANT_DEMO_PATH, "--scale", "1", "--trace", trace.string()},
                             x.display(), (dir / "window.log").string());
    std::string window;
    EXPECT_EQ(WaitForWindowPixels(x.display(), "Foliant platform demo", &window, text,
                                  (dir / "text.xwd").string(), 60s, nullptr, demo),
              0u)
        << "signal " << signal << ": the window did not show the program";
    int status = -1;
    if (!SignalAndWait(demo, signal, 10s, &status)) {
      ADD_FAILURE() << "signal " << signal << " did not end the program";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "signal " << signal << " did not end the program with 0";
    std::ifstream in(trace);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    // The demo's own end: back to the text screen.
    EXPECT_EQ(last, "{\"kind\":\"set_mode\",\"args\":[3],\"text\":\"\"}") << "signal " << signal;
  }
  if (!HasFailure()) fs::remove_all(dir);
}

// A signal as soon as the window is there (before the program has drawn
// anything) also ends the run in order: the handlers are in place before
// the window opens.
TEST(WindowTest, ASignalAsSoonAsTheWindowShowsEndsInOrder) {
  const std::string xvfb = FindInPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(FindInPath("xdotool").empty()) << "xdotool is needed beside Xvfb";
  XServer x;
  ASSERT_TRUE(x.Start(xvfb)) << "Xvfb did not start";
  const std::string log =
      (fs::temp_directory_path() / ("foliant-window-early-" + std::to_string(getpid()))).string();
  for (int i = 0; i < 6; ++i) {
    const int signal = i % 2 ? SIGHUP : SIGTERM;
    const pid_t demo = Spawn({FOLIANT_DEMO_PATH, "--scale", "1"}, x.display(), log);
    // Looks for the window as often as xdotool can.
    std::string window;
    for (int tries = 0; tries < 3000 && window.empty(); ++tries) {
      window = Tool(x.display(), "xdotool search --name 'Foliant platform demo'");
      if (!ProgramRuns(demo)) break;
    }
    int status = -1;
    if (!SignalAndWait(demo, signal, 10s, &status)) {
      ADD_FAILURE() << "signal " << signal << " did not end the program";
      continue;
    }
    EXPECT_FALSE(window.empty()) << "no window";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "signal " << signal << " at the window's first sight: status " << status;
  }
  fs::remove(log);
}

}  // namespace
}  // namespace foliant::frontend
