/*
 * Writes an output through a temporary file that takes the target's name at the end. The order is
 * Open, the writes, then Commit, which runs Close first; Abandon, also run by the destructor,
 * drops what was not committed. errno_ keeps the first failure, and temp_path_ is non-empty just
 * while a temporary file waits to be renamed or removed.
 */
#include "host_files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace foliant::host_files {
namespace {

mode_t ModeOf(const WritePolicy& policy) {
  if (!policy.less_umask) return policy.mode;
  // The mask can only be read by setting it, so it is put back at once. 0666 with a mask of 022
  // gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return policy.mode & ~mask;
}

// Renames `from` to `to` unless `to` is there.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two mean the call or its flag is not supported; another error, such as EEXIST, is the
  // answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // Where the file system cannot rename without replacing, a link does the
  // same.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

std::string CannotWrite(const std::string& path, int error) {
  return "cannot write " + path + ": " + std::strerror(error);
}

OutputFile::~OutputFile() { Abandon(); }

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    file_ = std::exchange(other.file_, nullptr);
    path_ = std::move(other.path_);
    // Emptied in other, or its destructor would unlink the file that now belongs here.
    temp_path_ = std::exchange(other.temp_path_, std::string());
    policy_ = other.policy_;
    errno_ = other.errno_;
  }
  return *this;
}

bool OutputFile::Open(const std::string& path, const WritePolicy& policy, std::string* error) {
  Abandon();
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string name = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  path_ = path;
  policy_ = policy;
  errno_ = 0;
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    if (error) *error = CannotWrite(path, errno);
    return false;
  }
  // mkstemp makes the file for its owner only; the output gets the mode
  // the policy gives.
  if (::fchmod(fd, ModeOf(policy)) != 0 || !(file_ = ::fdopen(fd, "wb"))) {
    // No stream owns the descriptor yet, so it is closed by hand, after errno is saved.
    const int e = errno;
    ::close(fd);
    ::unlink(name.c_str());
    if (error) *error = CannotWrite(path, e);
    return false;
  }
  temp_path_ = name;
  return true;
}

void OutputFile::Write(const void* bytes, size_t count) {
  if (!file_ || errno_ != 0 || count == 0) return;
  // A short write may leave errno at 0, which in errno_ means no failure, so EIO stands in.
  if (std::fwrite(bytes, 1, count, file_) != count) errno_ = errno ? errno : EIO;
}

void OutputFile::CheckStream() {
  if (file_ && errno_ == 0 && std::ferror(file_)) errno_ = errno ? errno : EIO;
}

bool OutputFile::Failed(std::string* error) {
  if (error) *error = CannotWrite(path_, errno_);
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  return false;
}

bool OutputFile::Close(std::string* error) {
  if (!file_) {
    // With the stream gone, a remaining temporary name means an earlier Close went well, so
    // calling it again, as Commit does, succeeds; no name means nothing was opened or the file is
    // already committed or removed.
    if (temp_path_.empty()) {
      if (error) *error = "cannot write " + path_ + ": it was not opened";
      return false;
    }
    return errno_ == 0 || Failed(error);
  }
  CheckStream();
  // fsync sees only what the stream has handed over, so the flush goes first.
  if (errno_ == 0 && std::fflush(file_) != 0) errno_ = errno;
  // A file system that cannot sync (EINVAL) has nothing to sync.
  if (errno_ == 0 && policy_.sync && ::fsync(fileno(file_)) != 0 && errno != EINVAL) errno_ = errno;
  if (std::fclose(file_) != 0 && errno_ == 0) errno_ = errno;
  file_ = nullptr;
  return errno_ == 0 || Failed(error);
}

bool OutputFile::Commit(std::string* error, Replace replace) {
  if (!Close(error)) return false;
  if (replace == Replace::kYes) {
    if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) errno_ = errno;
  } else if (const int e = RenameNoReplace(temp_path_, path_); e != 0) {
    errno_ = e;
  }
  if (errno_ != 0) return Failed(error);
  // The temporary name is gone from the folder now; clearing it keeps Abandon from unlinking it.
  temp_path_.clear();
  return true;
}

void OutputFile::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

bool WriteFileBeside(const std::string& path, std::span<const uint8_t> bytes,
                     const WritePolicy& policy, std::string* error) {
  OutputFile file;
  if (!file.Open(path, policy, error)) return false;
  // Write returns nothing; Commit reports its failure and removes the temporary file.
  file.Write(bytes.data(), bytes.size());
  return file.Commit(error);
}

bool WriteFileBeside(const std::string& path, std::string_view text, const WritePolicy& policy,
                     std::string* error) {
  return WriteFileBeside(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
      policy, error);
}

}  // namespace foliant::host_files
