// Opening a file for reading that can never hold the caller: a FIFO
// without a writer blocks open() for good, and a device reads without end,
// so only regular files are taken.
#pragma once
#include <cstddef>
#include <string>

namespace foliant::platform {

struct OpenedFile {
  int fd = -1;           // open for reading (blocking again), or -1
  int error = 0;         // errno of the open or stat that failed, or the refusal's
  bool refused = false;  // the name is there but no regular file
};

// The name is tried by stat first, so a device or FIFO is not even opened
// in the common case; the open itself is non-blocking and checked again by
// fstat, so nothing swapped in between can block it. A folder is refused
// with EISDIR, a FIFO, socket or device with EACCES (what DOS answers for a
// name that is no file it can read: "access denied").
OpenedFile OpenRegularFile(const std::string& path);

// The start of a regular file, read whole up to a cap.
struct FileStart {
  std::string bytes;     // at most `limit` + 1, so a caller can tell a longer file
  int error = 0;         // errno of the open or read that failed, or the refusal's
  bool refused = false;  // the name is there but no regular file
};

// Reads at most `limit` + 1 bytes of the file at `path`, opened by
// OpenRegularFile: a FIFO, device or folder is refused unread, and a file
// that grows or reads without end costs no more than the cap.
FileStart ReadRegularFile(const std::string& path, size_t limit);

}  // namespace foliant::platform
