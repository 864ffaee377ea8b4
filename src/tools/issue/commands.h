// The three commands of foliant-issue, callable from tests and fuzzers.
// Each prints to the given streams and returns the process exit code.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace foliant::issue_tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFault = 1;  // a faulty source or DataFile
inline constexpr int kExitUsage = 2;  // bad arguments, a file that cannot be read

// pack SRC -o FILE: writes FILE through a temporary file in the same folder,
// so a failed pack leaves no FILE (and an old FILE as it was).
int Pack(const std::filesystem::path& source, const std::filesystem::path& output, bool dither,
         std::ostream& out, std::ostream& err);

// unpack FILE -o DIR.
int Unpack(const std::filesystem::path& file, const std::filesystem::path& folder,
           std::ostream& out, std::ostream& err);

// check FILE: 0 when clean, 1 with faults, 2 when the file cannot be read.
int Check(const std::filesystem::path& file, std::ostream& out, std::ostream& err);

// The whole command line: foliant-issue pack|unpack|check ...
int RunIssueTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace foliant::issue_tool
