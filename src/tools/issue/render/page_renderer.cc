/*
 * Plays an issue through the reader without a display and turns the screens into PNG files.
 * PageScript derives the key presses from the decoded text, VisitPages runs the reader on them in
 * a temporary folder and passes each frame to a sink, and RenderPages supplies a sink that queues
 * the frames for ShotWriter's threads. The script relies on the text being paged just as the
 * reader pages it. A full queue blocks the sink until a worker takes a frame.
 */
#include "page_renderer.h"

#include <stdlib.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "frontend/common/screen_render.h"
#include "frontend/common/shown_text_record.h"
#include "frontend/headless/headless_host.h"
#include "frontend/headless/script.h"
#include "host_files/output_file.h"
#include "platform/midas_cfg.h"
#include "platform/sound_kit_xmp.h"
#include "platform/virtual_pc.h"
#include "png_io.h"
#include "reader.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
std::vector<uint8_t> SilentModule() {
  constexpr size_t kHeader = 20 + 31 * 30 + 2 + 128;  // title, samples, length, orders
  // The header is 1,080 bytes; the mark and one empty pattern of 64 rows, 4 channels and 4 bytes a
  // note bring the module to 2,108. The zeroed order table points at that pattern.
  std::vector<uint8_t> mod(kHeader + 4 + 64 * 4 * 4, 0);
  mod[20 + 31 * 30] = 1;        // song length: one position
  mod[20 + 31 * 30 + 1] = 127;  // restart byte
  const char kMark[] = "M.K.";
  std::copy(kMark, kMark + 4, mod.begin() + long(kHeader));
  return mod;
}

namespace {

// A file of the run's private folder, which goes with the run: no sync.
bool WriteBytes(const fs::path& file, const uint8_t* data, size_t size) {
  // The detailed reason is dropped here; the callers word their own error.
  std::string why;
  return host_files::WriteFileBeside(file.string(), std::span<const uint8_t>(data, size),
                                     {0644, false, false}, &why);
}

// A private folder removed with its files when it goes.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "foliant-pages-XXXXXX").string();
    // mkdtemp fills in the name in place. On failure path_ stays empty, which is what VisitPages
    // tests for.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    // With an error_code a failed removal is ignored; an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Copies the screen, so the frame can be encoded on another thread after the reader has drawn on.
// A text screen becomes RGB pixels; a graphics screen keeps one palette index a pixel, with its
// 256 DAC colours widened from 6 to 8 bits.
PageFrame FrameOf(const frontend::ScreenState& screen) {
  PageFrame frame;
  if (!screen.graphics) {
    frame.pixels = frontend::RenderScreen(screen);
    return frame;
  }
  frame.indexed = true;
  frame.pixels.assign(screen.video, screen.video + frontend::kFrameWidth * frontend::kFrameHeight);
  frame.palette.resize(768);
  for (size_t i = 0; i < 768; ++i) frame.palette[i] = frontend::Dac6To8(screen.dac[i]);
  return frame;
}

// Compresses the shots on `threads` threads as they come and writes each
// into the folder; with one thread, at once on the caller's. A few frames
// wait at most, so a long issue never holds all its pages at once.
class ShotWriter {
 public:
  ShotWriter(fs::path folder, unsigned threads)
      : folder_(std::move(folder)), encoder_(bands_, kShotZlibLevel) {
    // The threads start in the body, not in the initializer list, because they use the mutex,
    // queue and flags that are declared after workers_ and must exist first.
    if (threads > 1)
      for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    // With 4 threads, 8 frames may wait while up to 4 more are being compressed.
    limit_ = size_t{2} * threads;
  }
  // Joins the workers if Finish was not reached, since destroying a joinable thread ends the
  // program. After an earlier Finish there is nothing left to join.
  ~ShotWriter() {
    std::string ignored;
    Finish(ignored);
  }
  ShotWriter(const ShotWriter&) = delete;
  ShotWriter& operator=(const ShotWriter&) = delete;

  // False when an earlier shot could not be written (the run stops there).
  bool Add(const std::string& name, PageFrame&& frame, std::string& error) {
    if (workers_.empty()) {
      if (Write(name, frame, encoder_, error)) return true;
      // Kept so that Finish reports the failure as well. No lock is needed, as there are no
      // workers.
      failed_ = error;
      return false;
    }
    std::unique_lock lock(mutex_);
    // A failure also ends the wait, so the caller learns of it without waiting for room.
    room_.wait(lock, [this] { return queue_.size() < limit_ || !failed_.empty(); });
    if (!failed_.empty()) {
      error = failed_;
      return false;
    }
    queue_.push_back({name, std::move(frame)});
    ready_.notify_one();
    return true;
  }

