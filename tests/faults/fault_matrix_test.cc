// The programs as a person runs them: each case starts the built foliant
// (or foliant-issue) in a folder of its own, with a watchdog, and checks the
// exit code, a fragment of the message and that no file in the folder
// changed but the outputs the case allows. Add a case by adding a row to
// Cases().
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace foliant::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kWatchdog = std::chrono::seconds(60);

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

// The case's folder, and what its setup leaves for the run and the checks.
struct CaseDir {
  fs::path dir;
  fs::path logs;  // stdout and stderr, outside dir
  std::vector<fs::path> mounts;
  bool skip = false;  // the setup could not make what the case needs
  std::string skip_reason;

  // The bundled sample issue, its tunes and MIDAS.CFG, copied in.
  void CopySample() const {
    for (const auto& entry : fs::directory_iterator(FOLIANT_SAMPLE_DIR)) {
      fs::copy_file(entry.path(), dir / entry.path().filename());
    }
  }
  void Script(const std::string& text) const { WriteFile(dir / "s.txt", text); }
  // A folder on a file system that is full: any write to a file there
  // fails with ENOSPC. Needs the right to mount (root, as in CI).
  void FullFolder(const std::string& name) {
    const fs::path folder = dir / name;
    fs::create_directories(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
      skip = true;
      skip_reason = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
      return;
    }
    mounts.push_back(folder);
    const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char block[4096] = {};
    while (write(fd, block, sizeof block) > 0) {
    }
    close(fd);
  }
  ~CaseDir() {
    for (const fs::path& m : mounts) umount2(m.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::remove_all(logs, ec);
  }
};

struct Outcome {
  int code = -1;
  std::string out, err;
  double seconds = 0;
};

enum class Tool { kReader, kIssueTool };

struct Case {
  std::string name;
  std::function<void(CaseDir&)> setup;
  std::vector<std::string> argv;  // after the program's name; run in the case's folder
  int expected_code = 0;
  std::string stderr_has;                    // a fragment of stderr ("" for any)
  std::vector<std::string> may_change = {};  // paths under the folder that may change or appear
  Tool tool = Tool::kReader;
  int signal = 0;  // sent once signal_after_ms passed and signal_when holds
  int signal_after_ms = 0;
  std::function<bool(const CaseDir&)> signal_when = nullptr;
  std::function<void(const CaseDir&, const Outcome&)> check = nullptr;
  // The child's environment: NAME=VALUE added, a bare NAME removed.
  std::vector<std::string> env = {};
};

// The test's environment with the case's changes.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(env, [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

// Every file under the folder: its size and bytes (or, for big files, its
// size and modification time).
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const fs::path& dir) {
  Snapshot snap;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), dir).string();
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    std::string id = std::to_string(st.st_mode) + ":" + std::to_string(st.st_size);
    if (S_ISREG(st.st_mode)) {
      if (st.st_size <= (1 << 20)) {
        id += ":" + std::to_string(std::hash<std::string>{}(ReadFile(it->path())));
      } else {
        id += ":" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
      }
    }
    snap[rel] = id;
  }
  return snap;
}

// Runs the program in the folder; a run that outlives the watchdog is
// killed (code -1).
Outcome RunCase(const Case& c, CaseDir& d) {
  std::vector<std::string> args = {c.tool == Tool::kReader ? FOLIANT_READER : FOLIANT_ISSUE_TOOL};
  args.insert(args.end(), c.argv.begin(), c.argv.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment(c.env);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string out = (d.logs / "stdout").string(), err = (d.logs / "stderr").string();
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(d.dir.c_str()) != 0) _exit(126);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  Outcome r;
  bool signalled = c.signal == 0;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    const auto elapsed = Clock::now() - start;
    if (elapsed > kWatchdog) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << c.name << ": still running after " << kWatchdog.count() << " s, killed";
      r.code = -1;
      r.err = ReadFile(err);
      return r;
    }
    if (!signalled && elapsed >= std::chrono::milliseconds(c.signal_after_ms) &&
        (!c.signal_when || c.signal_when(d))) {
      kill(pid, c.signal);
      signalled = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

// A temporary file of an output (".NAME.XXXXXX") that is being written.
bool Writing(const CaseDir& d, const std::string& name, uintmax_t at_least) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(d.dir, ec)) {
    const std::string leaf = entry.path().filename().string();
    if (leaf.rfind("." + name + ".", 0) == 0 && entry.file_size(ec) >= at_least) return true;
  }
  return false;
}

