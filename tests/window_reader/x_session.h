// What the window tests need to run a front end under a private X server
// (Xvfb): finding the tools, starting processes on the display, running
// xdotool and xwd, and comparing a capture of the window with a headless
// shot scaled to the window.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/common/png_file.h"

namespace foliant::frontend {

// The full path of an executable found in PATH, or "".
std::string FindInPath(const std::string& name);

// Starts `args` (args[0] a path) on `display` with the extra environment
// `env`, its standard output and error going to the file `output`.
using Environment = std::vector<std::pair<std::string, std::string>>;
pid_t Spawn(const std::vector<std::string>& args, const std::string& display,
            const std::string& output, const Environment& env = {});

// Waits up to `timeout` for the process to end; true with its wait status
// in *status when it did.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout, int* status);
// Sends `signal` and waits up to `patience` for the process to end: true
// with its wait status in *status; false when it did not end, after which
// it is killed (SIGKILL) and reaped.
bool SignalAndWait(pid_t pid, int signal, std::chrono::milliseconds patience, int* status);

// Runs a shell command on the display and returns what it printed (exit
// status in *status).
std::string Tool(const std::string& display, const std::string& command, int* status = nullptr);

// The id of the first window whose name matches `name` (xdotool search),
// waiting up to `timeout` for it to appear; "" when none did.
std::string FindWindow(const std::string& display, const std::string& name,
                       std::chrono::milliseconds timeout);

// A private X server on a free display, ended with the object.
class XServer {
 public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer() { Stop(); }
  // `screen`: WIDTHxHEIGHTxDEPTH of the server's one screen.
  bool Start(const std::string& xvfb, const std::string& screen = "1600x1200x24");
  void Stop();
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Each pixel made an s x s block.
RgbImage ScaleBy(const RgbImage& in, int s);

// The number of pixels that differ; SIZE_MAX when the sizes differ.
size_t DifferingPixels(const RgbImage& a, const RgbImage& b);

// Captures the window: with Xlib straight from the server, else with xwd
// through the file `capture`. False when the window is not there (or not
// mapped) or xwd fails.
bool CaptureWindow(const std::string& display, const std::string& window,
                   const std::string& capture, RgbImage* shown);

// Whether the process `pid` (a child of the test) still runs, and the
// processor time its main thread has used so far, in clock ticks: the
// window's main thread sleeps while the program waits for input, so time
// that goes on means work still in progress.
bool ProgramRuns(pid_t pid);
uint64_t ProgramWork(pid_t pid);

// Captures the window until it shows `expected`; returns the number of
// differing pixels of the last capture (0 when it matched), which is left
// in *last when given. `nudge` runs before each capture (input that must
// reach the program whenever it is ready for it). With the `program`'s
// process id the wait goes by what the program does: it ends at once
// when the program ends, and `timeout` counts from the program's last
// work, so a slow machine (two busy cores, a sanitizer build) gets the
// time it needs, up to ten times `timeout` in all; without one `timeout`
// is the whole wait.
size_t WaitForPixels(const std::string& display, const std::string& window,
                     const RgbImage& expected, const std::string& capture,
                     const std::function<void()>& nudge = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(20),
                     RgbImage* last = nullptr, pid_t program = 0);

// The same for a window that is yet to appear: finds the window named
// `name` (its id left in *window, "" when none appeared) and waits for it
// to show `expected`. A front end may replace its first window while it
// starts (SDL makes it again for its renderer), so the window is looked up
// again whenever a capture fails.
size_t WaitForWindowPixels(const std::string& display, const std::string& name, std::string* window,
                           const RgbImage& expected, const std::string& capture,
                           std::chrono::milliseconds timeout, RgbImage* last = nullptr,
                           pid_t program = 0);

}  // namespace foliant::frontend