  // Waits for every shot; false with the first failure.
  bool Finish(std::string& error) {
    {
      // Set under the mutex; otherwise a worker that has just found closed_ false could miss the
      // wake-up and sleep for good. The lock is released before the joins because the workers need
      // it to empty the queue.
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    // Read without the lock, as the workers have ended by now.
    if (failed_.empty()) return true;
    error = failed_;
    return false;
  }

 private:
  struct Job {
    std::string name;
    PageFrame frame;
  };

  bool Write(const std::string& name, const PageFrame& frame, PngBandEncoder& encoder,
             std::string& error) {
    const auto png = EncodeFrame(frame, error, &encoder);
    if (!png) return false;
    // The folder is the caller's own, put in place only when complete: the
    // shot goes straight to its name.
    const fs::path file = folder_ / (name + ".png");
    if (WriteBytes(file, png->data(), png->size())) return true;
    error = "cannot write " + file.string();
    return false;
  }

  void Work() {
    // Each worker has its own encoder, while bands_ is shared among them.
    PngBandEncoder encoder(bands_, kShotZlibLevel);
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty() || closed_; });
        // Waking to an empty queue means closed_ is set. Frames still queued at that time are
        // written before the worker leaves.
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      room_.notify_one();
      std::string error;
      if (!Write(job.name, job.frame, encoder, error)) {
        std::lock_guard lock(mutex_);
        // The first failure is the one reported; later ones do not replace it.
        if (failed_.empty()) failed_ = error;
        room_.notify_all();
      }
    }
  }

  fs::path folder_;
  // Must stay declared before encoder_, which is constructed from it.
  PngBandCache bands_;      // the bands of the run's shots: each deflated once
  PngBandEncoder encoder_;  // the caller's, with one thread
  std::vector<std::thread> workers_;
  size_t limit_ = 2;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Job> queue_;
  bool closed_ = false;
  std::string failed_;
};

}  // namespace

std::optional<std::vector<uint8_t>> EncodeFrame(const PageFrame& frame, std::string& error,
                                                PngBandEncoder* encoder) {
  constexpr auto kWidth = uint32_t(frontend::kFrameWidth),
                 kHeight = uint32_t(frontend::kFrameHeight);
  // RGB frames do not use the caller's encoder or its band cache.
  if (!frame.indexed) return EncodeRgbPng(kWidth, kHeight, frame.pixels, error, kShotZlibLevel);
  // The colours in use, each once: entry i of the DAC becomes entry
  // map[i] of the PNG's palette.
  std::array<bool, 256> used{};
  for (uint8_t index : frame.pixels) used[index] = true;
  std::array<uint8_t, 256> map{};
  std::vector<uint8_t> palette;
  std::unordered_map<uint32_t, uint8_t> entry_of;
  for (size_t i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    const uint32_t colour = uint32_t(frame.palette[3 * i]) << 16 |
                            uint32_t(frame.palette[3 * i + 1]) << 8 | frame.palette[3 * i + 2];
    // DAC entries of equal colour share one palette entry. If entries 0 and 7 are black and 3 is
    // white, the palette is black, white and the map gives 0, 0 and 1. At most 255 colours precede
    // a new one, so its number fits a byte.
    const auto [at, added] = entry_of.emplace(colour, uint8_t(palette.size() / 3));
    if (added) palette.insert(palette.end(), &frame.palette[3 * i], &frame.palette[3 * i] + 3);
    map[i] = at->second;
  }
  if (encoder) return encoder->Encode(kWidth, kHeight, frame.pixels, &map, palette, error);
  // Without a caller's encoder, the cache serves this one frame.
  PngBandCache cache;
  PngBandEncoder own(cache, kShotZlibLevel);
  return own.Encode(kWidth, kHeight, frame.pixels, &map, palette, error);
}

// All three numbers count from 1, as in "s2-e5-p1"; ShotWriter adds ".png" to form the file name.
std::string PageShotName(int section, int entry, int page) {
  return "s" + std::to_string(section) + "-e" + std::to_string(entry) + "-p" + std::to_string(page);
}

std::string PageScript(const IssueText& text) {
  std::string script = "# every page of the issue, by the reader's own moves\n";
  script += std::string("shot ") + kTitleShotName + "\n";
  int item = 1;  // the lit menu item; it stays lit when a list returns
  for (int s = 1; s <= kSectionCount; ++s) {
    const auto& entries = text.sections[size_t(s - 1)];
    if (entries.empty()) continue;
    // Moves on from the item last opened, not from the top: with only sections 2 and 4 filled, it
    // writes one "key down" before section 2 and two before section 4.
    for (; item < s; ++item) script += "key down\n";
    script += "key enter\n";
    for (size_t e = 1; e <= entries.size(); ++e) {
      if (e > 1) script += "key down\n";  // the list keeps its selection
      script += "key enter\n";
      // ReadIssueText gives an entry at least one page, so an empty article still gets its shot.
      // Three pages give enter, shot, right, shot, right, shot, esc.
      const size_t pages = entries[e - 1].pages.size();
      for (size_t p = 1; p <= pages; ++p) {
        if (p > 1) script += "key right\n";
        script += "shot " + PageShotName(s, int(e), int(p)) + "\n";
      }
      script += "key esc\n";
    }
    script += "key esc\n";
  }
  return script;
}

