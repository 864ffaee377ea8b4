// The subcommands text, export and search of foliant-issue: their options
// on the tool's command line and their run once it is parsed.
#pragma once
#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace foliant::issue_tool {

struct TextCommands {
  CLI::App* text = nullptr;
  CLI::App* export_ = nullptr;
  CLI::App* search = nullptr;
  std::string issue, member, folder, pattern, reader_url, issue_url;
  std::vector<std::string> issues;
  bool markdown = false, json = false, markers = false, exact = false;
};

// Adds the three subcommands to `app`; the result holds their options.
std::unique_ptr<TextCommands> AddTextCommands(CLI::App& app);

// After parsing: the exit code of the subcommand that was given, or
// nothing when it was none of these three.
std::optional<int> RunTextCommands(const TextCommands& commands, std::ostream& out,
                                   std::ostream& err);

}  // namespace foliant::issue_tool
