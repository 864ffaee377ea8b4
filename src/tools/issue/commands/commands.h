// The command line of foliant-issue (pack, unpack, check, palette, sheet,
// new, preview, text, export, search; the table in command_table.h) and the
// commands pack, unpack and check, callable from tests. Each prints to the
// given streams and returns the process exit code.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "input_issue.h"
#include "source_reader.h"

namespace foliant::issue_tool {

// The exit codes of the whole tool, as its --help lists them (the values of
// platform_interface/exit_codes.h); each command's --help lists its own
// (CommandExitCodes).
inline constexpr const char* kExitCodeHelp =
    "Exit codes:\n"
    "  0   done (check: no faults; search: found)\n"
    "  1   faults found: check found some (in the DataFile, MIDAS.CFG or the\n"
    "      tunes), pack some in the source, unpack a DataFile whose lists cannot\n"
    "      be followed; search found nothing\n"
    "  64  a bad command line\n"
    "  65  an input too large for its format\n"
    "  66  an input missing, unreadable or not a regular file (a folder, a\n"
    "      named pipe, a device, a dangling link)\n"
    "  70  the reader did not get through every page (sheet, export)\n"
    "  73  an output that cannot be written or would replace what it must not\n"
    "      (pack: an output inside SRC, other tunes without --force; unpack and\n"
    "      new: a folder that holds files)\n"
    "Each command's --help gives the codes it gives and what they mean there.";

// The "Exit codes:" footer of one command's --help: the codes that command
// gives and what each means for it. Empty for a name that is no command.
std::string CommandExitCodes(const std::string& command);

// pack SRC -o FILE: writes FILE through a temporary file in the same folder,
// so a failed pack leaves no FILE (and an old FILE as it was).
// Every fault of the source is reported, each with its line and a caret.
// The tunes of SRC/tunes/ go beside FILE as m1.dat to m3.dat, with a
// MIDAS.CFG of the kit's defaults when there is none; other tunes already
// there are replaced only with `force`. An output inside SRC is refused.
struct PackOptions {
  SourceOptions source;  // what changes the issue packed (preview takes the same)
  bool force = false;
};
int Pack(const std::filesystem::path& source, const std::filesystem::path& output,
         const PackOptions& options, std::ostream& out, std::ostream& err);

// unpack FILE -o DIR: refuses a folder that holds files unless `force`;
// the tunes beside FILE go to DIR/tunes/.
int Unpack(const IssueRef& file, const std::filesystem::path& folder, bool force, std::ostream& out,
           std::ostream& err);

// check FILE: 0 when clean, 1 with faults, 65 or 66 when the file cannot be
// read. With `tunes`, MIDAS.CFG and the tune files beside FILE are loaded
// as the reader's sound kit loads them.
int Check(const IssueRef& file, bool tunes, std::ostream& out, std::ostream& err);

// The whole command line: foliant-issue COMMAND ...
int RunIssueTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace foliant::issue_tool
