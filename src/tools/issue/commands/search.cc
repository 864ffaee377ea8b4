// search PATTERN ISSUE...: a word or phrase in the pages of issues.
#include "search.h"

#include <filesystem>
#include <string>
#include <vector>

#include "command_table.h"
#include "common/named_path.h"

namespace foliant::issue_tool {
namespace {

// `issues` is a vector, which lets the ISSUE argument take several files, while `pattern` takes a
// single word of the command line. A phrase with spaces therefore has to be quoted in the shell.
struct SearchLine {
  std::string pattern;
  std::vector<std::string> issues;
  bool exact = false;
};

void AddSearchOptions(CLI::App& search, SearchLine& line) {
  // Positional arguments are filled in the order they are added, so PATTERN must come before the
  // open-ended ISSUE.
  search.add_option("PATTERN", line.pattern, "the text to find (case-insensitive)")->required();
  search.add_option("ISSUE", line.issues, "the DataFiles to search")
      ->required()
      ->check(common::NamedPath());
  search.add_flag("--exact", line.exact,
                  "tell the Polish letters from their plain forms (zolw no longer finds żółw)");
}

int RunSearch(const SearchLine& line, std::ostream& out, std::ostream& err) {
  // Converts each string to a path, keeping the order of the command line; a file named twice
  // stays in the list twice.
  const std::vector<std::filesystem::path> issues(line.issues.begin(), line.issues.end());
  return Search(line.pattern, issues, line.exact, out, err);
}

constexpr ExitCodeMeaning kSearchCodes[] = {
    {0, "found"},
    {1, "not found"},
    {64, "a bad command line, an empty pattern or one that is not UTF-8"},
    {65, "an issue too large or too short (the others are still searched)"},
    {66, "an issue missing, unreadable or not a regular file (the others are still searched)"}};

}  // namespace

Command SearchCommand() {
  return MakeCommand<SearchLine>(
      "search", "Find a word or phrase in the pages of issues (exit 0 found, 1 not found)",
      kSearchCodes, AddSearchOptions, RunSearch);
}

}  // namespace foliant::issue_tool
