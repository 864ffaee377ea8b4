// text ISSUE: the issue's text in reading order.
#include <string>

#include "command_table.h"
#include "common/named_path.h"
#include "text_command.h"

namespace foliant::issue_tool {
namespace {

// The two format flags stay separate booleans because each is bound to a flag of its own; RunText
// folds them into one TextFormat.
struct TextLine {
  std::string issue;
  bool markdown = false, json = false, markers = false;
};

void AddTextOptions(CLI::App& text, TextLine& line) {
  text.add_option("ISSUE", line.issue, "the DataFile")->required()->check(common::NamedPath());
  auto* markdown = text.add_flag("--markdown", line.markdown, "Markdown instead of plain text");
  // The exclusion makes CLI11 refuse --json together with --markdown, so at most one of the two is
  // true after a parse. --markers combines with either.
  text.add_flag("--json", line.json,
                "the structure as JSON: sections, entries with their pages, tunes, facts")
      ->excludes(markdown);
  text.add_flag("--markers", line.markers,
                "show picture markers as [picture 123] instead of blank, as the reader does");
}

// Plain text is what remains when neither format flag is set. JSON is tested first, which decides
// the format only for a TextLine with both flags set, something the parser does not let through.
int RunText(const TextLine& line, std::ostream& out, std::ostream& err) {
  const TextFormat format = line.json       ? TextFormat::kJson
                            : line.markdown ? TextFormat::kMarkdown
                                            : TextFormat::kPlain;
  return Text(line.issue, format, line.markers, out, err);
}

constexpr ExitCodeMeaning kTextCodes[] = {
    {0, "printed"},
    {64, "a bad command line"},
    {65, "the issue too large or too short"},
    {66, "the issue missing, unreadable or not a regular file"},
    {73, "the output cannot be written"}};

}  // namespace

Command TextCommand() {
  return MakeCommand<TextLine>(
      "text", "Print the issue's text in reading order (plain text, Markdown or JSON)", kTextCodes,
      AddTextOptions, RunText);
}

}  // namespace foliant::issue_tool
