// The table of foliant-issue's commands: each is a name, what its --help
// says, the exit codes it gives, how it adds its options to the command
// line and how it runs once the line is parsed. One file a command
// (pack.cc, unpack.cc, ...); RunIssueTool (commands.h) reads the table.
#pragma once
#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>

namespace foliant::issue_tool {

// One code a command exits with and what it means for that command.
struct ExitCodeMeaning {
  int code;
  const char* meaning;
};

// What runs a parsed command: prints to the streams, returns the exit code.
using CommandRun = std::function<int(std::ostream& out, std::ostream& err)>;

struct Command {
  const char* name;
  const char* description;
  std::span<const ExitCodeMeaning> exit_codes;  // in the order of the codes
  // Adds the command's options to `command` (the subcommand `name`) and
  // gives what runs it with their values once the line is parsed.
  std::function<CommandRun(CLI::App& command)> add_options;
};

// A table entry from a command's options (a struct of their values), the
// function that adds them and the one that runs the command with them.
template <class Options>
Command MakeCommand(const char* name, const char* description,
                    std::span<const ExitCodeMeaning> exit_codes,
                    void (*add_options)(CLI::App& command, Options& options),
                    int (*run)(const Options& options, std::ostream& out, std::ostream& err)) {
  return {name, description, exit_codes, [add_options, run](CLI::App& command) -> CommandRun {
            auto options = std::make_shared<Options>();
            add_options(command, *options);
            return [options, run](std::ostream& out, std::ostream& err) {
              return run(*options, out, err);
            };
          }};
}

// The commands in the order --help lists them.
std::span<const Command> CommandTable();

// Each command's entry, from its own file.
Command PackCommand();
Command UnpackCommand();
Command CheckCommand();
Command PaletteCommand();
Command SheetCommand();
Command NewCommand();
Command PreviewCommand();
Command TextCommand();
Command ExportCommand();
Command SearchCommand();

}  // namespace foliant::issue_tool
