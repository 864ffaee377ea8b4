// What a path is when it is not the regular file a program wanted, in the
// words every message of the reader, its front ends and its tools uses.
#pragma once
#include <sys/types.h>

#include <string>

namespace foliant::host_files {

// "a folder", "a named pipe", "a device", "a socket", "a dangling link"
// (for the mode lstat gives a link whose end is missing), "a regular file",
// and "not a file" for anything else.
const char* DescribeFileType(mode_t mode);

// Whether `path` is a symbolic link that leads nowhere.
bool IsDanglingLink(const std::string& path);

// "PATH: is a named pipe, not a regular file": the line for an input that
// is there but is no regular file.
std::string NotRegularFile(const std::string& path, mode_t mode);

}  // namespace foliant::host_files
