#include "tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/exit_codes.h"

namespace foliant::tools {
namespace fs = std::filesystem;
namespace {

bool Fail(FileFault& fault, int code, std::string message) {
  fault = FileFault{code, std::move(message)};
  return false;
}

std::string NotRegular(const std::string& name, mode_t mode) {
  return name + ": is " + DescribeFileType(mode) + ", not a regular file";
}

// The fault for a path that stat() could not look at.
FileFault StatFault(const std::string& name, int err) {
  struct stat link {};
  if (err == ENOENT && lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    return {exit_code::kNoInput, NotRegular(name, link.st_mode)};
  if (err == ENOENT) return {exit_code::kNoInput, name + ": no such file"};
  return {exit_code::kNoInput, name + ": cannot open the file: " + std::strerror(err)};
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

}  // namespace

std::string DescribeFileType(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a dangling link";
  if (S_ISREG(mode)) return "a regular file";
  return "not a file";
}

std::string Thousands(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::optional<std::vector<uint8_t>> ReadInputFile(const fs::path& file, uint64_t cap,
                                                  const std::string& what, FileFault& fault) {
  const std::string name = file.string();
  auto too_large = [&](uint64_t size, bool at_least) {
    fault = {exit_code::kDataErr, name + ": is " + (at_least ? "more than " : "") +
                                      Thousands(size) + " bytes, too large for " + what +
                                      " (at most " + Thousands(cap) + ")"};
    return std::nullopt;
  };
  // Looked at before it is opened, so that a device is never opened at all.
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) {
    fault = StatFault(name, errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    fault = {exit_code::kNoInput, NotRegular(name, st.st_mode)};
    return std::nullopt;
  }
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    fault = StatFault(name, errno);
    return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  // Looked at again: the path may have been replaced in between.
  if (fstat(fd, &st) != 0) {
    fault = {exit_code::kNoInput, name + ": cannot read the file: " + std::strerror(errno)};
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    fault = {exit_code::kNoInput, NotRegular(name, st.st_mode)};
    return std::nullopt;
  }
  if (uint64_t(st.st_size) > cap) return too_large(uint64_t(st.st_size), false);
  // Read to the end, not to the size fstat gave: the file may be growing.
  std::vector<uint8_t> bytes(size_t(st.st_size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got > cap) return too_large(cap, true);
      bytes.resize(std::min<uint64_t>(cap + 1, uint64_t(bytes.size()) * 2));
    }
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      fault = {exit_code::kNoInput, name + ": cannot read the file: " + std::strerror(errno)};
      return std::nullopt;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  if (got > cap) return too_large(cap, true);
  bytes.resize(got);
  return bytes;
}

bool IsRegularInput(const fs::path& path, FileFault& fault) {
  const std::string name = path.string();
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) {
    const int err = errno;
    struct stat link {};
    if (err == ENOENT && lstat(name.c_str(), &link) != 0) return false;  // simply not there
    fault = StatFault(name, err);
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  fault = {exit_code::kNoInput, NotRegular(name, st.st_mode)};
  return false;
}

MadeFolders::~MadeFolders() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) rmdir(it->c_str());
}

bool MadeFolders::Make(const fs::path& folder, FileFault& fault) {
  const std::string whole = folder.string();
  struct stat st {};
  if (whole.empty() || (stat(whole.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return true;
  fs::path at;
  bool making = false;  // below the first folder that was missing
  for (const fs::path& part : folder) {
    at /= part;
    if (part == "/" || part == "." || part == ".." || part.empty()) continue;
    const std::string name = at.string();
    if (!making && lstat(name.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode) && stat(name.c_str(), &st) != 0)
        return Fail(fault, exit_code::kCantCreate,
                    name + ": is a symbolic link to nothing; not making " + whole +
                        " through it (remove it first)");
      if (!S_ISDIR(st.st_mode))
        return Fail(
            fault, exit_code::kCantCreate,
            name + ": is " + DescribeFileType(st.st_mode) + ", not a folder; cannot make " + whole);
      continue;
    }
    making = true;
    if (mkdir(name.c_str(), 0755) != 0 && errno != EEXIST)
      return Fail(fault, exit_code::kCantCreate,
                  name + ": cannot make the folder: " + std::strerror(errno));
    // Whatever is there now must be a folder itself, not a link to one.
    if (lstat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return Fail(fault, exit_code::kCantCreate,
                  name + ": is " + (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a folder") +
                      "; not making " + whole + " through it");
    made_.push_back(at);
  }
  return true;
}

bool MayWriteOutput(const fs::path& path, const common::OutputKind& kind,
                    const std::vector<common::RunInput>& inputs, FileFault& fault) {
  if (path.empty())
    return Fail(fault, exit_code::kUsage,
                std::string("an empty name for the ") + kind.name + "; give a file name");
  // A folder, a pipe or a device is named as FileBatch names it.
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode))
    return Fail(fault, exit_code::kCantCreate,
                path.string() + ": is " + DescribeFileType(st.st_mode) + "; not replacing it");
  const std::string why = common::RefuseOutput(path.string(), kind, inputs);
  if (why.empty()) return true;
  return Fail(fault, exit_code::kCantCreate, why);
}

bool NoLinkedFolderOnTheWay(const fs::path& top, const fs::path& target, FileFault& fault) {
  const fs::path rel = target.lexically_normal().lexically_relative(top.lexically_normal());
  if (rel.empty() || *rel.begin() == "..") return true;  // not inside `top`: nothing to check
  fs::path at = top;
  for (auto part = rel.begin(); part != rel.end(); ++part) {
    if (std::next(part) == rel.end()) break;  // the target itself
    at /= *part;
    struct stat st {};
    if (lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return Fail(fault, exit_code::kCantCreate,
                  at.string() +
                      ": is a symbolic link; no output is written through a linked folder "
                      "(remove it first)");
  }
  return true;
}

FileBatch::~FileBatch() {
  for (const Pending& p : pending_) unlink(p.temp.c_str());
}

bool FileBatch::Add(const fs::path& target, const std::string& text, const Options& options,
                    FileFault& fault) {
  return Add(target,
             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             options, fault);
}

bool FileBatch::Add(const fs::path& target, std::span<const uint8_t> bytes, const Options& options,
                    FileFault& fault) {
  const std::string name = target.string();
  if (!within_.empty() && !NoLinkedFolderOnTheWay(within_, target, fault)) return false;
  struct stat st {};
  if (lstat(name.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode) && options.refuse_links)
      return Fail(fault, exit_code::kCantCreate,
                  name + ": is a symbolic link; not writing through it (remove it first)");
    if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode))
      return Fail(fault, exit_code::kCantCreate,
                  name + ": is " + DescribeFileType(st.st_mode) + "; not replacing it");
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!folders_.Make(folder, fault)) return false;
  std::string temp = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0)
    return Fail(
        fault, exit_code::kCantCreate,
        name + ": cannot create a file in " + folder.string() + ": " + std::strerror(errno));
  int why = 0;
  if (!WriteAll(fd, bytes) || fchmod(fd, options.mode) != 0 || fsync(fd) != 0) why = errno;
  if (close(fd) != 0 && why == 0) why = errno;
  if (why != 0) {
    unlink(temp.c_str());
    return Fail(fault, exit_code::kCantCreate,
                name + ": cannot write the file: " + std::strerror(why));
  }
  pending_.push_back({std::move(temp), target});
  return true;
}

bool FileBatch::Commit(FileFault& fault) {
  while (!pending_.empty()) {
    const Pending& p = pending_.front();
    if (rename(p.temp.c_str(), p.target.c_str()) != 0)
      return Fail(fault, exit_code::kCantCreate,
                  p.target.string() + ": cannot write the file: " + std::strerror(errno));
    pending_.erase(pending_.begin());
  }
  folders_.Keep();  // they hold the files now
  return true;
}

}  // namespace foliant::tools
