/*
 * Writes an output beside its final name and gives it that name at the end. Open makes the
 * temporary file, Write and the stream fill it, and Commit or Abandon ends it; the destructor
 * abandons what was not committed. errno_ keeps the first failure, after which Write does nothing
 * and Commit removes the temporary file. temp_path_ is emptied once there is no temporary file
 * left to remove.
 */
#include "frontend/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace foliant::frontend {
namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
  Abandon();
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The same directory keeps the later rename within one file system; out/a.wav becomes
  // out/.a.wav.XXXXXX, whose X's mkstemp fills in.
  std::string name = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    if (error) *error = "cannot write " + path + ": " + Reason(errno);
    return false;
  }
  // mkstemp makes the file for its owner only; an output gets the usual
  // permissions.
  const mode_t mask = umask(0);
  // umask can be read only by setting it, so the old value goes straight back; a mask of 022 gives
  // the file 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    // Saved first, as close and unlink may change errno.
    const int e = errno;
    close(fd);
    unlink(name.c_str());
    if (error) *error = "cannot write " + path + ": " + Reason(e);
    return false;
  }
  path_ = path;
  temp_path_ = name;
  errno_ = 0;
  return true;
}

void OutputFile::Write(const void* bytes, size_t count) {
  if (!file_ || errno_ != 0 || count == 0) return;
  if (std::fwrite(bytes, 1, count, file_) != count) errno_ = errno ? errno : EIO;
}

void OutputFile::CheckStream() {
  if (file_ && errno_ == 0 && std::ferror(file_)) errno_ = errno ? errno : EIO;
}

bool OutputFile::Commit(std::string* error, bool replace) {
  if (!file_) {
    if (error) *error = "cannot write " + path_ + ": it was not opened";
    return false;
  }
  CheckStream();
  if (errno_ == 0 && std::fflush(file_) != 0) errno_ = errno;
  // EINVAL means that the file does not support syncing, which is no failure of the write.
  if (errno_ == 0 && fsync(fileno(file_)) != 0 && errno != EINVAL) errno_ = errno;
  if (std::fclose(file_) != 0 && errno_ == 0) errno_ = errno;
  file_ = nullptr;
  if (errno_ == 0) {
    if (replace) {
      if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) errno_ = errno;
    } else if (renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) !=
               0) {
      // Where the file system cannot rename without replacing, a link does
      // the same.
      if (errno != EINVAL && errno != ENOSYS) {
        errno_ = errno;
      } else if (link(temp_path_.c_str(), path_.c_str()) != 0) {
        errno_ = errno;
      } else {
        // The link gave the same file its final name, so the temporary name can go.
        unlink(temp_path_.c_str());
      }
    }
  }
  if (errno_ != 0) {
    if (error) *error = "cannot write " + path_ + ": " + Reason(errno_);
    unlink(temp_path_.c_str());
    temp_path_.clear();
    return false;
  }
  temp_path_.clear();
  return true;
}

void OutputFile::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_path_.empty()) {
    unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

}  // namespace foliant::frontend
