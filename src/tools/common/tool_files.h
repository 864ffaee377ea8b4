// How the tools read and write files, over the host's files
// (host_files/): each fault comes with the exit code that goes with it. An
// input is opened without blocking and read only when it is a regular file
// no larger than its format allows, so a named pipe, a folder, a device or
// a huge file ends the tool at once with one line. Outputs are written
// through a temporary file in the same folder and renamed over the target
// when complete, so a failure leaves the old file (or none) and never a
// half-written one.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host_files/file_type.h"
#include "host_files/folders.h"
#include "host_files/input_file.h"
#include "host_files/output_file.h"
#include "host_files/output_rule.h"

namespace foliant::tools {

// Why a file could not be read or written: the whole message, naming the
// file ("x.issue: is a named pipe, not a regular file"), and the exit code
// that goes with it (platform_interface/exit_codes.h: kNoInput, kDataErr or
// kCantCreate).
struct FileFault {
  int exit_code = 0;
  std::string message;
};

using host_files::DescribeFileType;
using host_files::Thousands;

// Reads the whole of `file`, which must be a regular file of at most `cap`
// bytes; `what` names the format in the message for a larger one ("an issue
// file"): kNoInput for a file missing, unreadable or no regular file,
// kDataErr for one too large.
std::optional<std::vector<uint8_t>> ReadInputFile(const std::filesystem::path& file, uint64_t cap,
                                                  const std::string& what, FileFault& fault);

// An input file opened as ReadInputFile opens it (the same checks and
// faults), for reading only the parts wanted.
class InputFile {
 public:
  static std::optional<InputFile> Open(const std::filesystem::path& file, uint64_t cap,
                                       const std::string& what, FileFault& fault);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();
  uint64_t size() const { return size_; }  // as it was opened
  // Reads `count` bytes at `offset`; false when they are not all there.
  bool ReadAt(uint64_t offset, uint8_t* out, size_t count) const;

 private:
  InputFile() = default;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Whether `path` is there as a regular file, following links. A path that
// is missing gives false with no fault; one that is there as anything else
// (a folder, a pipe, a dangling link) gives false with a kNoInput fault.
bool IsRegularInput(const std::filesystem::path& path, FileFault& fault);

// The folders an output needs (host_files/folders.h), with a kCantCreate
// fault when they cannot be made.
class MadeFolders : public host_files::MadeFolders {
 public:
  using host_files::MadeFolders::Make;
  bool Make(const std::filesystem::path& folder, FileFault& fault);
};

// The rule of every output (host_files/output_rule.h), asked before any
// work: false with a kCantCreate fault naming the file when `path` must not
// be written as an output of `kind` (a file of another kind, an input of
// the run, a folder, a pipe, a device), and with a kUsage fault for an
// empty name.
bool MayWriteOutput(const std::filesystem::path& path, const host_files::OutputKind& kind,
                    const std::vector<host_files::RunInput>& inputs, FileFault& fault);

// An output is never written through a linked folder inside the folder it
// goes to: false with a kCantCreate fault when a folder on the way from
// `top` (itself not looked at) to `target` is a symbolic link.
bool NoLinkedFolderOnTheWay(const std::filesystem::path& top, const std::filesystem::path& target,
                            FileFault& fault);

// Writes a set of files into folders, each through a temporary file next to
// its target, and puts them in place together at Commit. Until then nothing
// is replaced; temporary files not committed are removed. A target's folder
// that is missing is made (MadeFolders), and removed again when nothing is
// committed.
class FileBatch {
 public:
  struct Options {
    mode_t mode = 0644;
    // Refuse a target that is a symbolic link (otherwise the rename replaces
    // the link itself; it never writes through it).
    bool refuse_links = false;
  };
  FileBatch() = default;
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;

  // Writes `bytes` to a temporary file for `target`, making its folder when
  // missing. Refuses (kCantCreate) a target that is a folder, a pipe, a
  // device or, with refuse_links, a link, and one reached through a linked
  // folder inside the folder of WriteInto.
  bool Add(const std::filesystem::path& target, std::span<const uint8_t> bytes,
           const Options& options, FileFault& fault);
  bool Add(const std::filesystem::path& target, const std::string& text, const Options& options,
           FileFault& fault);
  // Renames every temporary file over its target, in the order added.
  bool Commit(FileFault& fault);
  // The folder the batch writes into: a target reached through a linked
  // folder inside it is refused.
  void WriteInto(std::filesystem::path folder) { within_ = std::move(folder); }

 private:
  // Declared before the files, so the folders go after them.
  MadeFolders folders_;  // made for the targets
  std::vector<host_files::OutputFile> pending_;
  std::filesystem::path within_;
};

}  // namespace foliant::tools
