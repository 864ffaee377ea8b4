// The command line of foliant-issue: the table of commands, each added as a
// subcommand with its options and its exit codes, and the one given run.
#include <algorithm>
#include <string_view>

#include "command_table.h"
#include "commands.h"
#include "platform_interface/exit_codes.h"

namespace foliant::issue_tool {

std::span<const Command> CommandTable() {
  static const Command kTable[] = {PackCommand(),    UnpackCommand(), CheckCommand(),
                                   PaletteCommand(), SheetCommand(),  NewCommand(),
                                   PreviewCommand(), TextCommand(),   ExportCommand(),
                                   SearchCommand(),  ShelfCommand()};
  return kTable;
}

std::string CommandExitCodes(const std::string& command) {
  const auto table = CommandTable();
  const auto it =
      std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == command; });
  if (it == table.end()) return "";
  // Each meaning wrapped at 78 columns, under its code.
  std::string help = "Exit codes:";
  for (const auto& [code, meaning] : it->exit_codes) {
    std::string line = "  " + std::to_string(code);
    line.resize(6, ' ');
    for (std::string_view rest = meaning; !rest.empty();) {
      const size_t room = 78 - line.size();
      size_t cut = rest.size();
      if (cut > room) {
        cut = rest.rfind(' ', room);
        if (cut == std::string_view::npos || cut == 0) cut = room;
      }
      line += rest.substr(0, cut);
      rest.remove_prefix(std::min(rest.size(), cut + 1));
      help += "\n" + line;
      line = std::string(6, ' ');
    }
  }
  return help;
}

int RunIssueTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"foliant-issue: makes, checks and unpacks the DataFiles of the Foliant reader.",
               "foliant-issue"};
  app.set_version_flag("--version", std::string("foliant-issue ") + FOLIANT_VERSION);
  app.require_subcommand(1);
  app.footer(kExitCodeHelp);

  struct Given {
    CLI::App* command;
    CommandRun run;
  };
  std::vector<Given> commands;
  for (const Command& entry : CommandTable()) {
    CLI::App* command = app.add_subcommand(entry.name, entry.description);
    commands.push_back({command, entry.add_options(*command)});
    command->footer(CommandExitCodes(entry.name));
  }

  // An unknown command is named, with the list of those there are.
  if (!args.empty() && !args[0].empty() && args[0][0] != '-') {
    bool known = false;
    std::string names;
    for (const Command& entry : CommandTable()) {
      known = known || entry.name == args[0];
      names += (names.empty() ? "" : ", ") + std::string(entry.name);
    }
    // The parser's own words follow, and its exit code.
    if (!known)
      err << "foliant-issue: unknown command '" << args[0] << "'; the commands are " << names
          << "\n";
  }

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? exit_code::kOk : exit_code::kUsage;
  }
  for (const Given& given : commands)
    if (given.command->parsed()) return given.run(out, err);
  return exit_code::kUsage;  // require_subcommand(1) leaves none unparsed
}

}  // namespace foliant::issue_tool
