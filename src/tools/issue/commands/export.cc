// export ISSUE -o DIR: a static web edition of the issue.
#include "export.h"

#include <string>

#include "command_table.h"
#include "common/named_path.h"

namespace foliant::issue_tool {
namespace {

// The parsed values. MakeCommand keeps one instance in a shared_ptr that the returned run function
// holds too, so the references AddExportOptions binds below stay valid until the command has run.
// The string members start empty, and an empty one stands for an option that was not given.
struct ExportLine {
  std::string issue, folder, reader_url, issue_url, title;
  bool markers = false;
};

void AddExportOptions(CLI::App& command, ExportLine& line) {
  const CLI::Validator named = common::NamedPath();
  command.add_option("ISSUE", line.issue, "the DataFile")->required()->check(named);
  command
      .add_option("-o,--output", line.folder,
                  "the folder to write: new, empty or an earlier export (replaced whole)")
      ->required()
      ->check(named);
  command.add_flag("--markers", line.markers, "show picture markers as [picture 123] in the text");
  // Kept in a variable because --issue-url refers to it in needs() below, so this option has to be
  // added first. CLI11 takes the string a check returns as the error, and an empty one as
  // acceptance, so a refused URL ends the parse before Export is called.
  auto* reader_url =
      command
          .add_option("--reader-url", line.reader_url,
                      "the web reader's folder or page (relative to the edition, or absolute): "
                      "each page links to that page in the web reader")
          ->check([](const std::string& url) { return RefuseReaderUrl(url); });
  command.add_option("--title", line.title,
                     "the edition's name in its titles and heading, such as the magazine's "
                     "name and number (default: the issue file's name)");
  // An --issue-url without --reader-url is refused while parsing.
  command
      .add_option("--issue-url", line.issue_url,
                  "the issue's address as the web reader's page finds it (default: the "
                  "issue file's name, beside the reader's page)")
      ->needs(reader_url)
      ->check(named);
}

int RunExport(const ExportLine& line, std::ostream& out, std::ostream& err) {
  // The braces fill the two addresses by position, reader first and issue second. Both are
  // strings, so the compiler would not notice them swapped.
  return Export(line.issue, line.folder, line.markers, out, err, {line.reader_url, line.issue_url},
                line.title);
}

constexpr ExitCodeMeaning kExportCodes[] = {
    {0, "written"},
    {64, "a bad command line, or a --reader-url that cannot be used"},
    {65, "the issue too large or too short, or one the reader cannot read"},
    {66, "the issue missing, unreadable or not a regular file"},
    {70, "the reader did not get through every page"},
    {73, "DIR holds files no export wrote, or the edition cannot be written"}};

}  // namespace

Command ExportCommand() {
  return MakeCommand<ExportLine>(
      "export", "Write a static web edition of the issue: HTML text beside the reader's pages",
      kExportCodes, AddExportOptions, RunExport);
}

}  // namespace foliant::issue_tool
