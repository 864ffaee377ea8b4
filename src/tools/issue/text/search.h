// foliant-issue search: full-text search over the pages of one or many
// issues, case-insensitive and, unless `exact`, blind to the Polish
// diacritics ("zolw" finds "żółw").
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "issue_text.h"

namespace foliant::issue_tool {

// A pattern folded into the issue's 8-bit codes, with the table that folds
// the text the same way.
class Matcher {
 public:
  // Fails (with `error`) for an empty pattern or one that is not UTF-8.
  static std::optional<Matcher> Make(std::string_view pattern, bool exact, std::string& error);
  // Where the pattern occurs in `codes` (start, length), left to right, not
  // overlapping.
  std::vector<std::pair<int, int>> Find(std::span<const uint8_t> codes) const;

 private:
  std::array<uint8_t, 256> fold_{};
  std::string pattern_;   // folded codes
  bool possible_ = true;  // false when a character of the pattern is in no code
};

// Writes one line a match:
//   ISSUE: section S, entry E "title", page P: the line with **the match** marked
// (a match in an entry's title gives "title" in place of "page P"). On a
// page a line break, with the blanks around it, matches one space, within
// the lines of a paragraph (an empty line ends it); the lines that one
// match runs through are written as one, joined by " / ".
// Returns true when something matched.
bool SearchIssue(const Matcher& matcher, const IssueText& text, const std::string& name,
                 std::ostream& out);

// The whole command: 0 when something matched, 1 when nothing did, the
// exit code of the first file that could not be read otherwise (the other
// files are still searched).
int Search(const std::string& pattern, const std::vector<std::filesystem::path>& issues, bool exact,
           std::ostream& out, std::ostream& err);

}  // namespace foliant::issue_tool
