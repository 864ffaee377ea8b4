// Reading a DataFile back: `CheckDataFile` looks at any bytes and reports
// every fault it finds; `ReadDataFile` takes the issue out of a file whose
// runs can be followed, for unpack.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "issue_model.h"

namespace foliant::issue_tool {

struct CheckReport {
  std::vector<std::string> faults;  // one line each, at most kMaxFaultsKept
  uint32_t faults_not_kept = 0;     // faults past the first kMaxFaultsKept
  // What the file holds, as far as it could be followed.
  std::array<int, kSectionCount> entries{};
  int articles = 0;       // distinct articles the lists refer to
  int article_lines = 0;  // lines of those articles
  int tunes = 0;
  int records_used = 0;   // records that some run covers, end markers included
  bool launcher = false;  // the file starts with the launcher line (or the older one)

  bool clean() const { return faults.empty() && faults_not_kept == 0; }
  std::string Summary() const;  // one line, for a clean file
};

inline constexpr size_t kMaxFaultsKept = 200;

// What the first line of `bytes` starts when the file is run as a program
// ("/bin/sh -e", shown with unprintable bytes escaped), when that line is a
// "#!" line other than the launcher lines; nothing otherwise. The original's
// own program in front of the data is no "#!" line and gives nothing.
std::optional<std::string> ForeignLauncher(std::span<const uint8_t> bytes);
// The fault line for such a first line.
std::string ForeignLauncherFault(const std::string& program);

// Never fails and never reads outside `bytes`, whatever they hold.
CheckReport CheckDataFile(std::span<const uint8_t> bytes);

// The issue in a DataFile. Refuses (with `error`) a file that is too short
// or whose lists and articles cannot be followed to their end markers;
// other faults (see CheckDataFile) are carried over as they are.
std::optional<Issue> ReadDataFile(std::span<const uint8_t> bytes, std::string& error);

}  // namespace foliant::issue_tool
