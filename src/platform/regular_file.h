// Opening a file for reading that can never hold the caller: a FIFO
// without a writer blocks open() for good, and a device reads without end,
// so only regular files are taken.
#pragma once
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

}  // namespace foliant::platform
