// The exit codes of the three programs (foliant, foliant-issue, msetup): one
// table, each code with one meaning. The names after 0 to 3 follow
// sysexits.h.
#pragma once

namespace foliant::exit_code {

// An orderly end, a closed window, SIGTERM or SIGHUP; a tool that did its work.
inline constexpr int kOk = 0;
// The reader refused to start; a tool found faults or nothing matched.
inline constexpr int kRefusedOrFaults = 1;
// A sound-kit error.
inline constexpr int kKitError = 2;
// A DataFile error.
inline constexpr int kDataFile = 3;
// A bad command line (EX_USAGE).
inline constexpr int kUsage = 64;
// A malformed script or source that a tool cannot read as such (EX_DATAERR).
inline constexpr int kDataErr = 65;
// An input (issue, script, source) missing, unreadable or not a regular file (EX_NOINPUT).
inline constexpr int kNoInput = 66;
// No display for the window (EX_UNAVAILABLE).
inline constexpr int kUnavailable = 69;
// An internal error (EX_SOFTWARE).
inline constexpr int kSoftware = 70;
// An output cannot be written, or would replace a file it must not (EX_CANTCREAT).
inline constexpr int kCantCreate = 73;
// An exhausted heap (the run time's error 203).
inline constexpr int kHeap = 203;
// The console break key.
inline constexpr int kBreak = 255;

}  // namespace foliant::exit_code
