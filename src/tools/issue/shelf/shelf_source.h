// What a shelf is made of: the issues found in its source folder, each
// opened through one function from its path, and the magazine's facts from
// shelf.toml.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input_issue.h"

namespace foliant::issue_tool {

// One issue opened for the shelf: its DataFile's bytes, the tunes and
// MIDAS.CFG found with it (under the names the reader looks for: m1.dat to
// m3.dat, MIDAS.CFG) and the file a visitor downloads as the original.
struct OpenedIssue {
  std::string issue_name;  // the DataFile's own name
  std::vector<uint8_t> bytes;
  struct Companion {
    std::string name;  // "m1.dat" ... "MIDAS.CFG"
    std::vector<uint8_t> bytes;
    bool in_archive = false;  // found in the archive's folder, not beside it
  };
  std::vector<Companion> companions;
  std::filesystem::path original;  // the DataFile, or the archive that holds it
  std::vector<uint8_t> archive;    // the archive's own bytes, when the issue came in one
  // The issue in that archive as the reader opens it (null for a DataFile).
  std::shared_ptr<const InputIssue> input;
};

// Opens the issue at `path`: a folder holding one DataFile with its tunes
// and MIDAS.CFG (their names in any case, as DOS reads them), a DataFile
// with them beside it, or the archive of its disk, read as every command
// reads one. Fails with `error` (naming `shown`, the path as the
// user sees it) and an exit code: 66 for what is missing or unreadable, 65
// for a folder with no DataFile, with several, or a file too large.
struct OpenFault {
  int exit_code = 0;
  std::string message;
};
std::optional<OpenedIssue> OpenIssue(const std::filesystem::path& path, const std::string& shown,
                                     OpenFault& fault);

// The magazine's facts and its issues, in the order of the shelf.
struct ShelfIssue {
  std::string path;    // relative to the source folder
  std::string number;  // as printed: "7", "3/97"
  std::string date;    // "", "1996" or "1996-05"
  std::string title, notes;
};
struct ShelfPlan {
  std::string name, language = "pl";
  std::vector<ShelfIssue> issues;
  std::vector<std::string> notes;  // what the run should say (files left out)
};

inline constexpr char kShelfToml[] = "shelf.toml";

// The shelf of `source`: shelf.toml when it is there, else every issue
// folder (and archive) in it by name, numbered from 1, under the folder's
// name. Fails (exit code and `fault`) for a source that is no folder (66)
// and for a shelf.toml that cannot be read or holds what it must not (65:
// its line and column, an unknown key, a bad date, two issues with one
// number or one file, a path that leaves the folder).
std::optional<ShelfPlan> PlanShelf(const std::filesystem::path& source, OpenFault& fault);

// The parsed text of a shelf.toml (for the tests), `shown` naming it.
std::optional<ShelfPlan> ParseShelfToml(const std::string& text, const std::string& shown,
                                        OpenFault& fault);

// "1", "3/97" -> the issue's folder name in the site: letters, digits and
// '-' only ("3-97").
std::string IssueSlug(const std::string& number);

}  // namespace foliant::issue_tool
