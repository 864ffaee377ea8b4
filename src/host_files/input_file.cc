/*
 * Opens and reads regular files under a size limit and words the failures. Both ReadRegularFile
 * overloads go through ReadInto, which gets its descriptor from OpenRegularFile, copies the
 * outcome into a FileRead and closes the descriptor itself. InputMessage then turns that record
 * into one line, so the fields set here decide which message comes out.
 */
#include "host_files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host_files/file_type.h"

namespace foliant::host_files {

namespace {

OpenedFile Refuse(mode_t mode) {
  OpenedFile refused;
  refused.error = S_ISDIR(mode) ? EISDIR : EACCES;
  refused.refused = true;
  refused.mode = mode;
  return refused;
}

OpenedFile Failed(int error, const std::string& path) {
  OpenedFile failed;
  failed.error = error;
  // The mode marks the dangling link, so that missing() does not take its ENOENT for a name with
  // nothing there.
  if (error == ENOENT && IsDanglingLink(path)) failed.mode = S_IFLNK;
  return failed;
}

template <typename Bytes>
FileRead ReadInto(const std::string& path, size_t limit, Bytes* bytes, Larger larger) {
  bytes->clear();
  FileRead read;
  read.limit = limit;
  const OpenedFile opened = OpenRegularFile(path);
  read.error = opened.error;
  read.refused = opened.refused;
  read.mode = opened.mode;
  read.size = opened.size;
  if (opened.fd < 0) return read;
  read.opened = true;
  if (opened.size > limit && larger == Larger::kLeaveUnread) {
    read.longer = true;
    ::close(opened.fd);
    return read;
  }
  // Read to the end, not to the size fstat gave: the file may be growing.
  const size_t cap = limit + 1;
  size_t got = 0;
  // One byte more than fstat's size lets the end be found without growing: a 10-byte file gets 11
  // bytes, reads 10, and the next read returns 0. With a limit of 100 the buffer never passes 101.
  bytes->resize(static_cast<size_t>(std::min<uint64_t>(opened.size + 1, cap)));
  for (;;) {
    if (got == bytes->size()) {
      if (got >= cap) break;
      // Full before the end, so the file is longer than fstat said: the buffer doubles, to 4096 at
      // least, but not past the cap.
      bytes->resize(std::min(cap, std::max<size_t>(got * 2, 4096)));
    }
    const ssize_t n = ::read(opened.fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read.error = errno;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(opened.fd);
  bytes->resize(got);
  read.longer = got > limit;
  return read;
}

}  // namespace

// The original's DOS opened whatever the name named; we open regular files
// only, without blocking, and answer anything else as DOS answers a file it
// cannot read ("access denied": EACCES here; a folder keeps EISDIR).
OpenedFile OpenRegularFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Failed(errno, path);
  if (!S_ISREG(info.st_mode)) return Refuse(info.st_mode);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Failed(errno, path);
  if (::fstat(fd, &info) != 0) {
    // Saved first, since close may change errno.
    const int error = errno;
    ::close(fd);
    return Failed(error, path);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Refuse(info.st_mode);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return Failed(error, path);
  }
  OpenedFile opened;
  opened.fd = fd;
  opened.size = static_cast<uint64_t>(info.st_size);
  return opened;
}

FileRead ReadRegularFile(const std::string& path, size_t limit, std::string* bytes, Larger larger) {
  return ReadInto(path, limit, bytes, larger);
}

FileRead ReadRegularFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes,
                         Larger larger) {
  return ReadInto(path, limit, bytes, larger);
}

std::string InputMessage(const std::string& path, const FileRead& read, std::string_view noun,
                         std::string_view format) {
  // Refusals come first because they carry an errno as well, and a dangling link because its
  // ENOENT would otherwise read as a failed open.
  if (read.refused || S_ISLNK(read.mode)) return NotRegularFile(path, read.mode);
  if (read.missing()) return path + ": no such " + std::string(noun);
  if (read.error != 0) {
    return path + ": cannot " + (read.opened ? "read" : "open") + " the " + std::string(noun) +
           ": " + std::strerror(read.error);
  }
  if (read.longer) {
    // A file that grew while being read can pass the limit with a size at or below it; then only
    // the limit is certain.
    const bool known = read.size > read.limit;  // fstat told it
    return path + ": is " + (known ? "" : "more than ") +
           Thousands(known ? read.size : read.limit) + " bytes, too large for " +
           std::string(format) + " (at most " + Thousands(read.limit) + ")";
  }
  return "";
}

std::string InputMessage(const std::string& path, const OpenedFile& opened, std::string_view noun) {
  if (opened.fd >= 0) return "";
  FileRead read;
  read.error = opened.error;
  read.refused = opened.refused;
  read.mode = opened.mode;
  return InputMessage(path, read, noun);
}

std::string Thousands(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits is left: 12345 gets one before the 3, and i >
    // 0 keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace foliant::host_files
