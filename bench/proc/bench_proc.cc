// foliant-bench-proc: measures whole runs of a program from outside, for
// bench/run, and appends rows to its performance table (tab separated:
// figure, value, unit, baseline, ratio, note).
//
//   foliant-bench-proc peak-memory --table FILE --figure TEXT -- CMD ARGS...
//     runs CMD to its end; the row is its peak resident memory (ru_maxrss).
//   foliant-bench-proc window --table FILE [--seconds 10] [--plain] [--label TEXT]
//                             [--floor FILE] [--music-floor FILE] -- CMD ARGS...
//     starts the window front end CMD on $DISPLAY and measures, from
//     /proc, its start-up up to its first idle, the processor time it uses
//     while idle on the title screen, in a contents list and in the reader
//     (moving there with xdotool key presses), and its peak memory.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/figure_number.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Number(double v) { return foliant::bench::FigureNumber(v); }

struct Row {
  std::string figure, value, unit, note;
};

bool AppendRows(const std::string& path, const std::vector<Row>& rows) {
  std::ofstream out(path, std::ios::app);
  for (const Row& r : rows)
    out << r.figure << '\t' << r.value << '\t' << r.unit << "\t\t\t" << r.note << '\n';
  return bool(out);
}

pid_t Spawn(const std::vector<std::string>& command, bool quiet) {
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "foliant-bench-proc: cannot start %s: %s\n", argv[0],
                 std::strerror(error));
    return -1;
  }
  return pid;
}

