/*
 * Reads the tools' inputs and writes their outputs, turning each refusal by the host's file layer
 * into a FileFault with a message and an exit code. Inputs are read whole by ReadInputFile or in
 * parts through an InputFile, which owns its descriptor. For outputs, FileBatch first checks the
 * target and its folders, then writes and closes a temporary file, and keeps it pending. Commit
 * renames the pending files, and must be called for any target to change.
 */
#include "tool_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform_interface/exit_codes.h"

namespace foliant::tools {
namespace fs = std::filesystem;
namespace {

// The result is always false, so a caller can record the fault and refuse in one expression, as in
// "why.empty() || Fail(...)".
bool Fail(FileFault& fault, int code, std::string message) {
  fault = FileFault{code, std::move(message)};
  return false;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadInputFile(const fs::path& file, uint64_t cap,
                                                  const std::string& what, FileFault& fault) {
  std::vector<uint8_t> bytes;
  const host_files::FileRead read = host_files::ReadRegularFile(
      file.string(), static_cast<size_t>(cap), &bytes, host_files::Larger::kLeaveUnread);
  if (read.ok()) return bytes;
  // Only a read without an error counts as too large; an error gives kNoInput even when the file
  // is also longer than the cap.
  const bool too_large = read.longer && read.error == 0;
  fault = {too_large ? exit_code::kDataErr : exit_code::kNoInput,
           host_files::InputMessage(file.string(), read, "file", what)};
  return std::nullopt;
}

std::optional<InputFile> InputFile::Open(const fs::path& file, uint64_t cap,
                                         const std::string& what, FileFault& fault) {
  const std::string name = file.string();
  const host_files::OpenedFile opened = host_files::OpenRegularFile(name);
  if (opened.fd < 0) {
    fault = {exit_code::kNoInput, host_files::InputMessage(name, opened, "file")};
    return std::nullopt;
  }
  if (opened.size > cap) {
    // No InputFile owns the descriptor yet, so it has to be closed by hand on this path.
    close(opened.fd);
    // Filled in by hand so that the message is worded like the one ReadInputFile gives for a file
    // over the cap.
    host_files::FileRead read;
    read.opened = true;
    read.longer = true;
    read.size = opened.size;
    read.limit = static_cast<size_t>(cap);
    fault = {exit_code::kDataErr, host_files::InputMessage(name, read, "file", what)};
    return std::nullopt;
  }
  InputFile input;
  input.fd_ = opened.fd;
  input.size_ = opened.size;
  return input;
}

// The source gives up the descriptor, or both destructors would close it. Open relies on this when
// it returns its local object inside the optional.
InputFile::InputFile(InputFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
  other.fd_ = -1;
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

// One pread may bring less than asked: if 60 of 100 bytes arrive, the next call asks for 40 at
// offset + 60. An interrupted call is repeated, while the end of the file or another error gives
// false, with `out` perhaps partly filled. A count of 0 gives true without reading.
bool InputFile::ReadAt(uint64_t offset, uint8_t* out, size_t count) const {
  size_t got = 0;
  while (got < count) {
    const ssize_t n = pread(fd_, out + got, count - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

bool IsRegularInput(const fs::path& path, FileFault& fault) {
  const std::string name = path.string();
  host_files::FileRead read;  // what stat tells, worded as a read's
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return true;
    read.refused = true;
    read.mode = st.st_mode;
  } else {
    read.error = errno;
    // stat follows links, so a dangling one fails just as a missing path does; the recorded mode
    // keeps the two apart.
    if (host_files::IsDanglingLink(name)) read.mode = S_IFLNK;
  }
  if (read.missing()) return false;  // simply not there
  return Fail(fault, exit_code::kNoInput, host_files::InputMessage(name, read));
}

bool MadeFolders::Make(const fs::path& folder, FileFault& fault) {
  std::string why;
  return Make(folder, &why) || Fail(fault, exit_code::kCantCreate, why);
}

bool MayWriteOutput(const fs::path& path, const host_files::OutputKind& kind,
                    const std::vector<host_files::RunInput>& inputs, FileFault& fault) {
  // Asked first, because an empty name is a mistake in the command and gets kUsage, not
  // kCantCreate.
  if (path.empty())
    return Fail(fault, exit_code::kUsage,
                std::string("an empty name for the ") + kind.name + "; give a file name");
  const std::string why = host_files::RefuseOutput(path.string(), kind, inputs);
  return why.empty() || Fail(fault, exit_code::kCantCreate, why);
}

bool NoLinkedFolderOnTheWay(const fs::path& top, const fs::path& target, FileFault& fault) {
  const std::string why = host_files::LinkedFolderOnTheWay(top, target);
  return why.empty() || Fail(fault, exit_code::kCantCreate, why);
}

bool FileBatch::Add(const fs::path& target, const std::string& text, const Options& options,
                    FileFault& fault) {
  return Add(target,
             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             options, fault);
}

// The checks on links and file type come before Make, so a target refused by them leaves no new
// folder behind.
bool FileBatch::Add(const fs::path& target, std::span<const uint8_t> bytes, const Options& options,
                    FileFault& fault) {
  const std::string name = target.string();
  if (!within_.empty() && !NoLinkedFolderOnTheWay(within_, target, fault)) return false;
  struct stat st {};
  // lstat looks at the link itself, where stat would report what it points to. When it fails, as
  // for a new file, the steps below go on.
  if (::lstat(name.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode) && options.refuse_links)
      return Fail(fault, exit_code::kCantCreate,
                  name + ": is a symbolic link; not writing through it (remove it first)");
    if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode))
      return Fail(fault, exit_code::kCantCreate, host_files::RefuseNotRegular(name, st.st_mode));
  }
  // A bare name such as "a.txt" has no parent path, so the current folder stands in.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!folders_.Make(folder, fault)) return false;
  host_files::OutputFile file;
  std::string why;
  if (!file.Open(name, {.mode = options.mode, .less_umask = false, .sync = true}, &why))
    return Fail(fault, exit_code::kCantCreate, why);
  file.Write(bytes.data(), bytes.size());
  if (!file.Close(&why)) return Fail(fault, exit_code::kCantCreate, why);
  // Only a file whose Close succeeded gets here, so Commit never renames one that failed to close.
  pending_.push_back(std::move(file));
  return true;
}

bool FileBatch::Commit(FileFault& fault) {
  while (!pending_.empty()) {
    std::string why;
    // Files before the failing one are already in place and off the list; it and those after it
    // stay pending.
    if (!pending_.front().Commit(&why)) return Fail(fault, exit_code::kCantCreate, why);
    pending_.erase(pending_.begin());
  }
  folders_.Keep();  // they hold the files now
  return true;
}

}  // namespace foliant::tools
