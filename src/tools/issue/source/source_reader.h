// Reading an issue's source folder (title.png, font.psf, font.psf.gz or
// font.png, cursor.png, section1.txt to section4.txt, tunes.txt, tunes/)
// into an Issue, with every fault found on the way.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "issue_model.h"
#include "platform_interface/exit_codes.h"

namespace foliant::issue_tool {

struct SourceOptions {
  bool dither = false;  // Floyd-Steinberg when mapping a full-colour title picture
  // Typographic characters the character set lacks (dashes, curly quotes,
  // the ellipsis, no-break spaces) become what it has.
  bool transliterate = false;
};

// One fault in the source: where, what, and the source line it is on.
struct SourceFault {
  std::string file;
  int line = 0, column = 0;  // 0: the fault is about the whole file
  std::string message;
  std::string text;                       // the source line (UTF-8), when there is one
  int count = 1;                          // the same fault, this many times in the file
  std::vector<std::pair<int, int>> also;  // where the repeats are (as far as named)
  int exit_code = exit_code::kRefusedOrFaults;

  // "FILE[:LINE:COLUMN]: message[, N times; first here, also at L:C, ...]"
  std::string Headline() const;
};

// A tune file of the source: tune k (from 1) is tunes/k.mod.
struct SourceTune {
  std::filesystem::path file;
  std::vector<uint8_t> bytes;
};

struct SourceResult {
  std::optional<Issue> issue;
  std::string error;  // the first fault's headline when there is no issue
  int exit_code = 1;  // with `error`: 1 a fault, 65 too large, 66 missing or unreadable
  std::vector<SourceFault> faults;  // at most kMaxFaults, in the order found
  size_t faults_not_kept = 0;
  std::vector<std::string> hints;     // how to mend the faults found
  std::vector<std::string> notes;     // what pack did on its own, such as mapping a picture
  std::vector<std::string> warnings;  // what the issue packs with but may not want
  std::vector<SourceTune> tunes;      // empty when the source has no tunes/ folder
};

inline constexpr size_t kMaxFaults = 100;

// Reads the whole folder, going on past faults to find them all.
SourceResult ReadSource(const std::filesystem::path& folder, const SourceOptions& options);

// The faults as a compiler gives them: each headline after `prefix`, the
// source line and a caret under the column; then "and N more", the hints.
std::string RenderFaults(const SourceResult& result, const std::string& prefix);

// The font built into the tool (Uni2-VGA14 in the Mazovia layout).
const std::array<uint8_t, issue::kFontBytes>& DefaultFont();

// The arrow used when the folder has no cursor.png.
const std::array<uint8_t, issue::kCursorBytes>& DefaultCursor();

}  // namespace foliant::issue_tool
