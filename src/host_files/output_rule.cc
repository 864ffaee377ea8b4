/*
 * Goes from cheap checks to dear ones: stat, then the run's inputs, then file type and size, and
 * last a read of the head for the kind's own test. The first check that objects supplies the
 * message; an empty string lets the write go ahead.
 */
#include "host_files/output_rule.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host_files/file_type.h"
#include "host_files/input_file.h"

namespace foliant::host_files {
namespace {

std::string Refusal(const std::string& path, const char* kind) {
  return std::string("refusing to write ") + (kind ? std::string("the ") + kind + " to " : "") +
         path;
}

}  // namespace

bool LooksLikeTrace(std::string_view head, uint64_t) { return head.substr(0, 9) == "{\"kind\":\""; }

bool LooksLikeWav(std::string_view head, uint64_t) {
  // The size test comes first because substr(8, 4) throws on a head shorter than 8 bytes. Bytes 4
  // to 7 hold the RIFF length and are not compared.
  return head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE";
}

bool LooksLikePng(std::string_view head, uint64_t) {
  return head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
}

std::string RefuseOutput(const std::string& path, const OutputKind& kind,
                         const std::vector<RunInput>& inputs) {
  struct stat out;
  if (stat(path.c_str(), &out) != 0) return "";  // nothing there (or a dangling link)
  const std::string what = Refusal(path, kind.name);
  for (const RunInput& input : inputs) {
    struct stat in;
    // Device and inode identify the file itself, so an input is recognised under another spelling,
    // such as ./x.issue for x.issue, or through a link.
    if (stat(input.path.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      return what + ": it is " + input.role + " of this run";
    }
  }
  if (!S_ISREG(out.st_mode)) return what + ": it is " + DescribeFileType(out.st_mode);
  if (out.st_size == 0) return "";
  std::string head;
  const FileRead read = ReadRegularFile(path, OutputKind::kHeadBytes - 1, &head);
  if (read.error != 0 && !read.refused) {
    return what + ": it cannot be read to see what it is (" + std::strerror(read.error) + ")";
  }
  // The path may lead to something else by now than at the stat above, so the type found by the
  // read counts too.
  if (read.refused) return what + ": it is " + DescribeFileType(read.mode);
  if (!kind.matches(head, static_cast<uint64_t>(out.st_size))) {
    return what + ": it exists and is not a " + kind.name;
  }
  return "";
}

std::string RefuseNotRegular(const std::string& path, mode_t mode) {
  return Refusal(path, nullptr) + ": it is " + DescribeFileType(mode);
}

}  // namespace foliant::host_files
