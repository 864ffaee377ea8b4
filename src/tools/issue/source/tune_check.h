// The tunes beside an issue, looked at as the reader's sound kit loads them.
#pragma once
#include <filesystem>
#include <string>

namespace foliant::issue_tool {

// Loads `name` from `folder` with the sound kit the reader uses (silent,
// no audio device) and frees it again: 0 when the kit takes it, else the
// kit's error code (13 a file that cannot be opened, 15 not a module the
// kit plays, ...).
int LoadTuneAsReaderDoes(const std::filesystem::path& folder, const std::string& name);

// "Invalid module file" and the like: the kit's words for `code`.
std::string KitErrorText(int code);

}  // namespace foliant::issue_tool
