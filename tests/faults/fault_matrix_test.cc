// The programs as a person runs them: each case starts the built foliant
// (or foliant-issue, or msetup) in a folder of its own, with a watchdog, and checks the
// exit code, a fragment of the message and that no file in the folder
// changed but the outputs the case allows. Add a case by adding a row to
// Cases().
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "archive/archive_fixture.h"
#include "issue/issue_data.h"
#include "issue_hash.h"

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
  long peak_mib = 0;  // the program's peak resident memory
};

enum class Tool { kReader, kIssueTool, kMsetup };

struct Case {
  std::string name;
  std::function<void(CaseDir&)> setup;
  std::vector<std::string> argv;  // after the program's name; run in the case's folder
  int expected_code = 0;
  std::string stderr_has = "";               // a fragment of stderr ("" for any)
  std::vector<std::string> may_change = {};  // paths under the folder that may change or appear
  Tool tool = Tool::kReader;
  int signal = 0;  // sent once signal_after_ms passed and signal_when holds
  int signal_after_ms = 0;
  std::function<bool(const CaseDir&)> signal_when = nullptr;
  std::function<void(const CaseDir&, const Outcome&)> check = nullptr;
  // The child's environment: NAME=VALUE added, a bare NAME removed.
  std::vector<std::string> env = {};
  // Done to the folder at the signal's moment instead of a signal, with the
  // program stopped (SIGSTOP) until it is done, so it happens between the
  // same two steps of the script however busy the machine is.
  std::function<void(const CaseDir&)> meanwhile = nullptr;
  // A fragment of stdout: the reader's own lines go to its screen, which
  // the headless front end prints there.
  std::string stdout_has = "";
  // The most resident memory the program may take (0: any); a run that
  // goes over is stopped there and then, before it takes the machine's.
  long max_mib = 0;
};

const char* ProgramOf(Tool tool) {
  switch (tool) {
    case Tool::kReader:
      return FOLIANT_READER;
    case Tool::kIssueTool:
      return FOLIANT_ISSUE_TOOL;
    case Tool::kMsetup:
      return FOLIANT_MSETUP;
  }
  return "";
}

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
    const std::string rel = it->path().lexically_relative(dir).string();  // links not followed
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

// The resident memory of a running process, from /proc.
long ResidentMib(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

// Runs the program in the folder; a run that outlives the watchdog is
// killed (code -1).
Outcome RunCase(const Case& c, CaseDir& d) {
  std::vector<std::string> args = {ProgramOf(c.tool)};
  args.insert(args.end(), c.argv.begin(), c.argv.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A home of the case's own: a sound setup of whoever runs the tests
  // never changes a result.
  std::vector<std::string> changes = {"HOME=" + (d.logs / "home").string(),
                                      "XDG_CONFIG_HOME=" + (d.logs / "home" / ".config").string()};
  changes.insert(changes.end(), c.env.begin(), c.env.end());
  std::vector<std::string> env = ChildEnvironment(changes);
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
  bool signalled = c.signal == 0 && !c.meanwhile;
  int status = 0;
  struct rusage usage {};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (c.max_mib > 0 && ResidentMib(pid) > c.max_mib) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      ADD_FAILURE() << c.name << ": took more than " << c.max_mib << " MiB, killed";
      break;
    }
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
      if (c.meanwhile) {
        kill(pid, SIGSTOP);
        // It may have ended before the stop.
        if (wait4(pid, &status, WUNTRACED, &usage) == pid && !WIFSTOPPED(status)) break;
        c.meanwhile(d);
        kill(pid, SIGCONT);
      } else {
        kill(pid, c.signal);
      }
      signalled = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.peak_mib = usage.ru_maxrss / 1024;  // KiB on Linux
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

// A FIFO or a link to /dev/zero where the file was: neither can be read as
// a file, and opening either the usual way could block or never end.
enum class NotAFile { kFifo, kDevice };

void PutInPlace(const fs::path& path, NotAFile kind) {
  std::error_code ec;
  fs::remove(path, ec);
  if (kind == NotAFile::kFifo) {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path << ": " << std::strerror(errno);
  } else {
    fs::create_symlink("/dev/zero", path);
  }
}

const char* KindName(NotAFile kind) {
  return kind == NotAFile::kFifo ? "a FIFO" : "a link to /dev/zero";
}

// A file of `size` bytes that takes no room on the disk.
void Sparse(const fs::path& path, uintmax_t size) {
  WriteFile(path, "");
  fs::resize_file(path, size);
}

// The sample issue with every record a list entry "0000..." and no end
// marker anywhere, stretched to 1 GB: a list that read to the end of the
// file would take a long time.
void WithoutEndMarkers(const fs::path& issue_file) {
  std::fstream file(issue_file, std::ios::in | std::ios::out | std::ios::binary);
  for (uint32_t n = 0; n < issue::kRecordCount; ++n) {
    std::array<uint8_t, issue::kRecordBytes> record;
    record.fill(uint8_t(' '));
    std::memcpy(record.data(), "0000Wpis bez konca", 18);
    issue::ScrambleRecord(record.data());
    file.seekp(issue::RecordOffset(uint16_t(n)));
    file.write(reinterpret_cast<const char*>(record.data()), issue::kRecordBytes);
  }
  file.close();
  fs::resize_file(issue_file, uintmax_t{1} << 30);
}

// A PNG of nothing but its signature and a header for `width` x `height`
// pixels (8-bit indexed): a tool that decoded it would need
// width * height bytes.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
  std::string chunk = "IHDR";
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) chunk += char(v >> shift & 0xFF);
  chunk += std::string("\x08\x03\x00\x00\x00", 5);
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string("\x00\x00\x00\x0d", 4) + chunk;
  for (int shift = 24; shift >= 0; shift -= 8) png += char(crc >> shift & 0xFF);
  return png;
}

