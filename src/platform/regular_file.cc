#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace foliant::platform {

namespace {

OpenedFile Refuse(mode_t mode) {
  OpenedFile refused;
  refused.error = S_ISDIR(mode) ? EISDIR : EACCES;
  refused.refused = true;
  return refused;
}

OpenedFile Failed(int error) {
  OpenedFile failed;
  failed.error = error;
  return failed;
}

}  // namespace

// The original's DOS opened whatever the name named, and a named pipe or a
// device blocks an open and a read for good; we open regular files only,
// without blocking, and answer anything else as DOS answers a file it
// cannot read ("access denied": EACCES here; a folder keeps EISDIR).
OpenedFile OpenRegularFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Failed(errno);
  if (!S_ISREG(info.st_mode)) return Refuse(info.st_mode);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Failed(errno);
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return Failed(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Refuse(info.st_mode);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return Failed(error);
  }
  OpenedFile opened;
  opened.fd = fd;
  return opened;
}

FileStart ReadRegularFile(const std::string& path, size_t limit) {
  FileStart start;
  const OpenedFile opened = OpenRegularFile(path);
  if (opened.fd < 0) {
    start.error = opened.error;
    start.refused = opened.refused;
    return start;
  }
  char buf[4096];
  while (start.bytes.size() <= limit) {
    const size_t want = std::min(sizeof buf, limit + 1 - start.bytes.size());
    const ssize_t got = ::read(opened.fd, buf, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) start.error = errno;
    if (got <= 0) break;
    start.bytes.append(buf, static_cast<size_t>(got));
  }
  ::close(opened.fd);
  return start;
}

}  // namespace foliant::platform
