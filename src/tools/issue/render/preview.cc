/*
 * Turns a source folder into one rendered screen and keeps that screen current while the folder is
 * edited. Preview checks its arguments, then runs PreviewSession::Update, which packs the source,
 * renders the wanted screen in a scratch folder, writes the shot and last puts a copy of the issue
 * in place for the reader's window. When a reader is named, ReaderWindow closes the old process,
 * recovers its place and starts a new one there. The loop in Preview waits on signals and folder
 * events together, and a failed update leaves the previous window running.
 */
#include "preview.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "datafile_writer.h"
#include "issue_hash.h"
#include "issue_text.h"
#include "page_renderer.h"
#include "platform/midas_cfg.h"
#include "platform_interface/exit_codes.h"
#include "tool_files.h"

extern char** environ;

namespace foliant::issue_tool {
namespace fs = std::filesystem;

// Reads up to three numbers parted by slashes, each into its own field, so parts left out keep
// their default of 1: "3" gives 3/1/1 and "3/2" gives 3/2/1.
std::optional<ScreenPosition> ParseScreenPosition(const std::string& text) {
  ScreenPosition at;
  int* parts[3] = {&at.section, &at.entry, &at.page};
  size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t slash = text.find('/', from);
    const std::string part = text.substr(from, slash == std::string::npos ? slash : slash - from);
    // An empty part refuses "", "/2" and "1/2/". Four digits at most keep std::stoi far from
    // overflow, and the digit test keeps it from meeting signs or spaces.
    if (part.empty() || part.size() > 4 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    *parts[i] = std::stoi(part);
    if (slash == std::string::npos) break;
    // A slash after the third part means a fourth one follows, so "1/2/3/4" is refused.
    if (i == 2) return std::nullopt;
    from = slash + 1;
  }
  // Entry and page are checked only for a real section; with section 0 they carry no meaning, so
  // "0/0" still names the title screen.
  if (at.section > kSectionCount || (at.section > 0 && (at.entry < 1 || at.page < 1)))
    return std::nullopt;
  return at;
}

// Stricter than ParseScreenPosition, which would take "3" or "0": the final newline shows that the
// line was written to its end, exactly two slashes mean that no part was left out, and section 0
// is refused.
std::optional<ScreenPosition> ParseKeptPlace(const std::string& text) {
  if (text.empty() || text.back() != '\n') return std::nullopt;
  const std::string line = text.substr(0, text.size() - 1);
  if (std::count(line.begin(), line.end(), '/') != 2) return std::nullopt;
  const auto at = ParseScreenPosition(line);
  if (!at || at->section < 1 || at->entry < 1 || at->page < 1) return std::nullopt;
  return at;
}

// Before the first good Update pages_ is empty, so every position gives the title screen. With
// entries of 3 and 1 pages in a section, entry 5 page 4 becomes entry 2 page 1: the entry is
// clamped first, because the page limit depends on it.
ScreenPosition PreviewSession::Nearest(ScreenPosition at) const {
  if (at.section <= 0 || size_t(at.section) > pages_.size() ||
      pages_[size_t(at.section - 1)].empty())
    return {0, 1, 1};
  const auto& entries = pages_[size_t(at.section - 1)];
  at.entry = std::clamp(at.entry, 1, int(entries.size()));
  at.page = std::clamp(at.page, 1, std::max(1, entries[size_t(at.entry - 1)]));
  return at;
}

PreviewSession::PreviewSession(fs::path source, fs::path shot, ScreenPosition at,
                               SourceOptions options)
    : source_(std::move(source)), shot_(std::move(shot)), at_(at), shown_(at), options_(options) {
  std::string pattern = (fs::temp_directory_path() / "foliant-preview-XXXXXX").string();
  // mkdtemp puts the folder's real name into `pattern` itself. On failure scratch_ stays empty,
  // which is what ready() tests and what keeps the destructor from removing anything.
  if (mkdtemp(pattern.data()) != nullptr) scratch_ = pattern;
}

PreviewSession::~PreviewSession() {
  std::error_code ec;
  if (!scratch_.empty()) fs::remove_all(scratch_, ec);
}

// Each step needs the result of the one before, and the first failure returns with its reason in
// `report`. The members shown_ and pages_ are assigned only at the end, so after a failure they
// still describe the last update that went through.
bool PreviewSession::Update(std::string& report) {
  SourceResult read = ReadSource(source_, options_);
  if (!read.issue) {
    report = RenderFaults(read, "foliant-issue preview: ");
    return false;
  }
  std::string error;
  const auto bytes = BuildDataFile(*read.issue, error);
  if (!bytes) {
    report = "foliant-issue preview: " + source_.string() + ": " + error + "\n";
    return false;
  }
  // This issue file is the one rendered headless and is overwritten by every pack, even one whose
  // rendering then fails. The window's copy lies in a folder of its own for that reason.
  const fs::path issue_file = scratch_ / "preview.issue", shots = scratch_ / "shots";
  tools::FileBatch batch;
  tools::FileFault fault;
  if (!batch.Add(issue_file, *bytes, {}, fault) || !batch.Commit(fault)) {
    report = "foliant-issue preview: " + fault.message + "\n";
    return false;
  }
  auto text = ReadIssueText(*bytes, error);
  if (!text) {
    report = "foliant-issue preview: " + error + "\n";
    return false;
  }
  // Page counts are taken from the whole issue, before it is cut down below, since Nearest may be
  // asked about a place in another section.
  std::vector<std::vector<int>> pages(static_cast<size_t>(kSectionCount));
  for (int s = 1; s <= kSectionCount; ++s)
    for (const auto& entry : text->sections[size_t(s - 1)])
      pages[size_t(s - 1)].push_back(int(entry.pages.size()));
  // Only the way to the screen is shown: the other sections go, and the
  // entries and pages before it give no shots.
  ScreenPosition at = at_;
  // The work is done on a copy of at_, which never changes: if an edit removes the wanted entry
  // and a later one brings it back, the preview returns to it. An empty section falls back to the
  // title screen.
  if (at.section > 0) {
    auto& entries = text->sections[size_t(at.section - 1)];
    if (entries.empty()) at = {0, 1, 1};
  }
  IssueText way = *text;
  for (int s = 1; s <= kSectionCount; ++s)
    if (s != at.section) way.sections[size_t(s - 1)].clear();
  if (at.section > 0) {
    auto& entries = way.sections[size_t(at.section - 1)];
    // Lists are cut only at their end, so the numbers of the entries and pages that stay are
    // unchanged. For entry 3 page 2 of a section with entries of 4, 2 and 5 pages, three entries
    // remain and the last is cut to 2 pages.
    at.entry = std::min(at.entry, int(entries.size()));
    entries.resize(size_t(at.entry));
    auto& pages = entries.back().pages;
    at.page = std::min(at.page, int(pages.size()));
    pages.resize(size_t(at.page));
  }
  std::error_code ec;
  // The folder starts empty each time, so a shot left from an earlier update cannot be taken for
  // the new one.
  fs::remove_all(shots, ec);
  fs::create_directory(shots, ec);
  if (!RenderPages(issue_file, way, shots, error)) {
    report = "foliant-issue preview: " + error + "\n";
    return false;
  }
  const std::string name =
      at.section == 0 ? kTitleShotName : PageShotName(at.section, at.entry, at.page);
  const auto png =
      tools::ReadInputFile(shots / (name + ".png"), kMaxPictureFileBytes, "a PNG", fault);
  // Asked again on every screen: what took the shot's place meanwhile is
  // replaced only if it is a PNG too.
  tools::FileBatch out;
  if (!png || !tools::MayWriteOutput(shot_, host_files::OutputKind::kPng, {}, fault) ||
      !out.Add(shot_, *png, {}, fault) || !out.Commit(fault)) {
    report = "foliant-issue preview: " + fault.message + "\n";
    return false;
  }
  // The reader's window reads its own copy, replaced only by a good pack.
  const fs::path window = scratch_ / "window";
  fs::create_directory(window, ec);
  platform::KitConfig silent;
  // The window's folder gets a configuration with no sound device and three silent tunes, m1.dat
  // to m3.dat, next to the issue.
  silent.device = platform::kDeviceNoSound;
  const auto cfg = platform::EncodeMidasCfg(silent);
  const std::vector<uint8_t> tune = SilentModule();
  tools::FileBatch files;
  bool ok = files.Add(window / "preview.issue", *bytes, {.mode = 0755}, fault) &&
            files.Add(window / platform::kMidasCfgName, std::span<const uint8_t>(cfg), {}, fault);
  // The loop stops at the first refused file, so `fault` still holds that file's message when it
  // is reported.
  for (int k = 1; k <= 3 && ok; ++k)
    ok = files.Add(window / ("m" + std::to_string(k) + ".dat"), tune, {}, fault);
  if (!ok || !files.Commit(fault)) {
    report = "foliant-issue preview: " + fault.message + "\n";
    return false;
  }
  shown_ = at;
  pages_ = std::move(pages);
  return true;
}

namespace {

std::string Describe(const ScreenPosition& at) {
  if (at.section == 0) return "the title screen";
  return "section " + std::to_string(at.section) + ", entry " + std::to_string(at.entry) +
         ", page " + std::to_string(at.page);
}

// The lower-case hex SHA-256 of the file; "" when it cannot be read.
std::string FileSha256(const fs::path& file) {
  tools::FileFault fault;
  const auto bytes = tools::ReadInputFile(file, kMaxIssueFileBytes, "an issue", fault);
  if (!bytes) return "";
  return Sha256Hex(*bytes);
}

// The reader's window, run as a program of its own with --resume and the
// state folder `state` (its XDG_STATE_HOME), and closed (SIGTERM, then
// waited for) before the next one starts.
class ReaderWindow {
 public:
  ReaderWindow(std::string program, fs::path state)
      : program_(std::move(program)), state_(std::move(state)) {}
  ~ReaderWindow() { Close(); }
  ReaderWindow(const ReaderWindow&) = delete;
  ReaderWindow& operator=(const ReaderWindow&) = delete;

