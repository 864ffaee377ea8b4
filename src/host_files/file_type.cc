/*
 * Puts a file's mode into words for messages and tells links that lead nowhere from other names.
 */
#include "host_files/file_type.h"

#include <sys/stat.h>

namespace foliant::host_files {

const char* DescribeFileType(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a dangling link";
  if (S_ISREG(mode)) return "a regular file";
  return "not a file";
}

// lstat looks at the link itself and stat follows it; the type is tested in between, before stat
// can overwrite st.
bool IsDanglingLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0;
}

std::string NotRegularFile(const std::string& path, mode_t mode) {
  return path + ": is " + DescribeFileType(mode) + ", not a regular file";
}

}  // namespace foliant::host_files
