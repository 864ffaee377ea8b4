// new DIR: a complete source folder to start an issue from, with the title
// picture painted by the sample's generator (the masthead, the issue number
// and the menu labels given), one short article a section on what to write
// there, tunes.txt and the sample's tunes.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace foliant::issue_tool {

struct NewIssueOptions {
  std::string name;                   // the masthead
  std::string number;                 // "1/97"
  std::vector<std::string> sections;  // the four menu labels
  std::string exit = "KONIEC";        // the fifth label
  std::string tagline;                // empty: "MAGAZYN DYSKOWY · NUMER <number>"
};

// The longest texts that fit their places on the title picture.
inline constexpr size_t kMaxNameChars = 10, kMaxLabelChars = 11, kMaxTaglineChars = 60;

// Refuses (73) a DIR that holds files, and (64) texts that do not fit.
int NewIssue(const std::filesystem::path& folder, const NewIssueOptions& options, std::ostream& out,
             std::ostream& err);

}  // namespace foliant::issue_tool
