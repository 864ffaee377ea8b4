#include "frontend/app/run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#if FOLIANT_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include "common/named_path.h"
#include "frontend/headless/headless_host.h"
#include "frontend/headless/script.h"
#include "host_files/folders.h"
#include "host_files/input_file.h"
#include "host_files/output_file.h"
#if FOLIANT_WINDOW
#include "frontend/sdl/sdl_host.h"
#endif

namespace foliant::frontend {

const char* const kExitCodesHelp =
    "Exit codes:\n"
    "  0    an orderly end: the reader's own, a closed window, the end of the\n"
    "       script, SIGTERM or SIGHUP\n"
    "  1    the reader refused to start\n"
    "  2    a sound-kit error\n"
    "  3    a DataFile error\n"
    "  64   a bad command line\n"
    "  65   a malformed or oversized script\n"
    "  66   the issue or the script missing, unreadable or not a regular file\n"
    "  69   no display for the window\n"
    "  70   an internal error\n"
    "  73   an output that cannot be written, or that would replace a file it\n"
    "       must not (a file of another kind, or one the run reads)\n"
    "  203  the heap ran out\n"
    "  255  the break key (Ctrl+Break, Ctrl+C in the terminal)";

namespace {

namespace fs = std::filesystem;

#if FOLIANT_HAVE_ALSA
// Without a sound card libasound writes its probing to stderr ("ALSA lib
// confmisc.c:...: cannot find card '0'"); the front end says it in one
// line of its own instead.
extern "C" void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

// The signals of the terminal and the system, for the run in progress:
// SIGINT is the break key, SIGTERM and SIGHUP close the "window" (the
// program ends in order, as for a close). The handlers raise them in the
// PC; a headless run's wait ends at once, and a window that sleeps in its
// event wait is woken through a pipe whose reader thread wakes it.
std::atomic<platform::VirtualPc*> g_signal_pc{nullptr};
std::atomic<HeadlessHost*> g_signal_headless{nullptr};
std::atomic<int> g_wake_fd{-1};
std::atomic<bool> g_closed_by_signal{false};  // SIGTERM or SIGHUP came
std::atomic<int> g_exit_on_signal{-1};        // after the run: the code to end with at once

extern "C" void OnSignal(int signal) {
  const int exit_now = g_exit_on_signal.load();
  if (exit_now >= 0) _exit(exit_now);
  if (signal != SIGINT) g_closed_by_signal.store(true);
  if (platform::VirtualPc* pc = g_signal_pc.load()) {
    if (signal == SIGINT) {
      pc->RaiseBreak();
    } else {
      pc->RequestClose();
    }
  }
  if (HeadlessHost* host = g_signal_headless.load()) host->Interrupt();
  const int fd = g_wake_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
  }
}

class RunSignals {
 public:
  // The handlers stay from here to the end of the outputs: a signal after
  // the program's end changes nothing, and what was written is completed.
  // They are in place before the window opens: a signal as soon as it
  // shows ends the run in order, as one while the program runs does.
  explicit RunSignals(HeadlessHost* headless) {
    g_closed_by_signal.store(false);
    g_exit_on_signal.store(-1);
    g_signal_headless.store(headless);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous_[i]);
  }
  // From here until StopWaking, a signal also runs `wake` (on a thread of
  // its own), which makes the window's blocked event wait return.
  void WakeWith(std::function<void()> wake) {
    if (waker_.joinable() || pipe2(fds_, O_CLOEXEC) != 0) return;
    waker_ = std::thread([this, wake = std::move(wake)] {
      char byte;
      while (read(fds_[0], &byte, 1) == 1) wake();
    });
    g_wake_fd.store(fds_[1]);
  }
  // No `wake` runs after this returns.
  void StopWaking() {
    g_wake_fd.store(-1);
    if (!waker_.joinable()) return;
    close(fds_[1]);
    waker_.join();
    close(fds_[0]);
  }
  // The PC the signals go to while the program runs (none after it). A
  // SIGTERM or SIGHUP that came before the program started closes it now.
  void Attach(platform::VirtualPc* pc) {
    g_signal_pc.store(pc);
    if (pc && g_closed_by_signal.load()) pc->RequestClose();
  }
  // Whether SIGTERM or SIGHUP asked the run to end.
  bool closed_by_signal() const { return g_closed_by_signal.load(); }
  // From here on any of the signals ends the program at once with `code`
  // (the run is over: nothing is left to complete).
  void ExitOnSignal(int code) { g_exit_on_signal.store(code); }
  ~RunSignals() {
    g_exit_on_signal.store(-1);
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    g_signal_pc.store(nullptr);
    g_signal_headless.store(nullptr);
    StopWaking();
  }
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
  int fds_[2] = {-1, -1};
  std::thread waker_;
  std::array<struct sigaction, 3> previous_{};
};

