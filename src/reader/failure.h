// The failure ends of the program. A subsystem that meets one throws a
// Failure; the shell closes what is open, puts the text screen back and
// ends the program with the exit code.
#pragma once
#include <string>

#include "platform_interface/exit_codes.h"

namespace foliant {

// The original passed no failure up and ended a kit error with the same
// code as an orderly end; we end a kit error with 2 and a DataFile error
// with 3, so that a caller can tell a failed run from a good one.
struct Failure {
  enum class Kind { kKit, kDataFile, kHeap, kBreak };
  Kind kind;
  std::string line;   // the console line (none for the break key)
  int kit_error = 0;  // the kit's error code, for kKit

  int exit_code() const {
    switch (kind) {
      case Kind::kKit:
        return exit_code::kKitError;
      case Kind::kDataFile:
        return exit_code::kDataFile;
      case Kind::kHeap:
        return exit_code::kHeap;
      case Kind::kBreak:
        return exit_code::kBreak;
    }
    return exit_code::kSoftware;
  }
};

}  // namespace foliant