void CopySource(const CaseDir& d) {
  fs::copy(FOLIANT_SAMPLE_SOURCE, d.dir / "src", fs::copy_options::recursive);
}

void CopyIssue(const CaseDir& d, const std::string& name) {
  fs::copy_file(fs::path(FOLIANT_SAMPLE_DIR) / "sample.issue", d.dir / name);
}

// The records read (44-byte reads) after each open of a file, from a trace.
std::vector<int> RecordReadsByOpen(const std::string& trace) {
  std::vector<int> reads;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("{\"kind\":\"open\"", 0) == 0) reads.push_back(0);
    if (line.rfind("{\"kind\":\"read\",\"args\":[", 0) == 0 && !reads.empty() &&
        line.find(",44,") != std::string::npos)
      ++reads.back();
  }
  return reads;
}

// The title screen, the tune list (button 1), its second line.
const std::string kChooseTune2 =
    "wait 3000\nclick left 75 458\nwait 500\nkey down\nkey enter\nwait 1000\nkey esc\nwait 500\n";

// The reader's files that it cannot read: each ends the run at once with
// the end that a file that cannot be opened gets.
std::vector<Case> UnreadableFileCases() {
  std::vector<Case> cases;
  const std::vector<std::string> run = {"--headless", "--script", "s.txt", "sample.issue"};
  for (NotAFile kind : {NotAFile::kFifo, NotAFile::kDevice}) {
    const std::string as = std::string(KindName(kind)) + " as ";
    const auto in_place_of = [kind](std::string name, std::string script) {
      return [kind, name, script](CaseDir& d) {
        d.CopySample();
        d.Script(script);
        PutInPlace(d.dir / name, kind);
      };
    };
    cases.push_back({.name = as + "MIDAS.CFG",
                     .setup = in_place_of("MIDAS.CFG", kShortRun),
                     .argv = run,
                     .expected_code = 1,
                     .stdout_has = "Configuration file not found - run MSETUP.EXE"});
    cases.push_back({.name = as + "m1.dat",
                     .setup = in_place_of("m1.dat", kShortRun),
                     .argv = run,
                     .expected_code = 2,
                     .stdout_has = "MIDAS Error: Unable to open file"});
    cases.push_back({.name = as + "m2.dat chosen in the tune list",
                     .setup = in_place_of("m2.dat", kChooseTune2),
                     .argv = run,
                     .expected_code = 2,
                     .stdout_has = "MIDAS Error: Unable to open file"});
    // Put in place while the title screen waits (in the long wait, whose
    // audio is being written); Enter then opens the first contents list.
    Case swapped{
        .name = "the issue replaced by " + std::string(KindName(kind)) +
                " while the title screen shows",
        .setup =
            [](CaseDir& d) {
              d.CopySample();
              d.Script("wait 3000\nwait 600000\nkey enter\nwait 1000\n");
            },
        .argv = {"--headless", "--script", "s.txt", "--audio-out", "o.wav", "sample.issue"},
        .expected_code = 3,
        .may_change = {"sample.issue", "o.wav"},
        .stdout_has = "error 13 (Permission denied)"};
    swapped.signal_when = [](const CaseDir& d) { return Writing(d, "o.wav", 1u << 21); };
    swapped.meanwhile = [kind](const CaseDir& d) { PutInPlace(d.dir / "sample.issue", kind); };
    cases.push_back(swapped);
  }
  cases.push_back({.name = "an XM module with the M.K. signature as m1.dat",
                   .setup =
                       [](CaseDir& d) {
                         d.CopySample();
                         d.Script(kShortRun);
                         fs::remove(d.dir / "m1.dat");
                         fs::copy_file(fs::path(FOLIANT_TEST_DATA) / "xm-with-mk-signature.xm",
                                       d.dir / "m1.dat");
                       },
                   .argv = run,
                   .expected_code = 2,
                   .stdout_has = "MIDAS Error: Invalid module file"});
  cases.push_back({.name = "a link to /dev/zero as the issue",
                   .setup =
                       [](CaseDir& d) {
                         d.CopySample();
                         d.Script(kShortRun);
                         fs::create_symlink("/dev/zero", d.dir / "zero.issue");
                       },
                   .argv = {"--headless", "--script", "s.txt", "zero.issue"},
                   .expected_code = 66,
                   .stderr_has = "zero.issue: is a device, not a regular file"});
  // The first contents list, its first article and the tune list: each
  // reads no more records than its screen keeps.
  cases.push_back(
      {.name = "an issue of 1 GB without end markers",
       .setup =
           [](CaseDir& d) {
             d.CopySample();
             WithoutEndMarkers(d.dir / "sample.issue");
             d.Script(
                 "wait 3000\nkey enter\nwait 1000\nkey enter\nwait 1000\nkey esc\nwait 500\n"
                 "click left 75 458\nwait 500\nkey esc\nwait 500\nkey esc\nwait 500\n"
                 "key esc\nwait 500\n");
           },
       .argv = {"--headless", "--script", "s.txt", "--trace", "t.jsonl", "sample.issue"},
       .expected_code = 0,
       .may_change = {"t.jsonl"},
       .check =
           [](const CaseDir& d, const Outcome& r) {
             ExpectCompleteTrace(d, r);
             // The contents list: 18 entries and the record after them; the
             // article: the page store's 360 lines; the tune list: 13 titles
             // and the next.
             const std::vector<int> reads = RecordReadsByOpen(ReadFile(d.dir / "t.jsonl"));
             ASSERT_GE(reads.size(), 3u);
             EXPECT_EQ(std::vector<int>(reads.end() - 3, reads.end()),
                       (std::vector<int>{19, 360, 14}));
           }});
  return cases;
}

