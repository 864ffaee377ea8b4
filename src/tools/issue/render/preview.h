// Live preview: packs a source folder into a temporary issue, shows one
// screen of it as the reader draws it (a PNG, rendered headless through the
// real reader), and on every save in the folder packs again and shows the
// same screen anew. A pack that fails keeps the last good screen and gives
// the faults.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "source_reader.h"

namespace foliant::issue_tool {

// A screen of the issue: section 0 is the title screen; otherwise page
// `page` of entry `entry` of section `section`, all from 1.
struct ScreenPosition {
  int section = 0, entry = 1, page = 1;
};
// "S/E/P", "S/E" or "S" (the missing parts are 1); "0" the title screen.
std::optional<ScreenPosition> ParseScreenPosition(const std::string& text);

class PreviewSession {
 public:
  PreviewSession(std::filesystem::path source, std::filesystem::path shot, ScreenPosition at,
                 SourceOptions options);
  ~PreviewSession();
  PreviewSession(const PreviewSession&) = delete;
  PreviewSession& operator=(const PreviewSession&) = delete;

  // Packs the folder and writes the screen's shot. False with `report` (the
  // faults, or why the screen could not be drawn) when it did not, and the
  // shot is left as it was.
  bool Update(std::string& report);
  // The screen shown last: `at`, brought inside the issue when the edit
  // took its entry or page away.
  const ScreenPosition& shown() const { return shown_; }
  // `at` brought inside the last good issue as Update brings `--at`: the
  // title screen when its section is empty, else the last entry or page
  // there is when the entry or page is gone.
  ScreenPosition Nearest(ScreenPosition at) const;
  bool ready() const { return !scratch_.empty(); }
  // The session's temporary folder, removed with it.
  const std::filesystem::path& scratch() const { return scratch_; }
  // The last good issue, with a silent MIDAS.CFG and tunes beside it.
  std::filesystem::path issue_file() const { return scratch_ / "window" / "preview.issue"; }

 private:
  std::filesystem::path source_, shot_, scratch_;
  ScreenPosition at_, shown_;
  SourceOptions options_;
  // The pages of each entry of each section of the last good issue.
  std::vector<std::vector<int>> pages_;
};

// "S/E/P\n" as the reader keeps the place last read (--resume): three
// parts, entry and page from 1; nothing for anything else.
std::optional<ScreenPosition> ParseKeptPlace(const std::string& text);

// With a reader: the reader's window runs with --resume and a state folder
// of the preview's own; after every good pack it is closed (SIGTERM), the
// place it kept is read, and the new issue opens there (`reader` --open
// S/E/P), brought inside the issue by Nearest.
struct PreviewOptions {
  SourceOptions source;
  bool once = false;
  std::string reader;  // the reader's program ("foliant" on the PATH); empty: no window
};

// preview SRC -o SHOT [--at S/E/P]: Update, then again on every change in
// SRC (inotify) until SIGINT or SIGTERM; `once` ends after the first.
int Preview(const std::filesystem::path& source, const std::filesystem::path& shot,
            ScreenPosition at, const PreviewOptions& options, std::ostream& out, std::ostream& err);

}  // namespace foliant::issue_tool
