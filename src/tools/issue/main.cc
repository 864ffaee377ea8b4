// foliant-issue: makes, checks, unpacks, shows and searches the DataFiles of the
// Foliant reader; its commands are the table of commands/command_table.h.
#include <exception>
#include <iostream>

#include "commands.h"
#include "platform_interface/exit_codes.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Every fault of the input is a message of its own; what is left is the
  // tool's, and ends it with one line rather than an abort.
  try {
    return foliant::issue_tool::RunIssueTool(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "foliant-issue: internal error: " << e.what() << "\n";
    return foliant::exit_code::kSoftware;
  }
}
