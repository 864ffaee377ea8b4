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

struct Failure {
  enum class Kind { kKit, kDataFile, kHeap, kBreak };
  Kind kind;
  int code;          // the kit's error code for kKit, else the exit code
  std::string line;  // the console line (none for the break key)
};

}  // namespace foliant