namespace {

// An issue file as OpenInputIssue would give it, for the reader to open.
InputIssue IssueOfFile(const fs::path& issue_file) {
  InputIssue issue;
  std::error_code ec;
  // Made absolute because the reader is given the temporary folder as its current directory, where
  // a relative path would mean another file. If that fails, the path is left empty.
  issue.program_path = fs::absolute(issue_file, ec).lexically_normal().string();
  return issue;
}

}  // namespace

bool VisitPages(const fs::path& issue_file, const IssueText& text, const FrameSink& sink,
                std::string& error, int* reader_exit) {
  return VisitPages(IssueOfFile(issue_file), text, sink, error, reader_exit);
}

bool VisitPages(const InputIssue& issue, const IssueText& text, const FrameSink& sink,
                std::string& error, int* reader_exit) {
  // Declared first so that it is destroyed last, after the host and the reader that use the
  // folder.
  TempFolder place;
  if (place.path().empty()) {
    error = "cannot make a temporary folder for the reader";
    return false;
  }
  platform::KitConfig silent;
  silent.device = platform::kDeviceNoSound;
  const auto cfg = platform::EncodeMidasCfg(silent);
  const std::vector<uint8_t> tune = SilentModule();
  if (!WriteBytes(place.path() / platform::kMidasCfgName, cfg.data(), cfg.size()) ||
      !WriteBytes(place.path() / "m1.dat", tune.data(), tune.size())) {
    error = "cannot write the reader's files in " + place.path().string();
    return false;
  }

  frontend::HeadlessSettings settings;
  // The script is generated, so a parse error points to PageScript and not to the issue.
  if (auto bad = frontend::ParseScript(PageScript(text), &settings.steps)) {
    error = "internal error in the page script: " + bad->message;
    return false;
  }
  settings.echo_console = false;
  settings.take_shot = [&sink](const std::string& name, const frontend::ScreenState& screen,
                               std::string* why) { return sink(name, FrameOf(screen), *why); };
  platform::PcConfig config;
  config.mouse = false;
  config.program_path = issue.program_path;
  config.current_directory = place.path().string();
  if (issue.folder) {
    // The issue alone from the archive's folder: the silent setup and tune
    // here stand in for the archive's.
    auto only_issue = std::make_shared<platform::MemoryFolder>();
    only_issue->path = issue.folder->path;
    const std::string leaf = fs::path(issue.program_path).filename().string();
    if (const platform::MemoryFile* file = issue.folder->Find(leaf))
      only_issue->files.push_back(*file);
    config.memory_folder = std::move(only_issue);
  }

  frontend::ShownTextRecord shown;
  // The host and the reader share the one record of shown text.
  frontend::HeadlessHost host(std::move(settings), shown);
  int code;
  bool finished;
  {
    // The inner scope ends the reader and then the machine before host.Finish is called; the host
    // outlives both.
    platform::VirtualPc pc(host, config);
    pc.set_sound_kit(platform::MakeXmpSoundKit({&host, &pc.trace(), config.current_directory}));
    Reader reader(pc.platform(), shown);
    code = reader.RunToExit();
    finished = host.script_finished();
  }
  // Set before the checks below, so the caller has the exit code even when they fail. The earlier
  // returns leave it untouched.
  if (reader_exit != nullptr) *reader_exit = code;
  const bool written = host.Finish();
  // Checked ahead of the exit code, so a shot that failed is reported as such and not as a reader
  // that ended early.
  if (!written) {
    error = host.errors().empty() ? "cannot write the shots" : host.errors().front();
    return false;
  }
  // Exit code 0 is not enough: with script steps left over, some pages were not shown.
  if (code != 0 || !finished) {
    std::string said;
    for (const std::string& line : host.console_lines()) said += (said.empty() ? "" : " ") + line;
    error = "the reader ended before it showed every page (exit code " + std::to_string(code) +
            (said.empty() ? ")" : "): " + said);
    return false;
  }
  return true;
}

bool RenderPages(const fs::path& issue_file, const IssueText& text, const fs::path& folder,
                 std::string& error, int* reader_exit, const RenderOptions& options) {
  return RenderPages(IssueOfFile(issue_file), text, folder, error, reader_exit, options);
}

bool RenderPages(const InputIssue& issue, const IssueText& text, const fs::path& folder,
                 std::string& error, int* reader_exit, const RenderOptions& options) {
  unsigned threads = options.threads;
  // hardware_concurrency may return 0 when the number is not known, hence the floor of one.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  ShotWriter writer(folder, threads);
  const bool visited = VisitPages(
      issue, text,
      [&writer](const std::string& name, PageFrame&& frame, std::string& why) {
        return writer.Add(name, std::move(frame), why);
      },
      error, reader_exit);
  // Runs on the caller's thread once the last frame is handed over, while workers may still be
  // compressing. It is skipped when the visit failed.
  const bool done_meanwhile = !visited || !options.meanwhile || options.meanwhile(error);
  std::string failed;
  // Called even after a failure, so no thread is still writing to the folder on return. Its
  // message goes to a separate string to keep an error already set by the visit or by
  // options.meanwhile.
  const bool written = writer.Finish(failed);
  if (!visited || !done_meanwhile) return false;
  if (!written) {
    error = failed;
    return false;
  }
  return true;
}

}  // namespace foliant::issue_tool
