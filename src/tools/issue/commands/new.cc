// new DIR: a complete source folder to start an issue from.
#include <string>

#include "command_table.h"
#include "common/named_path.h"
#include "new_issue.h"

namespace foliant::issue_tool {
namespace {

// `sections` holds the comma-separated text as typed; options.sections stays empty until RunNew
// splits it. The other texts are parsed straight into `options`.
struct NewLine {
  std::string folder, sections;
  NewIssueOptions options;
};

void AddNewOptions(CLI::App& make, NewLine& line) {
  make.add_option("DIR", line.folder, "the folder to make (missing or empty)")
      ->required()
      ->check(common::NamedPath());
  make.add_option("--name", line.options.name, "the magazine's name, on the masthead")->required();
  make.add_option("--number", line.options.number, "the issue's number, such as 1/97")->required();
  make.add_option("--sections", line.sections, "the four menu labels, comma-separated")->required();
  make.add_option("--exit", line.options.exit, "the fifth menu label, which ends the reader")
      ->capture_default_str();
  // An explicit empty tagline is refused here, because NewIssue takes an empty one to mean that
  // none was given and puts in the default.
  make.add_option("--tagline", line.options.tagline,
                  "the line under the masthead (default: MAGAZYN DYSKOWY · NUMER <number>)")
      ->check(CLI::Validator(
          [](std::string& text) { return text.empty() ? std::string("an empty tagline") : ""; }, "",
          "tagline"));
}

int RunNew(const NewLine& line, std::ostream& out, std::ostream& err) {
  NewIssueOptions options = line.options;
  // "A,B,C,D" gives four labels. At the last piece `comma` is npos and substr stops at the end of
  // the text. Empty pieces are kept, so "A,,C,D" also gives four, the second empty, and "A,B,C,"
  // gives a fourth that is empty; NewIssue judges count and length. Spaces around a comma stay in
  // the label.
  for (size_t from = 0;;) {
    const size_t comma = line.sections.find(',', from);
    options.sections.push_back(line.sections.substr(from, comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return NewIssue(line.folder, options, out, err);
}

constexpr ExitCodeMeaning kNewCodes[] = {
    {0, "written"},
    {64, "a bad command line, or a text that does not fit its place on the title"},
    {73, "DIR is there and not an empty folder, or cannot be written"}};

}  // namespace

Command NewCommand() {
  return MakeCommand<NewLine>("new", "Write a complete source folder to start an issue", kNewCodes,
                              AddNewOptions, RunNew);
}

}  // namespace foliant::issue_tool
