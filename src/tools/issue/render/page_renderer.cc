#include "page_renderer.h"

#include <stdlib.h>

#include <fstream>
#include <vector>

#include "frontend/headless/headless_host.h"
#include "frontend/headless/script.h"
#include "platform/midas_cfg.h"
#include "platform/sound_kit_xmp.h"
#include "platform/virtual_pc.h"
#include "reader.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
std::vector<uint8_t> SilentModule() {
  constexpr size_t kHeader = 20 + 31 * 30 + 2 + 128;  // title, samples, length, orders
  std::vector<uint8_t> mod(kHeader + 4 + 64 * 4 * 4, 0);
  mod[20 + 31 * 30] = 1;        // song length: one position
  mod[20 + 31 * 30 + 1] = 127;  // restart byte
  const char kMark[] = "M.K.";
  std::copy(kMark, kMark + 4, mod.begin() + long(kHeader));
  return mod;
}

namespace {

bool WriteBytes(const fs::path& file, const uint8_t* data, size_t size) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return bool(out.flush());
}

// A private folder removed with its files when it goes.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "foliant-pages-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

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
    for (; item < s; ++item) script += "key down\n";
    script += "key enter\n";
    for (size_t e = 1; e <= entries.size(); ++e) {
      if (e > 1) script += "key down\n";  // the list keeps its selection
      script += "key enter\n";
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

bool RenderPages(const fs::path& issue_file, const IssueText& text, const fs::path& folder,
                 std::string& error, int* reader_exit) {
  InputIssue issue;
  std::error_code ec;
  issue.program_path = fs::absolute(issue_file, ec).lexically_normal().string();
  return RenderPages(issue, text, folder, error, reader_exit);
}

bool RenderPages(const InputIssue& issue, const IssueText& text, const fs::path& folder,
                 std::string& error, int* reader_exit) {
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
  if (auto bad = frontend::ParseScript(PageScript(text), &settings.steps)) {
    error = "internal error in the page script: " + bad->message;
    return false;
  }
  settings.shots_dir = folder.string();
  settings.echo_console = false;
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

  frontend::HeadlessHost host(std::move(settings));
  int code;
  bool finished;
  {
    platform::VirtualPc pc(host, config);
    pc.set_sound_kit(platform::MakeXmpSoundKit({&host, &pc.trace(), config.current_directory}));
    Reader reader(pc.platform());
    code = reader.RunToExit();
    finished = host.script_finished();
  }
  if (reader_exit != nullptr) *reader_exit = code;
  const bool written = host.Finish();
  if (!written) {
    error = host.errors().empty() ? "cannot write the shots" : host.errors().front();
    return false;
  }
  if (code != 0 || !finished) {
    std::string said;
    for (const std::string& line : host.console_lines()) said += (said.empty() ? "" : " ") + line;
    error = "the reader ended before it showed every page (exit code " + std::to_string(code) +
            (said.empty() ? ")" : "): " + said);
    return false;
  }
  return true;
}

}  // namespace foliant::issue_tool
