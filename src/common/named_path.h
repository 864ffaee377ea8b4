// The command lines' rule for the names of files and folders, the same in
// foliant, foliant-issue and msetup: an empty name is a bad command line
// (exit 64), never taken for the current folder or for the default.
#pragma once
#include <CLI/CLI.hpp>
#include <string>

namespace foliant::common {

// The check of an option or argument that names a file, a folder or a
// program: `add_option(...)->check(NamedPath())`. It adds nothing to --help.
inline CLI::Validator NamedPath() {
  return CLI::Validator(
      [](std::string& name) -> std::string {
        return name.empty() ? "an empty name; give a file or folder name" : "";
      },
      "", "named path");
}

}  // namespace foliant::common
