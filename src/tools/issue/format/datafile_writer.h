// Lays an issue out as a DataFile: the launcher, the title picture, the
// IndexRecord, the scrambled text records, the font and the cursor.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "issue_model.h"

namespace foliant::issue_tool {

// The first line of every DataFile the tool writes: with its run bit set,
// the file starts the installed reader on itself. The "--" ends the
// reader's options, so a file named like an option is still read as the
// issue.
inline constexpr std::string_view kLauncherLine = "#!/usr/bin/env -S foliant --\n";
// The line that older versions of the tool wrote; check accepts it too.
inline constexpr std::string_view kOldLauncherLine = "#!/usr/bin/env foliant\n";

// The 40,000 bytes in front of the issue data.
std::vector<uint8_t> MakeLauncher();

// Builds the DataFile. Records are laid out from record 0 on: the list runs
// of sections 1 to 4, the tune list, then the article runs in section and
// entry order; every record no run uses is an end marker. Returns nothing,
// with `error` set, when the issue breaks a limit.
std::optional<std::vector<uint8_t>> BuildDataFile(const Issue& issue, std::string& error);

}  // namespace foliant::issue_tool
