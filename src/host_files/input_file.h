// Opening and reading an input that must be a regular file, so that it can
// never hold the program: a named pipe without a writer blocks open() for
// good, and a device reads without end. The name is looked at by stat
// first, so a device or a pipe is not even opened in the common case; the
// open itself does not block and is looked at again by fstat, so nothing
// swapped in between can hold it.
#pragma once
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foliant::host_files {

struct OpenedFile {
  int fd = -1;           // open for reading (blocking again), or -1
  int error = 0;         // errno of the stat or open that failed, or the refusal's
  bool refused = false;  // the name is there but is no regular file
  mode_t mode = 0;       // what is there when refused (S_IFLNK: a dangling link)
  uint64_t size = 0;     // the size fstat gave, when open
};

// A folder is refused with EISDIR, a named pipe, socket or device with
// EACCES (what DOS answers for a name that is no file it can read: "access
// denied"). A dangling link fails with ENOENT, its mode S_IFLNK.
OpenedFile OpenRegularFile(const std::string& path);

// What a read of a regular file came to, besides the bytes read.
struct FileRead {
  int error = 0;         // errno of the open or read that failed, or the refusal's
  bool refused = false;  // the name is there but is no regular file
  bool opened = false;   // the open succeeded (an error is then the read's)
  bool longer = false;   // the file holds more than the limit
  mode_t mode = 0;       // as OpenedFile's
  uint64_t size = 0;     // the size fstat gave
  size_t limit = 0;      // the limit it was read with

  bool ok() const { return error == 0 && !refused && !longer; }
  // Nothing is there by that name (a dangling link is something).
  bool missing() const { return (error == ENOENT || error == ENOTDIR) && mode == 0; }
};

// What to do with a file larger than the limit.
enum class Larger {
  kReadTheStart,  // read `limit` + 1 bytes of it, so the caller sees its start
  kLeaveUnread,   // read nothing when fstat tells it is larger
};

// Reads a regular file into `bytes`: the whole of it up to `limit` bytes,
// at most `limit` + 1 (then `longer`). A folder, pipe or device is refused
// unread, and a file that grows or reads without end costs no more than the
// limit.
FileRead ReadRegularFile(const std::string& path, size_t limit, std::string* bytes,
                         Larger larger = Larger::kReadTheStart);
FileRead ReadRegularFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes,
                         Larger larger = Larger::kReadTheStart);

// The one line for an input that could not be read, naming the file; `noun`
// is what the program calls the file ("file", "issue file") and `format`
// what a larger file is too large for ("an issue file"):
//   PATH: no such NOUN
//   PATH: is a dangling link, not a regular file
//   PATH: is a named pipe, not a regular file      (a folder, a device, ...)
//   PATH: cannot open the NOUN: REASON
//   PATH: cannot read the NOUN: REASON
//   PATH: is 5,000 bytes, too large for FORMAT (at most 4,096)
//   PATH: is more than 4,096 bytes, too large for FORMAT (at most 4,096)
// "" when the read is ok().
std::string InputMessage(const std::string& path, const FileRead& read,
                         std::string_view noun = "file", std::string_view format = "this use");

// The same line for an open that failed.
std::string InputMessage(const std::string& path, const OpenedFile& opened,
                         std::string_view noun = "file");

// Digits grouped by thousands, as the messages give sizes: 495878 -> "495,878".
std::string Thousands(uint64_t n);

}  // namespace foliant::host_files
