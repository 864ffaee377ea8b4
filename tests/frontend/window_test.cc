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
#include "x11_close.h"
#include "xwd_image.h"

namespace foliant::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& display,
            const std::string& output) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    // In a sanitizer build the system's display and sound libraries leak a
    // little at exit; the exit code must stay the program's.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", ((asan ? std::string(asan) + ":" : "") + "detect_leaks=0").c_str(), 1);
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Runs a tool on the display and returns what it printed (exit status in
// *status).
std::string Tool(const std::string& display, const std::string& command, int* status = nullptr) {
  const std::string line = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  FILE* pipe = popen(line.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pipe ? pclose(pipe) : -1;
  if (status) *status = rc;
  return out;
}

// A private X server on a free display, ended with the test.
class XServer {
 public:
  bool Start(const std::string& xvfb) {
    for (int n = 100 + getpid() % 400, tries = 0; tries < 20; ++n, ++tries) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (fs::exists(socket) || fs::exists(lock)) continue;
      display_ = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(xvfb.c_str(), "Xvfb", display_.c_str(), "-screen", "0", "1600x1200x24", "-nolisten",
              "tcp", static_cast<char*>(nullptr));
        _exit(127);
      }
      for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;  // it could not take this display
        }
        if (fs::exists(socket)) return true;
        std::this_thread::sleep_for(50ms);
      }
      Stop();
    }
    return false;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  ~XServer() { Stop(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

RgbImage ScaleBy(const RgbImage& in, int s) {
  RgbImage out;
  out.width = in.width * s;
  out.height = in.height * s;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 3; ++c)
        out.rgb[(size_t(y) * out.width + x) * 3 + c] =
            in.rgb[(size_t(y / s) * in.width + x / s) * 3 + c];
  return out;
}

// Captures the window until it shows `expected` or the time runs out;
// returns the number of differing pixels of the last capture.
// `nudge` runs before each capture (input that must reach the program
// whenever it is ready for it).
size_t WaitForPixels(const std::string& display, const std::string& window,
                     const RgbImage& expected, const fs::path& capture,
                     const std::function<void()>& nudge = {}) {
  size_t differing = SIZE_MAX;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < until) {
    if (nudge) {
      nudge();
      std::this_thread::sleep_for(200ms);
    }
    int status;
    Tool(display, "xwd -silent -id " + window + " -out " + capture.string(), &status);
    RgbImage shown;
    std::string error;
    if (status == 0 && ReadXwd(capture.string(), &shown, &error) && shown.width == expected.width &&
        shown.height == expected.height) {
      differing = 0;
      for (size_t i = 0; i < shown.rgb.size(); i += 3) {
        differing += shown.rgb[i] != expected.rgb[i] || shown.rgb[i + 1] != expected.rgb[i + 1] ||
                     shown.rgb[i + 2] != expected.rgb[i + 2];
      }
      if (differing == 0) return 0;
    }
    std::this_thread::sleep_for(100ms);
  }
  return differing;
}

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
  ASSERT_EQ(RunFrontend(o, platform::PcConfig{}, RunDemo, nullptr, "demo"), 0);
  RgbImage text, graphics;
  std::string error;
  ASSERT_TRUE(ReadPng((dir / "text.png").string(), &text, &error)) << error;
  ASSERT_TRUE(ReadPng((dir / "graphics.png").string(), &graphics, &error)) << error;

  XServer x;
  ASSERT_TRUE(x.Start(xvfb)) << "Xvfb did not start";
  const pid_t demo =
      Spawn({FOLIANT_DEMO_PATH, "--scale", "2"}, x.display(), (dir / "window.log").string());
  std::string window;
  for (int i = 0; i < 100 && window.empty(); ++i) {
    window = Tool(x.display(), "xdotool search --name 'Foliant platform demo'");
    window = window.substr(0, window.find('\n'));
    if (window.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(window.empty()) << "no window appeared";

  EXPECT_EQ(WaitForPixels(x.display(), window, ScaleBy(text, 2), dir / "text.xwd"), 0u)
      << "the text screen differs from the headless shot";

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
  EXPECT_EQ(WaitForPixels(x.display(), window, ScaleBy(graphics, 2), dir / "graphics.xwd", point),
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

}  // namespace
}  // namespace foliant::frontend