// The trace, written as the run goes: the events recorded so far leave the
// PC's trace each time the program idles, so that a long run keeps only a
// few in memory.
class TraceStream {
 public:
  bool Open(const std::string& path, std::string* error) {
    return file_.Open(path, host_files::kUsualOutput, error);
  }
  bool is_open() const { return file_.is_open(); }
  void Write(std::string_view lines) { file_.Write(lines.data(), lines.size()); }
  bool Commit(std::string* error) { return file_.Commit(error); }

 private:
  host_files::OutputFile file_;
};

// The outputs the run will write, each checked before the run starts.
struct PlannedOutput {
  std::string path;
  OutputKind kind;
};

std::string CheckOutputs(const std::vector<PlannedOutput>& outputs,
                         const std::vector<RunInput>& inputs) {
  // Two shots of one name are one file written twice; any other two
  // outputs of one name would lose one of them.
  std::map<std::string, const PlannedOutput*> seen;
  for (const PlannedOutput& out : outputs) {
    std::error_code ec;
    const std::string key = fs::absolute(out.path, ec).lexically_normal().string();
    const auto [it, first] = seen.emplace(key, &out);
    if (!first && !(it->second->kind == OutputKind::kPng && out.kind == OutputKind::kPng)) {
      return "refusing to write two outputs to one file: " + it->second->path + " and " + out.path;
    }
    if (std::string why = RefuseOutput(out.path, out.kind, inputs); !why.empty()) return why;
    // The WAV is made when the audio first opens: a folder that is not
    // there is found now, not at the end of the run.
    const fs::path parent = fs::path(out.path).parent_path();
    if (out.kind == OutputKind::kWav && !parent.empty() && !fs::is_directory(parent, ec)) {
      return "cannot write " + out.path + ": no folder " + parent.string();
    }
  }
  return "";
}

// Runs the program with the trace (opened or not) written as it goes, the
// signals going to its PC while it runs; `finish` completes the front
// end's outputs (false when one could not be written), before the
// advice. The exit code is 73 when the trace or such an output could not
// be written in full.
RunResult RunWithTrace(TraceStream& stream, platform::Host& host, const platform::PcConfig& config,
                       const Program& program, const KitMaker& make_kit, RunSignals& signals,
                       std::vector<const PcKey*> opening_keys, const Advice& advice,
                       const std::function<bool()>& finish = {}) {
  bool outputs_ok = true;
  RunSettings run;
  run.opening_keys = std::move(opening_keys);
  if (stream.is_open()) run.trace = [&stream](std::string_view lines) { stream.Write(lines); };
  run.advice = advice;
  run.started = [&signals](platform::VirtualPc& pc) { signals.Attach(&pc); };
  run.ended = [&signals](platform::VirtualPc&) { signals.Attach(nullptr); };
  run.closed = [&] {
    std::string error;
    if (stream.is_open() && !stream.Commit(&error)) {
      std::fprintf(stderr, "foliant: %s\n", error.c_str());
      outputs_ok = false;
    }
    if (finish && !finish()) outputs_ok = false;
  };
  RunResult result = RunProgram(host, config, program, make_kit, run);
  if (!outputs_ok) result.code = exit_code::kCantCreate;
  return result;
}