  bool Open(const fs::path& issue, const ScreenPosition& at, std::string& error) {
    Close();
    // The hash is taken now because Close needs the key of the issue this window was opened on,
    // and by then Update has already replaced the file at that path.
    key_ = FileSha256(issue);
    std::vector<std::string> args = {program_, "--resume"};
    if (at.section > 0) {
      args.push_back("--open");
      args.push_back(std::to_string(at.section) + "/" + std::to_string(at.entry) + "/" +
                     std::to_string(at.page));
    }
    args.push_back("--");
    args.push_back(issue.string());
    // argv holds pointers into the strings of `args`, so `args` must not change from here until
    // the spawn; `env` and envp below are tied in the same way.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The window gets the signals the preview has blocked for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    // The environment as it is, but for XDG_STATE_HOME: the preview's own.
    std::vector<std::string> env = {"XDG_STATE_HOME=" + state_.string()};
    // An inherited XDG_STATE_HOME is left out so that the variable appears once, with the
    // preview's value. The 15 is the length of the name with its equals sign.
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawnp returns the error number rather than setting errno. After a failure pid_ is set
    // back to -1, so that Close has no process to end.
    const int failed =
        posix_spawnp(&pid_, program_.c_str(), nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    if (failed != 0) {
      pid_ = -1;
      error = program_ + ": cannot start the reader: " + std::strerror(failed);
      return false;
    }
    return true;
  }

  // Ends the reader; the place it kept for the issue it showed, if any.
  std::optional<ScreenPosition> Close() {
    // The guard matters beyond saving work: kill with -1 or 0 would signal whole groups of
    // processes. A reader that the user has already closed is still unreaped here, so its pid
    // cannot belong to another process.
    if (pid_ <= 0) return std::nullopt;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting until the process is gone means that it can no longer be writing its place when the
    // file is read below; a wait broken by a signal is taken up again.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (key_.empty()) return std::nullopt;
    const fs::path kept = state_ / "foliant" / (key_ + ".place");
    tools::FileFault fault;
    const auto bytes = tools::ReadInputFile(kept, 64, "a kept place", fault);
    std::error_code ec;
    // The kept place is removed whether or not it could be read, so a later window on an issue
    // with the same bytes does not find an old one.
    fs::remove(kept, ec);
    if (!bytes) return std::nullopt;
    return ParseKeptPlace(std::string(bytes->begin(), bytes->end()));
  }

 private:
  std::string program_;
  fs::path state_;
  std::string key_;
  pid_t pid_ = -1;
};

// A file descriptor closed when it goes.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Why the reader's program cannot be started ("" when it can): found as
// posix_spawnp finds it, by the PATH for a bare name.
std::string MissingReader(const std::string& program) {
  const auto runnable = [](const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string::npos) {
    if (runnable(program)) return "";
    return "--reader " + program + ": no such program (or it cannot be run)";
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The bound is <= so that an empty last element counts: in "/bin:" the second round starts at 5,
  // the length, and gives "", which is searched as the current folder.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (runnable(fs::path(dir.empty() ? "." : dir) / program)) return "";
    start = end + 1;
  }
  return "--window: the reader " + program +
         " is not on the PATH; name its program with --reader PATH (for instance --reader "
         "build/src/frontend/foliant)";
}

}  // namespace

int Preview(const fs::path& source, const fs::path& shot, ScreenPosition at,
            const PreviewOptions& options, std::ostream& out, std::ostream& err) {
  const bool once = options.once;
  const std::string tool = "foliant-issue preview: ";
  std::error_code ec;
  if (!fs::is_directory(source, ec)) {
    err << tool << source.string() << ": no such folder\n";
    return exit_code::kNoInput;
  }
  // The shot replaces only an earlier PNG (or an empty file), and lies
  // outside the folder it shows.
  tools::FileFault fault;
  if (!tools::MayWriteOutput(shot, host_files::OutputKind::kPng, {}, fault)) {
    err << tool << fault.message << "\n";
    return fault.exit_code;
  }
  if (!options.reader.empty() && !once) {
    if (const std::string why = MissingReader(options.reader); !why.empty()) {
      err << tool << why << "\n";
      return exit_code::kNoInput;
    }
  }
  const fs::path src = fs::weakly_canonical(source, ec);
  const fs::path rel = fs::weakly_canonical(fs::absolute(shot, ec), ec).lexically_relative(src);
  // Both paths are resolved first, so links and ".." do not hide where the shot lies. For the
  // source /a/mag, the shot /a/mag/x.png gives "x.png" and is refused, while /a/x.png gives
  // "../x.png" and passes. A shot written straight into the watched folder would itself count as a
  // change and start the next update.
  if (!rel.empty() && *rel.begin() != "..") {
    err << tool << shot.string() << ": the shot is inside the source folder; write it elsewhere\n";
    return exit_code::kCantCreate;
  }
  PreviewSession session(source, shot, at, options.source);
  // Declared after the session, so it is destroyed first: the reader has ended before the scratch
  // folder holding its issue and state is removed.
  ReaderWindow window(options.reader, session.scratch() / "state");
  if (!session.ready()) {
    err << tool << "cannot make a temporary folder\n";
    return exit_code::kCantCreate;
  }
  auto update = [&] {
    const auto start = std::chrono::steady_clock::now();
    std::string report;
    if (!session.Update(report)) {
      err << report << tool << "the last good screen stays\n" << std::flush;
      return false;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    out << "showing " << Describe(session.shown()) << " in " << shot.string() << " (" << ms
        << " ms)\n"
        << std::flush;
    if (!options.reader.empty() && !once) {
      // The window opens where the reader was, else at the screen shown.
      const std::optional<ScreenPosition> kept = window.Close();
      const ScreenPosition place = kept ? session.Nearest(*kept) : session.shown();
      std::string error;
      if (!window.Open(session.issue_file(), place, error)) {
        err << tool << error << "\n" << std::flush;
        return false;
      }
    }
    return true;
  };
  if (once) return update() ? exit_code::kOk : exit_code::kRefusedOrFaults;

  // The signals that end the preview come through a descriptor, beside the
  // folder's changes; they are blocked before the first screen, so that no
  // thread the reader starts takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &signals, &old);
  // The result is ignored on purpose of the loop: a source with faults is still watched, and the
  // next save may mend it.
  update();
  Fd sig{signalfd(-1, &signals, SFD_CLOEXEC)};
  Fd watch{inotify_init1(IN_CLOEXEC | IN_NONBLOCK)};
  constexpr uint32_t kChanges =
      IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
  if (sig.fd < 0 || watch.fd < 0 || inotify_add_watch(watch.fd, source.c_str(), kChanges) < 0) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    err << tool << source.string() << ": cannot watch the folder\n";
    return exit_code::kSoftware;
  }
  const fs::path tunes = source / "tunes";
  // An inotify watch on a folder does not reach into its subfolders, so the tunes need a watch of
  // their own.
  if (fs::is_directory(tunes, ec)) inotify_add_watch(watch.fd, tunes.c_str(), kChanges);
  out << "watching " << source.string() << " (Ctrl+C ends)\n" << std::flush;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    pollfd fds[2] = {{sig.fd, POLLIN, 0}, {watch.fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info;  // taken, so it is not delivered once unblocked
      if (read(sig.fd, &info, sizeof info) > 0) break;
    }
    if (!(fds[1].revents & POLLIN)) continue;
    // A save is often several events (write, rename, attributes): take them
    // all, and those that follow within a moment, as one change.
    do {
      // The descriptor does not block, so this reads until the queue is empty. The events'
      // contents are not looked at, since any change packs the whole folder again.
      while (read(watch.fd, buffer, sizeof buffer) > 0) {
      }
      pollfd more = {watch.fd, POLLIN, 0};
      // Another 20 ms must pass without an event before the update: events at 0, 5 and 12 ms lead
      // to one update at about 32 ms.
      if (poll(&more, 1, 20) <= 0) break;
    } while (true);
    update();
  }
  window.Close();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  out << "preview ended\n";
  return exit_code::kOk;
}

}  // namespace foliant::issue_tool