// A tune that once crashed every program that tests a module: its bytes
// carry a mark the kit's signature check takes (".FCH") and open as a MED
// module, whose format check wrote out of bounds. Each program refuses it
// as it refuses any tune the kit does not play.
std::vector<Case> HostileTuneCases() {
  const fs::path tune = fs::path(FOLIANT_FUZZ_REGRESSIONS) / "module" / "mmd-check-crash.mod";
  const auto as_m1 = [tune](std::string script) {
    return [tune, script](CaseDir& d) {
      d.CopySample();
      if (!script.empty()) d.Script(script);
      fs::remove(d.dir / "m1.dat");
      fs::copy_file(tune, d.dir / "m1.dat");
    };
  };
  // A source with the sample's tunes, the first of them replaced.
  const auto as_tune_1 = [tune](CaseDir& d) {
    CopySource(d);
    fs::create_directory(d.dir / "src" / "tunes");
    fs::copy_file(tune, d.dir / "src" / "tunes" / "1.mod");
    for (const char* n : {"2", "3"}) {
      fs::copy_file(fs::path(FOLIANT_SAMPLE_DIR) / ("m" + std::string(n) + ".dat"),
                    d.dir / "src" / "tunes" / (std::string(n) + ".mod"));
    }
  };
  const std::string refused = "src/tunes/1.mod: the sound kit refuses it: Invalid module file";
  return {
      {.name = "a tune that crashed the MED check, as m1.dat of the reader",
       .setup = as_m1(kShortRun),
       .argv = {"--headless", "--script", "s.txt", "sample.issue"},
       .expected_code = 2,
       .stdout_has = "MIDAS Error: Invalid module file"},
      {.name = "a tune that crashed the MED check, as m1.dat of check",
       .setup = as_m1(""),
       .argv = {"check", "sample.issue"},
       .expected_code = 1,
       .tool = Tool::kIssueTool,
       .stdout_has = "m1.dat: the sound kit refuses it (Invalid module file)"},
      {.name = "a tune that crashed the MED check, as tune 1 of pack",
       .setup = as_tune_1,
       .argv = {"pack", "src", "-o", "new.issue"},
       .expected_code = 1,
       .stderr_has = "foliant-issue pack: " + refused,
       .tool = Tool::kIssueTool},
      {.name = "a tune that crashed the MED check, as tune 1 of preview",
       .setup = as_tune_1,
       .argv = {"preview", "src", "-o", "p.png", "--once"},
       .expected_code = 1,
       .stderr_has = "foliant-issue preview: " + refused,
       .tool = Tool::kIssueTool},
  };
}