// Makes the trace's temporary file before the run (when a trace is asked
// for); false, with the message written, when it cannot be made.
bool OpenTrace(const FrontendOptions& options, TraceStream* stream) {
  std::string error;
  if (options.trace.empty() || stream->Open(options.trace, &error)) return true;
  std::fprintf(stderr, "foliant: %s\n", error.c_str());
  return false;
}

void AddRendererOption(CLI::App& app, FrontendOptions* o, CLI::Option* headless) {
  app.add_option("--renderer", o->renderer,
                 "window: software (the default) or gl; FOLIANT_RENDERER sets the default")
      ->check(CLI::IsMember({"software", "gl"}))
      ->excludes(headless);
}

#if FOLIANT_WINDOW
// Whether the window draws with OpenGL: by --renderer, else by
// $FOLIANT_RENDERER (a value other than the two is noted and ignored).
bool UseGl(const FrontendOptions& options) {
  if (!options.renderer.empty()) return options.renderer == "gl";
  const char* env = std::getenv("FOLIANT_RENDERER");
  if (!env || !*env) return false;
  const std::string value = env;
  if (value != "gl" && value != "software") {
    std::fprintf(stderr,
                 "foliant: FOLIANT_RENDERER=%s is neither software nor gl; using software\n", env);
  }
  return value == "gl";
}

int RunWindow(const FrontendOptions& options, const platform::PcConfig& config,
              const Program& program, const ShownTextRecord& shown, const KitMaker& make_kit,
              const std::string& title, const Advice& advice) {
  TraceStream stream;
  if (!OpenTrace(options, &stream)) return exit_code::kCantCreate;
  WindowSettings window;
  window.fullscreen = options.fullscreen;
  window.scale = options.scale;
  window.no_mouse = options.no_mouse;
  window.gl = UseGl(options);
  window.title = title;
  std::string error;
#if FOLIANT_HAVE_ALSA
  snd_lib_error_set_handler(QuietAlsa);
#endif
  RunSignals signals(nullptr);
  std::unique_ptr<SdlHost> host = SdlHost::Open(window, shown, &error);
  if (!host) {
    std::fprintf(stderr, "foliant: %s\n", error.c_str());
    return exit_code::kUnavailable;
  }
  signals.WakeWith([window = host.get()] { window->Wake(); });
  // Declared after the host, so gone before it: no wake reaches a closed window.
  struct StopWaking {
    RunSignals& signals;
    ~StopWaking() { signals.StopWaking(); }
  } stop_waking{signals};
  const RunResult run =
      RunWithTrace(stream, *host, config, program, make_kit, signals, options.opening_keys, advice);
  const int code = run.code;
  const EndAdvice& said = run.advice;
  // The box waits for a click: only for someone at the desktop who has no
  // terminal to read, never for a run that a signal ended (a logout, a
  // shutdown, a supervisor), and a signal while it waits ends the program.
  signals.ExitOnSignal(code);
  const bool boxed = options.from_desktop && !signals.closed_by_signal();
  const EndBox box{said.text, said.question, said.mend ? said.remedy : ""};
  if (host->Finish(boxed ? &box : nullptr) && said.mend) said.mend();
  return code;
}
#else
// The program without the window's libraries: it hands window runs to
// foliant-window, and comes here only when that is not beside it.
int RunWindow(const FrontendOptions&, const platform::PcConfig&, const Program&,
              const ShownTextRecord&, const KitMaker&, const std::string&, const Advice&) {
  std::fprintf(stderr,
               "foliant: no window: the window program foliant-window is not installed beside "
               "foliant; run with --headless to do without one\n");
  return exit_code::kUnavailable;
}
#endif

}  // namespace

