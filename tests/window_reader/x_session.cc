/*
 * Runs programs as child processes on a private X display and judges them by the pixels their
 * windows show. XServer has to be started first, since its display() is what the other calls take;
 * Spawn then starts the program, and SignalAndWait or WaitForExit ends and reaps it. Both public
 * pixel waits share one loop, WaitFor, which chains FindWindow, CaptureWindow and DifferingPixels
 * until the picture matches, the time runs out or the program ends. Captures go through Xlib when
 * FOLIANT_TEST_X11 is defined, else through xwd and ReadXwd.
 */
#include "window_reader/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "window_reader/xwd_image.h"

#ifdef FOLIANT_TEST_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#endif

namespace foliant::frontend {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The loop condition is <= so that an empty last entry is tried too. With "/a:/b" (size 5) the
// entries are cut at 0 to 2 and 3 to 5, then start becomes 6 and the loop ends.
std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry leaves the bare name, which is looked up in the current directory, as a shell
    // does.
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

// Returns in the parent at once, with -1 when fork fails. The caller has to reap the child. A
// program that cannot be executed shows up later as exit code 127, not as an error here.
pid_t Spawn(const std::vector<std::string>& args, const std::string& display,
            const std::string& output, const Environment& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    // In a sanitizer build the system's display and sound libraries leak a
    // little at exit; the exit code must stay the program's.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", ((asan ? std::string(asan) + ":" : "") + "detect_leaks=0").c_str(), 1);
    // Comes after DISPLAY and ASAN_OPTIONS are set, so an entry of `env` can replace either of
    // them.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit rather than exit: the child must not run the parent's exit handlers or flush its
    // copies of the parent's stdio buffers.
    _exit(127);
  }
  return pid;
}

// Polls because waitpid itself has no time limit. The status is asked for before the clock, so a
// zero timeout still checks once. After true the pid is reaped and must not be waited for or
// signalled again.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout, int* status) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
}

bool SignalAndWait(pid_t pid, int signal, std::chrono::milliseconds patience, int* status) {
  kill(pid, signal);
  if (WaitForExit(pid, patience, status)) return true;
  // SIGKILL cannot be caught, so the wait below needs no time limit. The status of this forced end
  // is dropped; false is the caller's sign of it.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

// *status gets the wait status from pclose, not the bare exit code: on Linux an exit with 1
// arrives as 256. It is -1 when the shell could not be started.
std::string Tool(const std::string& display, const std::string& command, int* status) {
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

std::string FindWindow(const std::string& display, const std::string& name,
                       std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::string window = Tool(display, "xdotool search --name '" + name + "'");
    // xdotool prints one id a line; the first is kept. A zero timeout makes exactly one search,
    // which WaitFor relies on.
    window = window.substr(0, window.find('\n'));
    if (!window.empty() || std::chrono::steady_clock::now() >= until) return window;
    std::this_thread::sleep_for(50ms);
  }
}

// Gives Xvfb the write end of a pipe and reads the display number back a character at a time: "57"
// and a newline make the display ":57".
bool XServer::Start(const std::string& xvfb, const std::string& screen) {
  // The server picks a free display itself and names it once it takes
  // connections, so tests that start servers at the same time never meet.
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: the server keeps going when its last client goes (a
    // probe of the test, a program that ended), so a program that connects
    // then never meets a server in the middle of its reset.
    execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
          "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent has to drop its own write end, or the read below would not see end of file when the
  // server dies before it names a display.
  close(fds[1]);
  std::string number;
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
    pollfd p{fds[0], POLLIN, 0};
    // The short poll lets the loop look at the deadline even while the server stays silent.
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;  // it ended without a display
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // The number is empty when fork failed, the server ended early or the time ran out; Stop then
  // clears away a child that may still be running.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    Stop();
    return false;
  }
  display_ = ":" + number;
  return true;
}

// Resetting pid_ makes a second call harmless, such as the destructor's after an explicit Stop;
// otherwise the signal could reach a process that has since been given the same pid.
void XServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

// Integer division picks the source pixel: with s = 2, output columns 4 and 5 both read input
// column 2.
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

// The comparison is exact, and a pixel counts once however many of its three channels differ.
size_t DifferingPixels(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return SIZE_MAX;
  size_t differing = 0;
  for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    differing +=
        a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
  }
  return differing;
}