// What foliant-issue and msetup read and write.
// The place --resume keeps for the sample issue, with HOME as the case's
// folder: a FIFO, a link to /dev/zero or a large sparse file there is
// passed over with one line (the run starts on the title screen and ends
// with 0), read no further than a place is long, and replaced by the
// place read, never written through.
std::vector<Case> ResumePlaceCases() {
  const std::string key =
      issue_tool::FileSha256Hex((fs::path(FOLIANT_SAMPLE_DIR) / "sample.issue").string());
  const std::string place = ".local/state/foliant/" + key + ".place";
  const auto tampered = [place](std::function<void(const fs::path&)> put) {
    return [place, put](CaseDir& d) {
      d.CopySample();
      // A page read: section 2, entry 1, page 2.
      d.Script("wait 3000\nkey down\nkey enter\nkey enter\nkey right\nkey esc\nwait 500\n");
      fs::create_directories((d.dir / place).parent_path());
      put(d.dir / place);
    };
  };
  const auto kept_anew = [place](const CaseDir& d, const Outcome& r) {
    const bool replaced =
        fs::is_regular_file(fs::symlink_status(d.dir / place)) && fs::file_size(d.dir / place) < 64;
    EXPECT_TRUE(replaced) << "the place was not kept anew";
    if (replaced) {
      EXPECT_EQ(ReadFile(d.dir / place), "2/1/2\n");
    }
    size_t lines = 0;
    for (size_t at = r.err.find("--resume"); at != std::string::npos;
         at = r.err.find("--resume", at + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << r.err;
    EXPECT_LT(r.peak_mib, 512) << "the place file was read whole";
  };
  std::vector<Case> cases;
  for (NotAFile kind : {NotAFile::kFifo, NotAFile::kDevice}) {
    cases.push_back({.name = std::string(KindName(kind)) + " as the place of --resume",
                     .setup = tampered([kind](const fs::path& p) { PutInPlace(p, kind); }),
                     .argv = {"--headless", "--script", "s.txt", "--resume", "sample.issue"},
                     .expected_code = 0,
                     .stderr_has = key + ".place: is " +
                                   (kind == NotAFile::kFifo ? "a named pipe" : "a device") +
                                   ", not a regular file",
                     .may_change = {place},
                     .check = kept_anew,
                     .env = {"HOME=.", "XDG_STATE_HOME"},
                     .max_mib = 512});
  }
  cases.push_back(
      {.name = "a 1 GB sparse file as the place of --resume",
       .setup = tampered([](const fs::path& p) { Sparse(p, uintmax_t{1} << 30); }),
       .argv = {"--headless", "--script", "s.txt", "--resume", "sample.issue"},
       .expected_code = 0,
       .stderr_has =
           key + ".place: is 1,073,741,824 bytes, too large for a kept place (at most 64)",
       .may_change = {place},
       .check = kept_anew,
       .env = {"HOME=.", "XDG_STATE_HOME"},
       .max_mib = 512});
  return cases;
}

std::vector<Case> ToolFileCases() {
  std::vector<Case> cases;
  const auto tool = [](std::string name, std::function<void(CaseDir&)> setup,
                       std::vector<std::string> argv, int code, std::string stderr_has,
                       Tool which = Tool::kIssueTool) {
    return Case{.name = std::move(name),
                .setup = std::move(setup),
                .argv = std::move(argv),
                .expected_code = code,
                .stderr_has = std::move(stderr_has),
                .tool = which};
  };
  // Every command that reads an issue, over every kind of file that is not one.
  const struct {
    const char* what;
    std::function<void(CaseDir&)> make;  // makes x.issue
    int code;
    const char* message;
  } inputs[] = {
      {"a FIFO", [](CaseDir& d) { PutInPlace(d.dir / "x.issue", NotAFile::kFifo); }, 66,
       "x.issue: is a named pipe, not a regular file"},
      {"a folder", [](CaseDir& d) { fs::create_directory(d.dir / "x.issue"); }, 66,
       "x.issue: is a folder, not a regular file"},
      {"a link to /dev/zero", [](CaseDir& d) { PutInPlace(d.dir / "x.issue", NotAFile::kDevice); },
       66, "x.issue: is a device, not a regular file"},
      {"a dangling link", [](CaseDir& d) { fs::create_symlink("gone", d.dir / "x.issue"); }, 66,
       "x.issue: is a dangling link, not a regular file"},
      {"a missing file", [](CaseDir&) {}, 66, "x.issue: no such file"},
      {"a 3 GB sparse file", [](CaseDir& d) { Sparse(d.dir / "x.issue", uintmax_t{3} << 30); }, 65,
       "x.issue: is 3,221,225,472 bytes, too large for an issue file"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"check", "x.issue"},       {"unpack", "x.issue", "-o", "out"}, {"text", "x.issue"},
      {"search", "a", "x.issue"}, {"export", "x.issue", "-o", "web"},
  };
  for (const auto& command : commands) {
    for (const auto& input : inputs) {
      cases.push_back(tool(command[0] + " of " + input.what, input.make, command, input.code,
                           "foliant-issue " + command[0] + ": " + input.message));
    }
  }

  const auto source_with = [](std::function<void(const fs::path&)> change) {
    return [change](CaseDir& d) {
      CopySource(d);
      change(d.dir / "src");
    };
  };
  cases.push_back(tool(
      "pack with a FIFO as a section",
      source_with([](const fs::path& src) { PutInPlace(src / "section1.txt", NotAFile::kFifo); }),
      {"pack", "src", "-o", "new.issue"}, 66, "section1.txt: is a named pipe, not a regular file"));
  cases.push_back(tool("pack with a 3 GB sparse section", source_with([](const fs::path& src) {
                         Sparse(src / "section1.txt", uintmax_t{3} << 30);
                       }),
                       {"pack", "src", "-o", "new.issue"}, 65, "too large for a text file"));
  cases.push_back(tool("pack with an 8192 x 8192 title picture (its header only)",
                       source_with([](const fs::path& src) {
                         WriteFile(src / "title.png", PngHeaderOnly(8192, 8192));
                       }),
                       {"pack", "src", "-o", "new.issue"}, 1, "must be 640 x 480"));
  cases.push_back(tool(
      "pack over a folder",
      [](CaseDir& d) {
        CopySource(d);
        fs::create_directory(d.dir / "old");
      },
      {"pack", "src", "-o", "old"}, 73, "old"));

  Case launcher = tool(
      "check of an issue that starts as a shell script",
      [](CaseDir& d) {
        CopyIssue(d, "x.issue");
        std::fstream file(d.dir / "x.issue", std::ios::in | std::ios::out | std::ios::binary);
        file.write("#!/bin/sh\n", 10);
      },
      {"check", "x.issue"}, 1, "");
  launcher.check = [](const CaseDir&, const Outcome& r) {
    EXPECT_NE(r.out.find("/bin/sh"), std::string::npos) << r.out;
  };
  cases.push_back(launcher);

  cases.push_back(tool(
      "unpack over a source whose section is a link",
      [](CaseDir& d) {
        CopyIssue(d, "ok.issue");
        ASSERT_EQ(Spawn({FOLIANT_ISSUE_TOOL, "unpack", "ok.issue", "-o", "out"}, d.dir), 0);
        WriteFile(d.dir / "mine.txt", "not to be written through\n");
        fs::remove(d.dir / "out" / "section1.txt");
        fs::create_symlink("../mine.txt", d.dir / "out" / "section1.txt");
      },
      {"unpack", "ok.issue", "-o", "out"}, 73, "section1.txt"));

  // The command lines.
  cases.push_back(tool(
      "an unknown command", [](CaseDir&) {}, {"frobnicate"}, 64, "A subcommand is required"));
  cases.push_back(tool(
      "text without an issue", [](CaseDir&) {}, {"text"}, 64, "ISSUE"));
  cases.push_back(tool(
      "export without a folder", [](CaseDir& d) { CopyIssue(d, "x.issue"); }, {"export", "x.issue"},
      64, "--output"));
  // An empty name is no name: never the current folder (where new would
  // replace these files).
  cases.push_back(tool(
      "new with an empty folder name",
      [](CaseDir& d) {
        WriteFile(d.dir / "section1.txt", "mine\n");
        WriteFile(d.dir / "title.png", "mine");
      },
      {"new", "", "--name", "X", "--number", "1", "--sections", "A,B,C,D"}, 64,
      "DIR: an empty name"));
  cases.push_back(tool("pack to an empty name", CopySource, {"pack", "src", "-o", ""}, 64,
                       "--output: an empty name"));
  cases.push_back(tool(
      "msetup --file with an empty name", [](CaseDir&) {}, {"--file", "", "--device", "none"}, 64,
      "--file: an empty name", Tool::kMsetup));
  cases.push_back(tool(
      "search with an unknown option", [](CaseDir& d) { CopyIssue(d, "x.issue"); },
      {"search", "--bogus", "a", "x.issue"}, 64, "--bogus"));

  const auto fifo_cfg = [](CaseDir& d) { PutInPlace(d.dir / "MIDAS.CFG", NotAFile::kFifo); };
  cases.push_back(tool("msetup --show of a FIFO", fifo_cfg, {"--show", "MIDAS.CFG"}, 66,
                       "MIDAS.CFG: is a named pipe, not a regular file", Tool::kMsetup));
  cases.push_back(tool("msetup --file over a FIFO", fifo_cfg, {"--file", "MIDAS.CFG"}, 73,
                       "refusing to write the configuration file to MIDAS.CFG: it is a named pipe",
                       Tool::kMsetup));
  cases.push_back(tool(
      "msetup with an unknown option", [](CaseDir&) {}, {"--bogus"}, 64, "--bogus", Tool::kMsetup));
  return cases;
}

// Hostile archives, read by the reader and by a command of the tool: each
// gives its line and exit code, and nothing is written (not the reader's
// trace or shots, no member unpacked).
std::vector<Case> ArchiveCases() {
  const struct {
    const char* what;
    std::function<void(CaseDir&)> make;  // makes x.zip
    std::vector<std::string> options;
    int code;
    const char* message;
  } archives[] = {
      {"an archive whose issue is named ../x",
       [](CaseDir& d) {
         WriteArchive(d.dir / "x.zip", ArchiveFormat::kZip, {{"../x", SampleIssueBytes()}});
       },
       {},
       66,
       "x.zip: no issue inside: it holds no regular file; passed over ../x"},
      {"an archive whose issue is a link",
       [](CaseDir& d) {
         WriteArchive(d.dir / "x.zip", ArchiveFormat::kZip,
                      {{"DISK/FOLIANT.EXE", "", std::string(FOLIANT_SAMPLE_DIR) + "/sample.issue"},
                       {"DISK/M1.DAT", "not the issue"}});
       },
       {},
       66,
       "x.zip: no issue inside: no member reads as an issue file (it holds DISK/M1.DAT); passed "
       "over DISK/FOLIANT.EXE: a symbolic link, not followed"},
      {"a zip bomb beside the issue",
       [](CaseDir& d) {
         WriteFile(d.dir / "x.zip", ZipWithBomb(SampleDisk(), "DISK/BOMB.DAT", 64u << 20, 100));
       },
       {},
       65,
       "x.zip: DISK/BOMB.DAT: inflates to more than 3,967,024 bytes"},
      {"an archive with no issue",
       [](CaseDir& d) {
         WriteArchive(d.dir / "x.zip", ArchiveFormat::kZip, {{"README.TXT", "hello"}});
       },
       {},
       66,
       "x.zip: no issue inside: no member reads as an issue file (it holds README.TXT)"},
      {"an archive of two issues",
       [](CaseDir& d) {
         const std::string issue = SampleIssueBytes();
         WriteArchive(d.dir / "x.zip", ArchiveFormat::kZip, {{"A.EXE", issue}, {"B.EXE", issue}});
       },
       {},
       64,
       "x.zip: holds 2 issues (A.EXE, B.EXE); name one with --member"},
      {"--member naming no member",
       [](CaseDir& d) { WriteArchive(d.dir / "x.zip", ArchiveFormat::kZip, SampleDisk()); },
       {"--member", "NOPE.EXE"},
       64,
       "x.zip: --member NOPE.EXE: no such member"},
  };
  std::vector<Case> cases;
  for (const auto& a : archives) {
    std::vector<std::string> reader = {"--headless", "--trace", "t.jsonl", "--shots", "shots"};
    reader.insert(reader.end(), a.options.begin(), a.options.end());
    reader.push_back("x.zip");
    cases.push_back(Case{.name = std::string("the reader on ") + a.what,
                         .setup = a.make,
                         .argv = reader,
                         .expected_code = a.code,
                         .stderr_has = std::string("foliant: ") + a.message});
    std::vector<std::string> check = {"check"};
    check.insert(check.end(), a.options.begin(), a.options.end());
    check.push_back("x.zip");
    cases.push_back(Case{.name = std::string("check of ") + a.what,
                         .setup = a.make,
                         .argv = check,
                         .expected_code = a.code,
                         .stderr_has = std::string("foliant-issue check: ") + a.message,
                         .tool = Tool::kIssueTool});
  }
  return cases;
}

// Hostile input to the tools: outputs over what they must not replace, a
// linked folder inside an output folder, script addresses, names that are
// not UTF-8 and long arguments.
std::vector<Case> HostileToolCases() {
  std::vector<Case> cases;
  const auto tool = [](std::string name, std::function<void(CaseDir&)> setup,
                       std::vector<std::string> argv, int code, std::string stderr_has,
                       Tool which = Tool::kIssueTool) {
    return Case{.name = std::move(name),
                .setup = std::move(setup),
                .argv = std::move(argv),
                .expected_code = code,
                .stderr_has = std::move(stderr_has),
                .tool = which};
  };
  const auto sample = [](CaseDir& d) {
    d.CopySample();
    CopySource(d);
    WriteFile(d.dir / "notes.png", "not a picture\n");
    fs::create_directory(d.dir / "pages");
    WriteFile(d.dir / "pages" / "s1-e1-p1.png", "my notes\n");
  };
  // Every output is refused over an input or a file of another kind, and
  // before any work (so nothing in the folder changes).
  const struct {
    std::vector<std::string> argv;
    const char* message;
    Tool which = Tool::kIssueTool;
  } refused[] = {
      {{"sheet", "sample.issue", "-o", "sample.issue"},
       "sample.issue: it is the issue of this run"},
      {{"sheet", "sample.issue", "-o", "m1.dat"}, "m1.dat: it exists and is not a PNG file"},
      {{"sheet", "sample.issue", "-o", "MIDAS.CFG"}, "MIDAS.CFG: it exists and is not a PNG file"},
      {{"sheet", "sample.issue", "-o", "src/section1.txt"}, "it exists and is not a PNG file"},
      {{"sheet", "sample.issue", "-o", "s.png", "--pages", "pages"},
       "pages/s1-e1-p1.png: it exists and is not a PNG file"},
      {{"preview", "src", "-o", "sample.issue", "--once"}, "it exists and is not a PNG file"},
      {{"preview", "src", "-o", "notes.png", "--once"},
       "notes.png: it exists and is not a PNG file"},
      {{"pack", "src", "-o", "MIDAS.CFG"}, "MIDAS.CFG: it exists and is not a DataFile"},
      {{"palette", "-o", "notes.png.gpl"}, ""},  // a new file: written (see may_change)
      {{"--file", "sample.issue", "--device", "sb"},
       "it exists and is not a configuration file",
       Tool::kMsetup},
  };
  for (const auto& r : refused) {
    std::string name = "an output over what it must not replace:";
    for (const std::string& a : r.argv) name += " " + a;
    Case c = tool(name, sample, r.argv, 73, r.message, r.which);
    if (std::string(r.message).empty()) {
      c.expected_code = 0;
      c.may_change = {"notes.png.gpl"};
    }
    cases.push_back(c);
  }
  cases.push_back(tool("preview with an empty output name", sample,
                       {"preview", "src", "-o", "", "--once"}, 64, "an empty name"));

  // A linked folder inside the output folder is not written through.
  cases.push_back(tool(
      "unpack --force into a folder whose tunes/ is a link",
      [](CaseDir& d) {
        CopyIssue(d, "ok.issue");
        for (int k = 1; k <= 3; ++k)
          fs::copy_file(fs::path(FOLIANT_SAMPLE_DIR) / ("m" + std::to_string(k) + ".dat"),
                        d.dir / ("m" + std::to_string(k) + ".dat"));
        fs::create_directories(d.dir / "music");
        for (int k = 1; k <= 3; ++k)
          WriteFile(d.dir / "music" / (std::to_string(k) + ".mod"), "my own tune\n");
        fs::create_directories(d.dir / "out");
        fs::create_directory_symlink("../music", d.dir / "out" / "tunes");
      },
      {"unpack", "ok.issue", "-o", "out", "--force"}, 73,
      "out/tunes: is a symbolic link; no output is written through a linked folder"));

  // Only web and relative addresses for the reader.
  for (const char* url : {"javascript:alert(document.cookie)", "java\tscript:alert(1)",
                          "data:text/html,<script>alert(1)</script>", "VBScript:msgbox(1)"})
    cases.push_back(tool(
        std::string("export with the reader's address ") + url,
        [](CaseDir& d) { CopyIssue(d, "x.issue"); },
        {"export", "x.issue", "-o", "web", "--reader-url", url}, 64, "--reader-url"));

  // A name that is not UTF-8 reaches JSON and HTML as U+FFFD.
  const std::string odd = "nr\x1b\xff.issue";
  Case json = tool(
      "text --json of an issue whose name is not UTF-8", [odd](CaseDir& d) { CopyIssue(d, odd); },
      {"text", odd, "--json"}, 0, "");
  json.check = [](const CaseDir&, const Outcome& r) {
    EXPECT_NE(r.out.find("\"file\": \"nr\\u001b\xEF\xBF\xBD.issue\""), std::string::npos)
        << r.out.substr(0, 200);
  };
  cases.push_back(json);
  Case html = tool(
      "export of an issue whose name holds an ESC", [odd](CaseDir& d) { CopyIssue(d, odd); },
      // The edition goes outside the case's folder, where the check reads it.
      {"export", odd, "-o", "../logs/web"}, 0, "");
  html.check = [](const CaseDir& d, const Outcome&) {
    const std::string index = ReadFile(d.logs / "web" / "index.html");
    EXPECT_NE(index.find("<title>nr\xEF\xBF\xBD\xEF\xBF\xBD</title>"), std::string::npos);
    EXPECT_EQ(index.find('\x1b'), std::string::npos);
  };
  cases.push_back(html);

  // Small things: a long --open quoted short, a first line that only looks
  // like the launcher shown as it is.
  Case open = tool(
      "--open with a 100 KB argument",
      [](CaseDir& d) {
        d.CopySample();
        d.Script(kShortRun);
      },
      {"--headless", "--script", "s.txt", "--open", std::string(100 * 1024, '1'), "sample.issue"},
      64, "--open 1111", Tool::kReader);
  open.check = [](const CaseDir&, const Outcome& r) {
    EXPECT_LT(r.err.size(), 300u) << "the argument is quoted at most 80 characters";
    EXPECT_NE(r.err.find(std::string(80, '1') + "...:"), std::string::npos) << r.err;
  };
  cases.push_back(open);
  for (const char* end : {"\r", " "}) {
    Case launcher = tool(
        std::string("check of an issue whose launcher line ends in ") +
            (end[0] == ' ' ? "a space" : "a CR"),
        [end](CaseDir& d) {
          CopyIssue(d, "x.issue");
          std::string line = "#!/usr/bin/env -S foliant --";
          line += end;
          line += "\n";
          std::string bytes = ReadFile(d.dir / "x.issue");
          bytes.replace(0, line.size() - 1, line);  // the same length: one byte of the padding
          WriteFile(d.dir / "x.issue", bytes);
        },
        {"check", "--no-tunes", "x.issue"}, 1, "");
    const std::string shown = end[0] == ' ' ? "\\x20" : "\\x0D";
    launcher.check = [shown](const CaseDir&, const Outcome& r) {
      EXPECT_NE(r.out.find("\"#!/usr/bin/env -S foliant --" + shown + "\""), std::string::npos)
          << r.out;
    };
    cases.push_back(launcher);
  }
  return cases;
}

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
       "s.txt: is 41,943,040 bytes, too large for a script (at most 33,554,432)"},
      {"a FIFO as the script",
       [](CaseDir& d) {
         d.CopySample();
         mkfifo((d.dir / "s.txt").c_str(), 0644);
       },
       {"--headless", "--script", "s.txt", "sample.issue"},
       66,
       "s.txt: is a named pipe, not a regular file"},
      {"a device as the script",
       sample_and(""),
       {"--headless", "--script", "/dev/zero", "sample.issue"},
       66,
       "/dev/zero: is a device, not a regular file"},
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
       "fifo.issue: is a named pipe, not a regular file"},
      {"a folder as the issue",
       sample_and(kShortRun),
       {"--headless", "--script", "s.txt", "."},
       66,
       ".: is a folder, not a regular file"},
      {"a dangling link as the issue",
       [](CaseDir& d) {
         d.Script(kShortRun);
         fs::create_symlink("gone.issue", d.dir / "link.issue");
       },
       {"--headless", "--script", "s.txt", "link.issue"},
       66,
       "link.issue: is a dangling link, not a regular file"},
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
      {"an empty issue name (not the sample)",
       sample_and("shot a\n"),
       {"--headless", "--script", "s.txt", ""},
       64,
       "DATAFILE: an empty name"},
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
  for (auto more : {UnreadableFileCases(), ToolFileCases(), HostileToolCases(), ResumePlaceCases(),
                    HostileTuneCases(), ArchiveCases()})
    cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// With FOLIANT_MATRIX_TABLE=FILE (bench/run sets it), every case appends a
