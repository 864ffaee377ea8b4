// sheet ISSUE -o PNG: every page of every article as thumbnails.
#include "sheet.h"

#include <string>

#include "command_table.h"
#include "common/named_path.h"

namespace foliant::issue_tool {
namespace {

// AddSheetOptions ties the command line to these strings and RunSheet reads them back. An option
// that is not given leaves its string empty, which for pages reaches Sheet as an empty folder
// name.
struct SheetLine {
  std::string issue, file, pages;
};

// CLI11 keeps references to the fields of line, so line has to stay alive and in place until
// parsing is over.
void AddSheetOptions(CLI::App& sheet, SheetLine& line) {
  const CLI::Validator named = common::NamedPath();
  sheet.add_option("ISSUE", line.issue, "the DataFile")->required()->check(named);
  sheet.add_option("-o,--output", line.file, "the PNG to write")->required()->check(named);
  sheet.add_option("--pages", line.pages, "also write each page at full size into this folder")
      ->check(named);
}

int RunSheet(const SheetLine& line, std::ostream& out, std::ostream& err) {
  return Sheet(line.issue, line.file, line.pages, out, err);
}

// This table stands apart from the code that returns the numbers, so a new exit code in Sheet
// needs its own row here.
constexpr ExitCodeMeaning kSheetCodes[] = {
    {0, "written"},
    {64, "a bad command line"},
    {65, "the issue too large or too short, or one without pages"},
    {66, "the issue missing, unreadable or not a regular file"},
    {70, "the reader did not get through every page"},
    {73, "the sheet or a page cannot be written"}};

}  // namespace

Command SheetCommand() {
  return MakeCommand<SheetLine>(
      "sheet", "Every page of every article as thumbnails in one PNG, for proofreading",
      kSheetCodes, AddSheetOptions, RunSheet);
}

}  // namespace foliant::issue_tool
