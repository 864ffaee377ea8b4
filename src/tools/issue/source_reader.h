// Reading an issue's source folder (title.png, font.psf or font.png,
// cursor.png, section1.txt to section4.txt, tunes.txt) into an Issue.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "issue_model.h"
#include "platform/exit_codes.h"

namespace foliant::issue_tool {

struct SourceOptions {
  bool dither = false;  // Floyd-Steinberg when mapping a full-colour title picture
};

struct SourceResult {
  std::optional<Issue> issue;
  std::string error;  // "FILE[:LINE:COLUMN]: message" when there is no issue
  int exit_code = 1;  // with `error`: 1 a fault, 65 too large, 66 missing or unreadable
  std::vector<std::string> notes;  // what pack did on its own, such as mapping a picture
};

// Reads the whole folder; stops at the first fault with one message.
SourceResult ReadSource(const std::filesystem::path& folder, const SourceOptions& options);

// The font built into the tool (Uni2-VGA14 in the Mazovia layout).
const std::array<uint8_t, issue::kFontBytes>& DefaultFont();

// The arrow used when the folder has no cursor.png.
const std::array<uint8_t, issue::kCursorBytes>& DefaultCursor();

}  // namespace foliant::issue_tool