// row of the performance table to FILE: how long it took, setup, run and
// checks together, beside the floor of its program from the same run (the
// reader: the sample issue's title screen and Esc; foliant-issue: check of
// the sample issue; msetup: --help). A figure only; nothing fails on it.
class Timings : public ::testing::Environment {
 public:
  static Timings* Get() {
    static Timings* timings = [] {
      const char* file = std::getenv("FOLIANT_MATRIX_TABLE");
      if (file == nullptr || *file == '\0') return static_cast<Timings*>(nullptr);
      auto* t = new Timings(file);
      ::testing::AddGlobalTestEnvironment(t);  // owned by gtest
      return t;
    }();
    return timings;
  }

  void Add(const Case& c, double seconds, double run_seconds) {
    const double floor = Floor(c.tool);
    std::ofstream table(file_, std::ios::app);
    table << "Fault matrix: " << Cell(c.name) << "\t" << Ms(seconds) << "\tms\t" << Ms(floor)
          << "\t" << Ratio(seconds, floor) << "\tthe program's run " << Ms(run_seconds)
          << " ms; floor: " << FloorName(c.tool) << "\n";
    total_ += seconds;
    ++count_;
  }

  void TearDown() override {
    if (count_ == 0) return;
    std::ofstream table(file_, std::ios::app);
    table << "Fault matrix: all " << count_ << " cases one after another\t" << Ms(total_)
          << "\tms\t\t\tctest runs them in parallel\n";
  }