void ExpectCompleteWav(const CaseDir& d, const Outcome&) {
  const std::string wav = ReadFile(d.dir / "o.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8) << "RIFF size";
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44) << "data size";
  EXPECT_GT(wav.size(), 44u + (1u << 20)) << "the audio up to the signal";
}

// The trace in full: up to the program's exit with its code.
void ExpectTraceUpToExit(const CaseDir& d, int code) {
  const std::string trace = ReadFile(d.dir / "t.jsonl");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.rfind("{\"kind\":", 0), 0u);
  EXPECT_EQ(trace.back(), '\n');
  const size_t last = trace.rfind('\n', trace.size() - 2);
  EXPECT_EQ(trace.substr(last + 1),
            "{\"kind\":\"exit\",\"args\":[" + std::to_string(code) + "],\"text\":\"\"}\n");
}

void ExpectCompleteTrace(const CaseDir& d, const Outcome&) { ExpectTraceUpToExit(d, 0); }

// Runs a program to its end in `cwd` (for a case's setup); its exit code.
int Spawn(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kShortRun = "wait 3000\nkey esc\nwait 500\n";
const std::string kLongWait = "wait 3000\nwait 86400000\n";

std::vector<Case> Cases() {
  const auto sample_and = [](std::string script) {
    return [script](CaseDir& d) {
      d.CopySample();
      d.Script(script);
    };
  };
  const auto signalled = [](int signal) {
    Case c{"",
           [](CaseDir& d) {
             d.CopySample();
             d.Script(kLongWait);
           },
           {"--headless", "--script", "s.txt", "--audio-out", "o.wav", "--trace", "t.jsonl",
            "sample.issue"},
           0,
           "",
           {"o.wav", "t.jsonl"}};
    c.signal = signal;
    c.signal_after_ms = 100;
    // In the long wait: its audio is being written.
    c.signal_when = [](const CaseDir& d) { return Writing(d, "o.wav", 1u << 21); };
    c.check = [signal](const CaseDir& d, const Outcome& r) {
      ExpectCompleteWav(d, r);
      ExpectTraceUpToExit(d, signal == SIGINT ? 255 : 0);
    };
    return c;
  };
  Case sigterm = signalled(SIGTERM);
  sigterm.name = "SIGTERM in a long wait ends in order";
  Case sighup = signalled(SIGHUP);
  sighup.name = "SIGHUP in a long wait ends in order";
  Case sigint = signalled(SIGINT);
  sigint.name = "the break key ends a long wait at once";
  sigint.expected_code = 255;

  std::vector<Case> cases = {
      // Outputs that would replace what they must not.
      {"the issue's name after --trace: the sample runs, my.issue stays",
       [](CaseDir& d) {
         d.Script(kShortRun);
         fs::copy_file(fs::path(FOLIANT_SAMPLE_DIR) / "sample.issue", d.dir / "my.issue");
       },
       {"--headless", "--script", "s.txt", "--trace", "my.issue"},
       73,
       "my.issue: it exists and is not a trace"},
      {"the trace over the issue being read",
       sample_and(kShortRun),
       {"--headless", "--script", "s.txt", "--trace", "sample.issue", "sample.issue"},
       73,
       "sample.issue: it is the issue of this run"},
      {"the trace over the script",
       sample_and(kShortRun),
       {"--headless", "--script", "s.txt", "--trace", "s.txt", "sample.issue"},
       73,
       "s.txt: it is the script of this run"},
      {"the WAV over MIDAS.CFG",
       sample_and(kShortRun),
       {"--headless", "--script", "s.txt", "--audio-out", "MIDAS.CFG", "sample.issue"},
       73,
       "MIDAS.CFG: it is the sound setup of this run"},
      {"the WAV over a tune",
       sample_and(kShortRun),
       {"--headless", "--script", "s.txt", "--audio-out", "m2.dat", "sample.issue"},
       73,
       "m2.dat: it is a tune of this run"},
      {"the WAV over a text file",
       [](CaseDir& d) {
         d.CopySample();
         d.Script(kShortRun);
         WriteFile(d.dir / "notes.wav", "my notes\n");
       },
       {"--headless", "--script", "s.txt", "--audio-out", "notes.wav", "sample.issue"},
       73,
       "notes.wav: it exists and is not a WAV file"},
      {"a shot over a file that is not a PNG",
       [](CaseDir& d) {
         d.CopySample();
         d.Script("wait 3000\nshot title\n");
         WriteFile(d.dir / "title.png", "not a picture");
       },
       {"--headless", "--script", "s.txt", "sample.issue"},
       73,
       "title.png: it exists and is not a PNG file"},
      {"the trace and a shot to one file",
       sample_and("wait 3000\nshot t\n"),
       {"--headless", "--script", "s.txt", "--trace", "t.png", "sample.issue"},
       73,
       "refusing to write two outputs to one file: t.png and ./t.png"},
      {"outputs in a folder that is not there",
       sample_and(kShortRun),
       {"--headless", "--script", "s.txt", "--audio-out", "none/o.wav", "sample.issue"},
       73,
       "cannot write none/o.wav: no folder none"},
      {"the trace to a device",
       sample_and(kShortRun),
       {"--headless", "--script", "s.txt", "--trace", "/dev/null", "sample.issue"},
       73,
       "/dev/null: it is a device"},
      {"outputs replace earlier outputs of their own kind",
       [](CaseDir& d) {
         d.CopySample();
         d.Script("wait 3000\nshot title\n");
         WriteFile(d.dir / "t.jsonl", "{\"kind\":\"exit\",\"args\":[0],\"text\":\"\"}\n");
         WriteFile(d.dir / "o.wav", std::string("RIFF\0\0\0\0WAVE", 12));
         WriteFile(d.dir / "title.png", "\x89PNG\r\n\x1a\n");
         WriteFile(d.dir / "empty.wav", "");
       },
       {"--headless", "--script", "s.txt", "--trace", "t.jsonl", "--audio-out", "o.wav",
        "sample.issue"},
       0,
       "",
       {"t.jsonl", "o.wav", "title.png"},
       Tool::kReader,
       0,
       0,
       nullptr,
       [](const CaseDir& d, const Outcome& r) {
         EXPECT_GT(fs::file_size(d.dir / "title.png"), 1000u);
         ExpectCompleteTrace(d, r);
       }},

      // A full disk: no broken output is left, the reason is given.
      {"a full disk for the trace",
       [](CaseDir& d) {
         d.CopySample();
         d.Script(kShortRun);
         d.FullFolder("full");
       },
       {"--headless", "--script", "s.txt", "--trace", "full/t.jsonl", "sample.issue"},
       73,
       "cannot write full/t.jsonl: No space left on device"},
      {"a full disk for the WAV",
       [](CaseDir& d) {
         d.CopySample();
         d.Script(kShortRun);
         d.FullFolder("full");
       },
       {"--headless", "--script", "s.txt", "--audio-out", "full/o.wav", "sample.issue"},
       73,
       "cannot write full/o.wav: No space left on device"},
      {"a full disk for a shot",
       [](CaseDir& d) {
         d.CopySample();
         d.Script("wait 3000\nshot title\n");
         d.FullFolder("full");
       },
       {"--headless", "--script", "s.txt", "--shots", "full", "sample.issue"},
       73,
       "cannot write full/title.png: No space left on device"},

      // Signals.
      sigterm,
      sighup,
      sigint,

      // Waits nobody listens to take no time (the figure is in ./dev bench).
      {"a day's wait without --audio-out",
       sample_and(kLongWait),
       {"--headless", "--script", "s.txt", "--trace", "t.jsonl", "sample.issue"},
       0,
       "",
       {"t.jsonl"},
       Tool::kReader,
       0,
       0,
       nullptr,
       ExpectCompleteTrace},

      {"a run without --audio-out gives the same shots and trace",
       sample_and("wait 3000\nshot title\nkey 1\nwait 1500\nkey enter\nwait 2000\nshot "
                  "article\nkey esc\nwait 500\nkey esc\nwait 1000\n"),
       {"--headless", "--script", "s.txt", "--audio-out", "o.wav", "--trace", "t.jsonl", "--shots",
        "with", "sample.issue"},
       0,
       "",
       {"o.wav", "t.jsonl", "with", "with/title.png", "with/article.png"},
       Tool::kReader,
       0,
       0,
       nullptr,
       [](const CaseDir& d, const Outcome&) {
         ASSERT_EQ(Spawn({FOLIANT_READER, "--headless", "--script", "s.txt", "--trace", "t2.jsonl",
                          "--shots", "without", "sample.issue"},
                         d.dir),
                   0);
         EXPECT_GT(fs::file_size(d.dir / "o.wav"), 44u + 44100u * 4 * 7);
         for (const auto& [a, b] : {std::pair{"t.jsonl", "t2.jsonl"},
                                    {"with/title.png", "without/title.png"},
                                    {"with/article.png", "without/article.png"}}) {
           const std::string x = ReadFile(d.dir / a);
           EXPECT_FALSE(x.empty()) << a;
           EXPECT_TRUE(x == ReadFile(d.dir / b)) << a << " and " << b << " differ";
         }
       }},

      // The script.
      {"an oversized script",
       [](CaseDir& d) {
         d.CopySample();
         WriteFile(d.dir / "s.txt", "");
         fs::resize_file(d.dir / "s.txt", 40u << 20);
       },
       {"--headless", "--script", "s.txt", "sample.issue"},
       65,
       "s.txt: the script is larger than 32 MiB"},
      {"a FIFO as the script",
       [](CaseDir& d) {
         d.CopySample();
         mkfifo((d.dir / "s.txt").c_str(), 0644);
       },
       {"--headless", "--script", "s.txt", "sample.issue"},
       66,
       "s.txt: a FIFO, not a script file"},
      {"a device as the script",
       sample_and(""),
       {"--headless", "--script", "/dev/zero", "sample.issue"},
       66,
       "/dev/zero: a device, not a script file"},
      {"a missing script",
       sample_and(""),
       {"--headless", "--script", "none.txt", "sample.issue"},
       66,
       "none.txt: no such script file"},
      {"a malformed line is quoted short and escaped",
       [](CaseDir& d) {
         d.CopySample();
         d.Script("wait 10\nkey \x1b[2J" + std::string(1 << 20, 'a') + "\n");
       },
       {"--headless", "--script", "s.txt", "sample.issue"},
       65,
       "s.txt: line 2: unknown key '\\x1B[2Jaaa",
       {},
       Tool::kReader,
       0,
       0,
       nullptr,
       [](const CaseDir&, const Outcome& r) {
         EXPECT_LT(r.err.size(), 200u);
         EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
       }},

      // The issue given on the command line.
      {"a FIFO as the issue",
       [](CaseDir& d) {
         d.Script(kShortRun);
         mkfifo((d.dir / "fifo.issue").c_str(), 0644);
       },
       {"--headless", "--script", "s.txt", "fifo.issue"},
       66,
       "fifo.issue: a FIFO, not an issue file"},
      {"a folder as the issue",
       sample_and(kShortRun),
       {"--headless", "--script", "s.txt", "."},
       66,
       ".: a folder, not an issue file"},
      {"a dangling link as the issue",
       [](CaseDir& d) {
         d.Script(kShortRun);
         fs::create_symlink("gone.issue", d.dir / "link.issue");
       },
       {"--headless", "--script", "s.txt", "link.issue"},
       66,
       "link.issue: a link to gone.issue, which is not there"},
      {"a missing issue",
       sample_and(kShortRun),
       {"--headless", "--script", "s.txt", "no.issue"},
       66,
       "no.issue: no such issue file"},
      {"an issue named like an option, after --",
       [](CaseDir& d) {
         d.CopySample();
         fs::remove(d.dir / "sample.issue");
         ASSERT_EQ(Spawn({FOLIANT_ISSUE_TOOL, "pack", FOLIANT_SAMPLE_SOURCE, "-o", "packed.issue"},
                         d.dir),
                   0);
         fs::rename(d.dir / "packed.issue", d.dir / "--trace=x");
         d.Script(kShortRun);
       },
       {"--headless", "--script", "s.txt", "--trace", "t.jsonl", "--", "--trace=x"},
       0,
       "",
       {"t.jsonl"},
       Tool::kReader,
       0,
       0,
       nullptr,
       [](const CaseDir& d, const Outcome&) {
         EXPECT_FALSE(fs::exists(d.dir / "x"));
         // The reader opened itself under that name.
         EXPECT_NE(ReadFile(d.dir / "t.jsonl").find("--trace=x\"}"), std::string::npos);
       }},

      // The window.
      {"no display for the window",
       sample_and(""),
       {"sample.issue"},
       69,
       "no display to open a window on",
       {},
       Tool::kReader,
       0,
       0,
       nullptr,
       nullptr,
       {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"}},

      // The command line.
      {"an unknown option", sample_and(""), {"--headless", "--bogus"}, 64, "--bogus"},
      {"--help lists the exit codes",
       sample_and(""),
       {"--help"},
       0,
       "",
       {},
       Tool::kReader,
       0,
       0,
       nullptr,
       [](const CaseDir&, const Outcome& r) {
         EXPECT_NE(r.out.find("Exit codes:"), std::string::npos);
         EXPECT_NE(r.out.find("73"), std::string::npos);
       }},
  };
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FaultMatrix : public ::testing::TestWithParam<Case> {};

TEST_P(FaultMatrix, EndsAsExpectedAndChangesOnlyItsOutputs) {
  const Case& c = GetParam();
  static int serial = 0;
  CaseDir d;
  const fs::path base = fs::temp_directory_path() / ("foliant-matrix-" + std::to_string(getpid()) +
                                                     "-" + std::to_string(serial++));
  d.dir = base / "run";
  d.logs = base / "logs";
  fs::create_directories(d.dir);
  fs::create_directories(d.logs);
  c.setup(d);
  if (d.skip) GTEST_SKIP() << d.skip_reason;
  const Snapshot before = Take(d.dir);
  const Outcome r = RunCase(c, d);
  EXPECT_EQ(r.code, c.expected_code) << "stderr: " << r.err.substr(0, 2000);
  if (!c.stderr_has.empty()) {
    EXPECT_NE(r.err.find(c.stderr_has), std::string::npos)
        << "expected '" << c.stderr_has << "' in: " << r.err.substr(0, 2000);
  }
  Snapshot after = Take(d.dir);
  for (const std::string& allowed : c.may_change) {
    before.count(allowed) ? void(after[allowed] = before.at(allowed)) : void(after.erase(allowed));
  }
  for (const auto& [file, id] : before) {
    EXPECT_TRUE(after.count(file)) << file << " was removed";
    if (after.count(file)) {
      EXPECT_EQ(after.at(file), id) << file << " changed";
    }
  }
  for (const auto& [file, id] : after) {
    EXPECT_TRUE(before.count(file)) << file << " appeared";
  }
  if (c.check) c.check(d, r);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (char ch : info.param.name) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      name += ch;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultMatrix, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace foliant::testing