#ifdef FOLIANT_TEST_X11
namespace {

// A window that goes away while it is captured is a failed capture, not
// the end of the test.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Shifts the channel down to bit 0 and stretches it to 0 to 255. With mask 0xF800 the largest
// value is 31, so a channel value of 16 gives 16 * 255 / 31 = 131. A zero mask has no lowest bit
// to shift to and would end in a division by zero, hence the early return.
uint8_t Component(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

}  // namespace
#endif

bool CaptureWindow(const std::string& display, const std::string& window,
                   const std::string& capture, RgbImage* shown) {
#ifdef FOLIANT_TEST_X11
  // Straight from the server: what xwd gets, without a process and a file.
  (void)capture;
  XSetErrorHandler(IgnoreXError);
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  // The id is read as decimal, the form xdotool prints; stoul throws on text that does not start
  // with a number.
  const Window w = std::stoul(window);
  XWindowAttributes attributes;
  XImage* image = nullptr;
  // XGetImage fails with an X error on a window that is not viewable, so the map state is asked
  // first.
  if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable) {
    image = XGetImage(d, w, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  }
  if (image) {
    shown->width = image->width;
    shown->height = image->height;
    shown->rgb.resize(size_t(image->width) * image->height * 3);
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        uint8_t* out = &shown->rgb[(size_t(y) * image->width + x) * 3];
        out[0] = Component(pixel, image->red_mask);
        out[1] = Component(pixel, image->green_mask);
        out[2] = Component(pixel, image->blue_mask);
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  // The image is already freed here; the pointer only tells whether there was one.
  return image != nullptr;
#else
  int status;
  Tool(display, "xwd -silent -id " + window + " -out " + capture, &status);
  std::string error;
  return status == 0 && ReadXwd(capture, shown, &error);
#endif
}

namespace {

// The fields of /proc/PID/stat after the command's name (the third on).
std::vector<std::string> StatFields(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command's name stands in parentheses and may itself hold spaces or ")", so the split
  // starts after the last one. "7 (a) b) S 1" gives "S" and "1". A file that cannot be read gives
  // no fields.
  const size_t close = text.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(text.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

}  // namespace

// A child that ended but is not yet reaped keeps its /proc entry with state Z, so the entry alone
// does not mean it runs. Nothing is reaped here, which leaves the exit status for WaitForExit.
bool ProgramRuns(pid_t pid) {
  const std::vector<std::string> fields = StatFields("/proc/" + std::to_string(pid) + "/stat");
  return !fields.empty() && fields[0] != "Z" && fields[0] != "X";
}

uint64_t ProgramWork(pid_t pid) {
  const std::string id = std::to_string(pid);
  // utime and stime, the 14th and 15th fields.
  const std::vector<std::string> fields = StatFields("/proc/" + id + "/task/" + id + "/stat");
  // fields[0] is the 3rd field of the file, so the 14th and 15th are at 11 and 12 and at least 13
  // must be there. A process that is gone counts as 0.
  if (fields.size() < 13) return 0;
  return std::stoull(fields[11]) + std::stoull(fields[12]);
}

namespace {

// The waiting of both WaitForPixels: with a `name`, the window is looked
// up again whenever a capture fails.
size_t WaitFor(const std::string& display, std::string* window, const std::string* name,
               const RgbImage& expected, const std::string& capture,
               const std::function<void()>& nudge, std::chrono::milliseconds timeout,
               RgbImage* last, pid_t program) {
  // Returned as it is when no capture ever succeeds; a capture of another size gives the same
  // value.
  size_t differing = SIZE_MAX;
  const auto start = std::chrono::steady_clock::now();
  auto until = start + timeout;
  const auto cap = start + 10 * timeout;
  uint64_t work = program > 0 ? ProgramWork(program) : 0;
  bool captured = false;
  for (;;) {
    if (program > 0) {
      if (!ProgramRuns(program)) return differing;
      const uint64_t now_work = ProgramWork(program);
      // Progress moves the deadline but not past the cap. With a timeout of 20 s the cap is 200 s:
      // work seen at 50 s moves the end to 70 s, work seen at 190 s only to 200 s.
      if (now_work != work) until = std::min(cap, std::chrono::steady_clock::now() + timeout);
      work = now_work;
    }
    if (name && !captured) *window = FindWindow(display, *name, 0ms);
    if (nudge) {
      nudge();
      // Gives the program time to draw its answer to the nudge before the capture.
      std::this_thread::sleep_for(200ms);
    }
    RgbImage shown;
    captured = !window->empty() && CaptureWindow(display, *window, capture, &shown);
    if (captured) {
      differing = DifferingPixels(shown, expected);
      if (last) *last = std::move(shown);
      if (differing == 0) return 0;
    }
    // Tested after the capture, so even a zero timeout gets one try. If this last capture failed,
    // the count is that of the latest one that worked.
    if (std::chrono::steady_clock::now() >= until) return differing;
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace

size_t WaitForPixels(const std::string& display, const std::string& window,
                     const RgbImage& expected, const std::string& capture,
                     const std::function<void()>& nudge, std::chrono::milliseconds timeout,
                     RgbImage* last, pid_t program) {
  // WaitFor takes a pointer to the id; with a null name it never changes it.
  std::string id = window;
  return WaitFor(display, &id, nullptr, expected, capture, nudge, timeout, last, program);
}

size_t WaitForWindowPixels(const std::string& display, const std::string& name, std::string* window,
                           const RgbImage& expected, const std::string& capture,
                           std::chrono::milliseconds timeout, RgbImage* last, pid_t program) {
  // WaitFor can return before its first lookup when the program has already ended, and an old id
  // must not remain then.
  window->clear();
  return WaitFor(display, window, &name, expected, capture, {}, timeout, last, program);
}

}  // namespace foliant::frontend