 private:
  explicit Timings(std::string file) : file_(std::move(file)) {}

  // A case's name as a cell of the table: a tab or line break in it (a
  // case that tries one) is written as its C escape, so the row keeps its
  // columns.
  static std::string Cell(const std::string& name) {
    std::string out;
    for (const char ch : name) {
      if (ch == '\t')
        out += "\\t";
      else if (ch == '\n')
        out += "\\n";
      else if (ch == '\r')
        out += "\\r";
      else
        out += ch;
    }
    return out;
  }

  static std::string Ms(double seconds) {
    char text[32];
    const double ms = seconds * 1000;
    std::snprintf(text, sizeof text, ms >= 100 ? "%.0f" : ms >= 10 ? "%.1f" : "%.2f", ms);
    return text;
  }
  static std::string Ratio(double a, double b) {
    if (b <= 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", a / b);
    return text;
  }
  static const char* FloorName(Tool tool) {
    switch (tool) {
      case Tool::kReader:
        return "a headless run to the title screen and Esc";
      case Tool::kIssueTool:
        return "foliant-issue check of the sample issue";
      case Tool::kMsetup:
        return "msetup --help";
    }
    return "";
  }

  // The time of the program's plainest run, taken once for each program.
  double Floor(Tool tool) {
    if (floors_.count(tool)) return floors_[tool];
    const fs::path dir =
        fs::temp_directory_path() / ("foliant-matrix-floor-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(FOLIANT_SAMPLE_DIR))
      fs::copy_file(entry.path(), dir / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    WriteFile(dir / "s.txt", kShortRun);
    std::vector<std::string> args;
    switch (tool) {
      case Tool::kReader:
        args = {FOLIANT_READER, "--headless", "--script", "s.txt", "sample.issue"};
        break;
      case Tool::kIssueTool:
        args = {FOLIANT_ISSUE_TOOL, "check", "sample.issue"};
        break;
      case Tool::kMsetup:
        args = {FOLIANT_MSETUP, "--help"};
        break;
    }
    // The fastest of three.
    double best = 0;
    for (int i = 0; i < 3; ++i) {
      const auto start = Clock::now();
      Spawn(args, dir);
      const double took = std::chrono::duration<double>(Clock::now() - start).count();
      if (i == 0 || took < best) best = took;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return floors_[tool] = best;
  }

  std::string file_;
  std::map<Tool, double> floors_;
  double total_ = 0;
  int count_ = 0;
};

[[maybe_unused]] const Timings* const kTimings = Timings::Get();

class FaultMatrix : public ::testing::TestWithParam<Case> {};

TEST_P(FaultMatrix, EndsAsExpectedAndChangesOnlyItsOutputs) {
  const Case& c = GetParam();
  const auto start = Clock::now();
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
  if (!c.stdout_has.empty()) {
    EXPECT_NE(r.out.find(c.stdout_has), std::string::npos)
        << "expected '" << c.stdout_has << "' in: " << r.out.substr(0, 2000);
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
  if (Timings* timings = Timings::Get())
    timings->Add(c, std::chrono::duration<double>(Clock::now() - start).count(), r.seconds);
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
