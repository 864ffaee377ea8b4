// The failure ends of the program. A subsystem that meets one throws a
// Failure; the shell closes what is open, puts the text screen back and
// ends the program with the exit code.
#pragma once
#include <string>

namespace foliant {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitKitError = 2;
inline constexpr int kExitDataFile = 3;
inline constexpr int kExitHeap = 203;
inline constexpr int kExitBreak = 255;

// The original passed no failure up and ended a kit error with the same
// code as an orderly end; we end a kit error with 2 and a DataFile error
// with 3, so that a caller can tell a failed run from a good one.
struct Failure {
  enum class Kind { kKit, kDataFile, kHeap, kBreak };
  Kind kind;
  int code;          // the kit's error code for kKit, else the exit code
  std::string line;  // the console line (none for the break key)
};

}  // namespace foliant
