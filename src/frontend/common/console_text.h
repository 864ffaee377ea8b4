// Console lines are the PC's bytes in code page 437; the host's terminal
// and message boxes take UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace foliant::frontend {

std::string ConsoleToUtf8(std::string_view line);

}  // namespace foliant::frontend
