// --resume: the place last read in each issue (section, entry and page),
// kept in $XDG_STATE_HOME/foliant/ (default ~/.local/state/foliant/), one
// small file per issue named by the SHA-256.
#pragma once
#include <optional>
#include <string>

#include "frontend/app/reader_advice.h"

namespace foliant::frontend::app {

// The folder of the state files: $XDG_STATE_HOME/foliant when that is an
// absolute path, else $HOME/.local/state/foliant; "" when neither is set.
std::string ResumeFolder();

// The lower-case hex SHA-256 of the file at `path`; "" when it cannot be
// read.
std::string FileSha256(const std::string& path);

// The place kept for the issue `key` in `folder`; nothing when none is
// kept or the file does not hold one. Only a small regular file is read:
// anything else (a named pipe, a device, a folder, a file larger than a place
// or one that cannot be read) gives nothing, with `why` naming the file
// and what it is ("" otherwise). Saving the place later replaces it.
std::optional<OpenTarget> LoadResumePlace(const std::string& folder, const std::string& key,
                                          std::string* why);

// Keeps `place` for the issue `key`: the folder is made when missing and
// the file written through a temporary file renamed over it (so whatever
// had the name, a link or a named pipe too, is replaced, never written
// through). False with
// `why` when it cannot be written.
bool SaveResumePlace(const std::string& folder, const std::string& key, const OpenTarget& place,
                     std::string* why);

}  // namespace foliant::frontend::app
