// foliant-issue: pack, unpack and check the DataFiles of the Foliant reader.
#include <iostream>

#include "commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return foliant::issue_tool::RunIssueTool(args, std::cout, std::cerr);
}