// Runs a short helper (xdotool) to its end; true on exit code 0.
bool RunQuiet(const std::vector<std::string>& command, std::string* output = nullptr) {
  std::string capture;
  int fds[2];
  if (output && pipe(fds) != 0) return false;
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  }
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    close(fds[1]);
    if (error == 0) {
      char buffer[256];
      ssize_t n;
      while ((n = read(fds[0], buffer, sizeof buffer)) > 0) capture.append(buffer, size_t(n));
    }
    close(fds[0]);
    *output = capture;
  }
  if (error != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Fields of a /proc stat line after the command name (which may hold
// spaces): field 3 (the state) is the first.
std::vector<std::string> StatFields(const std::string& line) {
  std::vector<std::string> fields;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream in(line.substr(close + 1));
  std::string f;
  while (in >> f) fields.push_back(f);
  return fields;
}

std::string Comm(const std::string& line) {
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return "";
  return line.substr(open + 1, close - open - 1);
}

// User + system time in clock ticks from a /proc/.../stat file (fields 14
// and 15), or -1.
long long StatTicks(const std::string& path) {
  const auto text = ReadText(path);
  if (!text) return -1;
  const std::vector<std::string> f = StatFields(*text);
  if (f.size() < 13) return -1;
  return std::stoll(f[11]) + std::stoll(f[12]);
}

// The thread's time on a processor in nanoseconds (schedstat), or -1.
long long RunNanos(pid_t pid, pid_t tid) {
  const auto text =
      ReadText("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
  if (!text) return -1;
  return std::stoll(*text);
}

struct ThreadTime {
  pid_t tid;
  std::string name;
  long long nanos;  // schedstat: finer than the stat file's clock ticks
};

std::vector<ThreadTime> Threads(pid_t pid) {
  std::vector<ThreadTime> threads;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return threads;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const pid_t tid = pid_t(std::stol(e->d_name));
    const auto text = ReadText(dir + "/" + e->d_name + "/stat");
    const long long nanos = RunNanos(pid, tid);
    if (text && nanos >= 0) threads.push_back({tid, Comm(*text), nanos});
  }
  closedir(d);
  return threads;
}

// True while the child runs; an ended child is left to be reaped.
bool Alive(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

// Waits until the main thread has had no processor time for `quiet`;
// returns when it last ran (as seen by sampling every millisecond), or
// nullopt when the process ended or `timeout` passed first.
std::optional<Clock::time_point> WaitQuiet(pid_t pid, Clock::duration quiet,
                                           Clock::duration timeout) {
  const Clock::time_point start = Clock::now();
  long long last = RunNanos(pid, pid);
  Clock::time_point last_change = start;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Clock::time_point now = Clock::now();
    if (!Alive(pid)) return std::nullopt;
    const long long run = RunNanos(pid, pid);
    if (run != last) {
      last = run;
      last_change = now;
    } else if (now - last_change >= quiet) {
      return last_change;
    }
    if (now - start > timeout) return std::nullopt;
  }
}

std::optional<long> PeakKib(pid_t pid) {
  const auto text = ReadText("/proc/" + std::to_string(pid) + "/status");
  if (!text) return std::nullopt;
  const size_t at = text->find("VmHWM:");
  if (at == std::string::npos) return std::nullopt;
  return std::stol(text->substr(at + 6));
}

std::string Mib(long kib) { return Number(double(kib) / 1024.0); }

int PeakMemory(const std::string& table, const std::string& figure, const std::string& note,
               const std::vector<std::string>& command) {
  const pid_t pid = Spawn(command, true);
  if (pid < 0) {
    AppendRows(table, {{figure, "n/a", "", "could not start " + command[0]}});
    return 1;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "foliant-bench-proc: %s ended with status %d\n", command[0].c_str(),
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    AppendRows(table, {{figure, "n/a", "", "the run failed"}});
    return 1;
  }
  // ru_maxrss is in KiB on Linux.
  return AppendRows(table, {{figure, Mib(usage.ru_maxrss), "MiB", note}}) ? 0 : 1;
}

struct Window {
  pid_t pid = -1;
  std::vector<Row> rows;
  std::vector<std::string> problems;

  void Problem(const std::string& what) {
    std::fprintf(stderr, "foliant-bench-proc: %s\n", what.c_str());
    problems.push_back(what);
  }
};

bool Key(const std::string& window_id, const char* key) {
  return RunQuiet({"xdotool", "windowfocus", window_id}) &&
         RunQuiet({"xdotool", "key", "--delay", "50", key});
}

// Idle processor time over `seconds`, in % of a core: the sum of the
// threads' time on a processor (schedstat, finer than the clock ticks of
// the stat file), and which threads used it.
Row IdleCpu(pid_t pid, const std::string& figure, int seconds) {
  const std::vector<ThreadTime> before = Threads(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const std::vector<ThreadTime> after = Threads(pid);
  Row row{figure, "n/a", "% of a core", ""};
  if (after.empty()) return row;
  long long total = 0;
  std::string split;
  for (const ThreadTime& t : after) {
    long long was = 0;
    for (const ThreadTime& b : before)
      if (b.tid == t.tid) was = b.nanos;
    const long long used = t.nanos - was;
    total += used;
    if (t.tid != pid && used < 1000000) continue;  // other threads: from 1 ms on
    if (!split.empty()) split += ", ";
    split += (t.tid == pid ? std::string("main thread") : "thread " + t.name) + " " +
             Number(double(used) / 1e9) + " s";
  }
  row.value = Number(100.0 * double(total) / 1e9 / seconds);
  row.note = split.empty() ? "no thread ran 1 ms" : split;
  return row;
}

// The rows of an earlier run (the floor's), by figure.
std::vector<Row> ReadRows(const std::string& path) {
  std::vector<Row> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    size_t at = 0;
    for (;;) {
      const size_t tab = line.find('\t', at);
      f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (f.size() >= 3) rows.push_back({f[0], f[1], f[2], f.size() > 5 ? f[5] : ""});
  }
  return rows;
}

struct WindowOptions {
  std::string table;
  int seconds = 10;
  // Only start-up, idle on the first screen and peak memory, no keys (the
  // floor, or a run without a sound device).
  bool plain = false;
  std::string label;  // what was run, in the figures' words
  std::string floor;  // the floor's table: its figures become the baselines
  // The table of a floor that plays the music: its idle CPU is the
  // baseline of the idle with the music playing.
  std::string music_floor;
};

int WindowRun(const WindowOptions& options, const std::vector<std::string>& command) {
  const int seconds = options.seconds;
  const std::string label = options.label.empty() ? "" : " (" + options.label + ")";
  const std::string kStartUpFigure = "Window start-up to its first idle" + label;
  const std::string kPeakFigure = "Peak memory of the window" + label;
  const std::string idle =
      "Idle CPU over " + std::to_string(seconds) + " s in the window" + label + ": ";
  using namespace std::chrono_literals;
  Window w;
  const Clock::time_point launched = Clock::now();
  w.pid = Spawn(command, false);
  if (w.pid < 0) return 1;
  const auto first_idle = WaitQuiet(w.pid, 300ms, 60s);
  if (!first_idle) {
    w.Problem(Alive(w.pid) ? "the window front end did not come to rest within 60 s"
                           : "the window front end ended before it came to rest");
  } else {
    const long long ticks = StatTicks("/proc/" + std::to_string(w.pid) + "/stat");
    w.rows.push_back({kStartUpFigure, Number(Seconds(*first_idle - launched)), "s",
                      std::string("launch to the main thread's last run before 0.3 s without CPU") +
                          (options.plain ? "; " : "; the collapse effect's 28 frames included; ") +
                          Number(double(ticks) / double(sysconf(_SC_CLK_TCK))) + " s CPU"});
  }
  std::string window_id;
  if (first_idle) {
    RunQuiet({"xdotool", "search", "--sync", "--pid", std::to_string(w.pid)}, &window_id);
    window_id = window_id.substr(0, window_id.find('\n'));
    if (window_id.empty()) w.Problem("xdotool found no window of the front end");
  }
  if (first_idle && !window_id.empty()) {
    w.rows.push_back(IdleCpu(
        w.pid, idle + (options.plain ? "first screen" : "title screen, music playing"), seconds));
    // Button 2 stops the music; Enter opens the first section's contents
    // list; Down and Enter open its first article.
    struct Move {
      std::vector<const char*> keys;
      const char* screen;
    } moves[] = {{{"button 2"}, "title screen, music stopped"},
                 {{"Return"}, "a contents list"},
                 {{"Down", "Return"}, "the reader"}};
    for (const Move& m : options.plain ? std::vector<Move>{}
                                       : std::vector<Move>(std::begin(moves), std::end(moves))) {
      bool ok = true;
      for (const char* k : m.keys) {
        // Button 2 at screen pixel (122, 458): window pixel (245, 917) at
        // scale 2.
        ok = ok && (std::string(k) == "button 2" ? RunQuiet({"xdotool", "mousemove", "--window",
                                                             window_id, "245", "917", "click", "1"})
                                                 : Key(window_id, k));
        std::this_thread::sleep_for(100ms);
      }
      if (!ok || !WaitQuiet(w.pid, 300ms, 30s)) {
        w.Problem(std::string("could not move into ") + m.screen);
        break;
      }
      w.rows.push_back(IdleCpu(w.pid, idle + m.screen, seconds));
    }
  }
  if (Alive(w.pid)) {
    if (const auto peak = PeakKib(w.pid))
      w.rows.push_back({kPeakFigure, Mib(*peak), "MiB",
                        options.plain ? "VmHWM at the end" : "VmHWM after the three screens"});
    if (options.plain) kill(w.pid, SIGTERM);
    // Esc leaves the reader, the list and then the program.
    for (int i = 0; i < 3 && !window_id.empty() && !options.plain; ++i) {
      Key(window_id, "Escape");
      std::this_thread::sleep_for(300ms);
    }
  }
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = waitpid(w.pid, &status, WNOHANG) == w.pid;
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  if (!ended) {
    w.Problem("the window front end did not end on Esc");
    kill(w.pid, SIGKILL);
    waitpid(w.pid, &status, 0);
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    w.Problem("the window front end ended with status " +
              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
  }
  // Every figure gets its row; the ones not taken say why.
  std::vector<std::string> figures = {kStartUpFigure};
  if (options.plain) {
    figures.push_back(idle + "first screen");
  } else {
    for (const char* screen : {"title screen, music playing", "title screen, music stopped",
                               "a contents list", "the reader"})
      figures.push_back(idle + screen);
  }
  figures.push_back(kPeakFigure);
  std::vector<Row> rows;
  for (const std::string& f : figures) {
    Row row{f, "n/a", "", w.problems.empty() ? "not taken" : w.problems.front()};
    for (const Row& r : w.rows)
      if (r.figure == f) row = r;
    rows.push_back(row);
  }
  // Beside the floor's figure of the same kind.
  const std::vector<Row> floor =
      options.floor.empty() ? std::vector<Row>{} : ReadRows(options.floor);
  const std::vector<Row> music_floor =
      options.music_floor.empty() ? std::vector<Row>{} : ReadRows(options.music_floor);
  const auto floor_of = [&](const std::string& kind, const std::vector<Row>& rows) -> const Row* {
    for (const Row& r : rows)
      if (r.figure.find(kind) != std::string::npos && r.value != "n/a") return &r;
    return nullptr;
  };
  std::ofstream out(options.table, std::ios::app);
  for (const Row& r : rows) {
    const char* kind = r.figure.rfind("Window start-up", 0) == 0 ? "start-up"
                       : r.figure.rfind("Peak memory", 0) == 0   ? "Peak memory"
                                                                 : "Idle CPU";
    const Row* base = floor_of(kind, floor);
    if (r.figure.find("music playing") != std::string::npos && !music_floor.empty())
      base = floor_of(kind, music_floor);
    std::string baseline, ratio;
    if (base && r.value != "n/a") {
      baseline = base->value + " " + base->unit;
      const double b = std::atof(base->value.c_str());
      if (b > 0) ratio = Number(std::atof(r.value.c_str()) / b);
    }
    out << r.figure << '\t' << r.value << '\t' << r.unit << '\t' << baseline << '\t' << ratio
        << '\t' << r.note << (base ? "; floor: " + base->figure : "") << '\n';
  }
  if (!out) return 1;
  return w.problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"foliant-bench-proc: figures of whole foliant runs for bench/run"};
  app.set_version_flag("--version", std::string("foliant-bench-proc ") + FOLIANT_VERSION);
  app.require_subcommand(1);
  std::string table, figure, note;
  WindowOptions wo;
  std::vector<std::string> command;
  CLI::App* peak = app.add_subcommand("peak-memory", "run CMD to its end: its peak memory");
  peak->add_option("--table", table, "append the row to this file")->required();
  peak->add_option("--figure", figure, "the row's words")->required();
  peak->add_option("--note", note, "the row's note");
  peak->add_option("command", command, "CMD ARGS...")->required();
  CLI::App* window = app.add_subcommand(
      "window", "start the window front end CMD on $DISPLAY: start-up, idle CPU, peak memory");
  window->add_option("--table", wo.table, "append the rows to this file")->required();
  window->add_option("--seconds", wo.seconds, "seconds of each idle measure")
      ->check(CLI::Range(1, 600));
  window->add_flag("--plain", wo.plain,
                   "only start-up, idle on the first screen and peak memory; no keys");
  window->add_option("--label", wo.label, "what runs, in the figures' words");
  window->add_option("--floor", wo.floor, "the floor's table: its figures are the baselines");
  window->add_option("--music-floor", wo.music_floor,
                     "a floor's table whose idle CPU is the baseline of the idle with music");
  window->add_option("command", command, "CMD ARGS...")->required();
  app.positionals_at_end();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  if (peak->parsed()) return PeakMemory(table, figure, note, command);
  return WindowRun(wo, command);
}