void AddFrontendOptions(CLI::App& app, FrontendOptions* o) {
  auto* headless =
      app.add_flag("--headless", o->headless, "run without a window, input from --script");
  const CLI::Validator named = common::NamedPath();
  app.add_option("--script", o->script, "headless: the script of input steps (docs/headless.md)")
      ->needs(headless)
      ->check(named);
  app.add_option("--shots", o->shots_dir, "headless: folder for the shots (default: here)")
      ->needs(headless)
      ->check(named);
  app.add_option("--audio-out", o->audio_out, "headless: write the audio as a WAV file")
      ->needs(headless)
      ->check(named);
  app.add_option("--trace", o->trace, "write the trace of platform calls as JSON lines")
      ->check(named);
  app.add_flag("--no-mouse", o->no_mouse, "run without a mouse driver");
  app.add_flag("--fullscreen", o->fullscreen, "window: start in full screen (Alt+Enter toggles)")
      ->excludes(headless);
  app.add_option("--scale", o->scale, "window: pixels per screen pixel (default 2 where it fits)")
      ->check(CLI::Range(1, 16))
      ->excludes(headless);
  AddRendererOption(app, o, headless);
  app.add_flag("--from-desktop", o->from_desktop,
               "window: started from the desktop (the menu entry uses it): the last words of "
               "a run that ends with a message are also shown in a message box")
      ->excludes(headless);
}

std::string CheckIssueFile(const std::string& path) {
  const host_files::OpenedFile opened = host_files::OpenRegularFile(path);
  if (opened.fd < 0) return host_files::InputMessage(path, opened, "issue file");
  close(opened.fd);
  return "";
}

int RunFrontend(const FrontendOptions& options, platform::PcConfig config, const Program& program,
                const ShownTextRecord& shown, const KitMaker& make_kit, const std::string& title,
                const std::vector<RunInput>& run_inputs, const Advice& advice) {
  config.mouse = config.mouse && !options.no_mouse;
  std::vector<RunInput> inputs = run_inputs;
  std::vector<PlannedOutput> outputs;
  if (!options.trace.empty()) outputs.push_back({options.trace, OutputKind::kTrace});

  if (options.headless) {
    HeadlessSettings settings;
    if (!options.script.empty()) {
      inputs.push_back({options.script, "the script"});
      if (auto error = LoadScript(options.script, &settings.steps)) {
        std::fprintf(stderr, "foliant: %s\n", error->message.c_str());
        return error->unreadable ? exit_code::kNoInput : exit_code::kDataErr;
      }
    }
    settings.shots_dir = options.shots_dir.empty() ? "." : options.shots_dir;
    if (!options.audio_out.empty()) outputs.push_back({options.audio_out, OutputKind::kWav});
    for (const Step& step : settings.steps) {
      if (step.kind != StepKind::kShot) continue;
      outputs.push_back(
          {(fs::path(settings.shots_dir) / (step.name + ".png")).string(), OutputKind::kPng});
    }
    if (std::string why = CheckOutputs(outputs, inputs); !why.empty()) {
      std::fprintf(stderr, "foliant: %s\n", why.c_str());
      return exit_code::kCantCreate;
    }
    host_files::MadeFolders shots_folder;
    std::string why_not;
    if (!shots_folder.Make(settings.shots_dir, &why_not)) {
      std::fprintf(stderr, "foliant: cannot make the shots folder %s\n",
                   settings.shots_dir.c_str());
      return exit_code::kCantCreate;
    }
    shots_folder.Keep();
    // The opening keys go first, as steps of the script.
    std::vector<Step> opening;
    for (const PcKey* key : options.opening_keys) {
      Step step;
      step.kind = StepKind::kKey;
      step.key = key;
      opening.push_back(step);
    }
    settings.steps.insert(settings.steps.begin(), opening.begin(), opening.end());
    settings.audio_out = options.audio_out;
    settings.echo_console = options.echo_console;
    TraceStream stream;
    if (!OpenTrace(options, &stream)) return exit_code::kCantCreate;
    HeadlessHost host(std::move(settings), shown);
    RunSignals signals(&host);
    // (The opening keys are the script's first steps.)
    return RunWithTrace(stream, host, config, program, make_kit, signals, {}, advice,
                        [&host] { return host.Finish(); })
        .code;
  }

  if (std::string why = CheckOutputs(outputs, inputs); !why.empty()) {
    std::fprintf(stderr, "foliant: %s\n", why.c_str());
    return exit_code::kCantCreate;
  }
  return RunWindow(options, config, program, shown, make_kit, title, advice);
}

}  // namespace foliant::frontend
