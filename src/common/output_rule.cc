/*
 * Decides whether an output may replace what already stands at its path. RefuseOutput returns an
 * empty string to allow it, else the refusal to show. It tests from cheap to costly: the run's own
 * inputs, the file's type, its size, and last its first bytes, which ReadHead fetches for the
 * kind's matcher.
 */
#include "common/output_rule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace foliant::common {
namespace {

const char* FileTypeName(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The first bytes of a regular file, read without blocking; false with
// errno when it cannot be read.
bool ReadHead(const std::string& path, std::string* head) {
  char bytes[OutputKind::kHeadBytes];
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t got;
  do {
    got = read(fd, bytes, sizeof bytes);
  } while (got < 0 && errno == EINTR);
  // close may change errno, which RefuseOutput puts into its message.
  const int error = errno;
  close(fd);
  if (got < 0) {
    errno = error;
    return false;
  }
  head->assign(bytes, static_cast<size_t>(got));
  return true;
}

}  // namespace

bool LooksLikeTrace(std::string_view head, uint64_t) { return head.substr(0, 9) == "{\"kind\":\""; }

bool LooksLikeWav(std::string_view head, uint64_t) {
  // Bytes 4 to 7 hold the chunk size, which varies, so they are not compared.
  return head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE";
}

bool LooksLikePng(std::string_view head, uint64_t) {
  return head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
}

std::string RefuseOutput(const std::string& path, const OutputKind& kind,
                         const std::vector<RunInput>& inputs) {
  struct stat out;
  if (stat(path.c_str(), &out) != 0) return "";  // nothing there (or a dangling link)
  const std::string what = std::string("refusing to write the ") + kind.name + " to " + path;
  // Device and inode are compared, not names, so a link to an input is caught; coming before the
  // size test, this refuses an empty input too.
  for (const RunInput& input : inputs) {
    struct stat in;
    if (stat(input.path.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      return what + ": it is " + input.role + " of this run";
    }
  }
  if (!S_ISREG(out.st_mode)) return what + ": it is " + FileTypeName(out.st_mode);
  // An empty file has no content to lose, so it passes unread.
  if (out.st_size == 0) return "";
  std::string head;
  if (!ReadHead(path, &head)) {
    return what + ": it cannot be read to see what it is (" + std::strerror(errno) + ")";
  }
  if (!kind.matches(head, static_cast<uint64_t>(out.st_size))) {
    return what + ": it exists and is not a " + kind.name;
  }
  return "";
}

}  // namespace foliant::common
