#include "frontend/app/run.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frontend/headless/headless_host.h"
#include "frontend/headless/script.h"
#include "frontend/sdl/sdl_host.h"

namespace foliant::frontend {
namespace {

// SIGINT in the terminal is the break key: the handler raises it in the PC
// and, for a window that sleeps in its event wait, writes a byte to a pipe
// whose reader thread wakes the window.
std::atomic<platform::VirtualPc*> g_break_pc{nullptr};
std::atomic<int> g_wake_fd{-1};

extern "C" void OnInterrupt(int) {
  if (platform::VirtualPc* pc = g_break_pc.load()) pc->RaiseBreak();
  const int fd = g_wake_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
  }
}

class BreakKey {
 public:
  BreakKey(platform::VirtualPc& pc, SdlHost* window) {
    g_break_pc.store(&pc);
    if (window && pipe(fds_) == 0) {
      g_wake_fd.store(fds_[1]);
      waker_ = std::thread([this, window] {
        char byte;
        while (read(fds_[0], &byte, 1) == 1) window->Wake();
      });
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous_);
  }
  ~BreakKey() {
    sigaction(SIGINT, &previous_, nullptr);
    g_break_pc.store(nullptr);
    g_wake_fd.store(-1);
    if (waker_.joinable()) {
      close(fds_[1]);
      waker_.join();
      close(fds_[0]);
    }
  }
  BreakKey(const BreakKey&) = delete;
  BreakKey& operator=(const BreakKey&) = delete;

 private:
  int fds_[2] = {-1, -1};
  std::thread waker_;
  struct sigaction previous_ {};
};

int RunProgram(platform::VirtualPc& pc, const Program& program) {
  try {
    program(pc);
    std::fprintf(stderr, "foliant: the program returned without an exit code\n");
    return kExitFailure;
  } catch (const platform::ProgramExit& e) {
    return e.code;
  } catch (const platform::HostClosed&) {
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "foliant: internal error: %s\n", e.what());
    return kExitFailure;
  }
}

bool WriteTrace(platform::VirtualPc& pc, const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << pc.trace().ToJsonLines();
  file.flush();
  if (!file) {
    std::fprintf(stderr, "foliant: cannot write the trace %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

void AddFrontendOptions(CLI::App& app, FrontendOptions* o) {
  auto* headless =
      app.add_flag("--headless", o->headless, "run without a window, input from --script");
  app.add_option("--script", o->script, "headless: the script of input steps (docs/headless.md)")
      ->check(CLI::ExistingFile)
      ->needs(headless);
  app.add_option("--shots", o->shots_dir, "headless: folder for the shots (default: here)")
      ->needs(headless);
  app.add_option("--audio-out", o->audio_out, "headless: write the audio as a WAV file")
      ->needs(headless);
  app.add_option("--trace", o->trace, "write the trace of platform calls as JSON lines");
  app.add_flag("--no-mouse", o->no_mouse, "run without a mouse driver");
  app.add_flag("--fullscreen", o->fullscreen, "window: start in full screen (Alt+Enter toggles)")
      ->excludes(headless);
  app.add_option("--scale", o->scale, "window: pixels per screen pixel (default 2 where it fits)")
      ->check(CLI::Range(1, 16))
      ->excludes(headless);
}

int RunFrontend(const FrontendOptions& options, platform::PcConfig config, const Program& program,
                const KitMaker& make_kit, const std::string& title) {
  config.mouse = config.mouse && !options.no_mouse;
  if (options.headless) {
    HeadlessSettings settings;
    if (!options.script.empty()) {
      if (auto error = LoadScript(options.script, &settings.steps)) {
        std::fprintf(stderr, "foliant: %s\n", error->message.c_str());
        return kExitUsage;
      }
    }
    settings.shots_dir = options.shots_dir.empty() ? "." : options.shots_dir;
    std::error_code ec;
    std::filesystem::create_directories(settings.shots_dir, ec);
    if (!std::filesystem::is_directory(settings.shots_dir)) {
      std::fprintf(stderr, "foliant: cannot make the shots folder %s\n",
                   settings.shots_dir.c_str());
      return kExitFailure;
    }
    settings.audio_out = options.audio_out;
    settings.echo_console = options.echo_console;
    HeadlessHost host(std::move(settings));
    int code;
    bool ok;
    {
      platform::VirtualPc pc(host, config);
      if (!options.trace.empty()) pc.trace().Enable(true);
      if (make_kit) pc.set_sound_kit(make_kit(host, pc));
      {
        BreakKey break_key(pc, nullptr);
        code = RunProgram(pc, program);
      }
      ok = host.Finish();
      if (!options.trace.empty()) ok = WriteTrace(pc, options.trace) && ok;
    }
    return ok ? code : kExitFailure;
  }

  WindowSettings window;
  window.fullscreen = options.fullscreen;
  window.scale = options.scale;
  window.no_mouse = options.no_mouse;
  window.title = title;
  std::string error;
  std::unique_ptr<SdlHost> host = SdlHost::Open(window, &error);
  if (!host) {
    std::fprintf(stderr, "foliant: %s\n", error.c_str());
    return kExitFailure;
  }
  int code;
  bool ok = true;
  {
    platform::VirtualPc pc(*host, config);
    if (!options.trace.empty()) pc.trace().Enable(true);
    if (make_kit) pc.set_sound_kit(make_kit(*host, pc));
    {
      BreakKey break_key(pc, host.get());
      code = RunProgram(pc, program);
    }
    // The kit goes with the PC, before the audio device and the window.
    if (!options.trace.empty()) ok = WriteTrace(pc, options.trace);
  }
  host->Finish();
  return ok ? code : kExitFailure;
}

}  // namespace foliant::frontend
