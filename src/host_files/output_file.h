// Writing an output beside its target: the file is written in full under a
// temporary name in the target's folder (".NAME.XXXXXX") and renamed over
// the target only when complete, so a full disk or an error leaves the old
// file (or none) and never half of one. Whatever had the name, a link too,
// is replaced by the rename and never written through.
#pragma once
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace foliant::host_files {

// How an output is written: the permissions it gets and whether it is
// synced to the disk before it takes its name.
struct WritePolicy {
  mode_t mode;      // its permissions
  bool less_umask;  // less the process's umask, as a file open() creates
  bool sync;        // fsync before the rename
};

// An output a user named (a shot, a WAV, a trace): the permissions a new
// file gets (read and write for all, less the umask), synced.
inline constexpr WritePolicy kUsualOutput{0666, true, true};

// Whether the rename may replace a file that has the name.
enum class Replace { kYes, kNo };

// "cannot write PATH: REASON": the one line for an output that failed.
std::string CannotWrite(const std::string& path, int error);

// A file written under a temporary name and renamed at Commit. Until then
// the name holds what it held before; a failed or abandoned file is removed.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file beside `path`. False and *error (CannotWrite)
  // when it cannot be made.
  bool Open(const std::string& path, const WritePolicy& policy, std::string* error);
  bool is_open() const { return file_ != nullptr; }
  std::FILE* stream() { return file_; }
  const std::string& path() const { return path_; }

  // Writes bytes; a failure is kept and reported by Close or Commit.
  void Write(const void* bytes, size_t count);
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  // Notes a failure of a write made on stream() directly.
  void CheckStream();
  // Notes a failure seen elsewhere (errno of a failed seek).
  void Fail(int error) {
    if (errno_ == 0) errno_ = error ? error : EIO;
  }
  bool failed() const { return errno_ != 0; }

  // Flushes, syncs (by the policy) and closes the temporary file, which
  // waits for Commit. False and *error with the first failure; the file is
  // then removed.
  bool Close(std::string* error);
  // Closes (when not yet closed) and renames the file into place. With
  // Replace::kNo a file that has the name is left alone and the commit
  // fails. False and *error with the first failure; the temporary file is
  // then removed.
  bool Commit(std::string* error, Replace replace = Replace::kYes);
  // Removes the temporary file.
  void Abandon();

 private:
  bool Failed(std::string* error);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string temp_path_;
  WritePolicy policy_{0644, false, true};
  int errno_ = 0;
};

// The whole of `bytes` written to `path` through an OutputFile.
bool WriteFileBeside(const std::string& path, std::span<const uint8_t> bytes,
                     const WritePolicy& policy, std::string* error);
bool WriteFileBeside(const std::string& path, std::string_view text, const WritePolicy& policy,
                     std::string* error);

}  // namespace foliant::host_files
