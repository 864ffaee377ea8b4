/*
 * Makes, checks and swaps the folders that outputs go to. MadeFolders records the folders it
 * makes, and its destructor takes them away unless Keep has emptied the list. PutFolderInPlace
 * swaps a finished folder in by renames and uses MakeFolderBeside for a spot to hold the one it
 * replaces.
 */
#include "host_files/folders.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "host_files/file_type.h"

namespace foliant::host_files {
namespace fs = std::filesystem;

MadeFolders::~MadeFolders() {
  // Innermost first, as rmdir takes only an empty folder; one that holds something by now stays.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
}

bool MadeFolders::Make(const fs::path& folder, std::string* why) {
  const std::string whole = folder.string();
  struct stat st {};
  if (whole.empty() || (::stat(whole.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return true;
  fs::path at;
  bool making = false;  // below the first folder that was missing
  for (const fs::path& part : folder) {
    at /= part;
    if (part == "/" || part == "." || part == ".." || part.empty()) continue;
    const std::string name = at.string();
    if (!making && ::lstat(name.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode) && ::stat(name.c_str(), &st) != 0) {
        *why = name + ": is a symbolic link to nothing; not making " + whole +
               " through it (remove it first)";
        return false;
      }
      if (!S_ISDIR(st.st_mode)) {
        *why =
            name + ": is " + DescribeFileType(st.st_mode) + ", not a folder; cannot make " + whole;
        return false;
      }
      continue;
    }
    // From the first missing folder on, the lookup above is skipped: a name that turns up now is
    // judged by the stricter lstat below, which accepts no link, even to a folder.
    making = true;
    if (::mkdir(name.c_str(), 0755) != 0 && errno != EEXIST) {
      *why = name + ": cannot make the folder: " + std::strerror(errno);
      return false;
    }
    // Whatever is there now must be a folder itself, not a link to one.
    if (::lstat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *why = name + ": is " + (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a folder") +
             "; not making " + whole + " through it";
      return false;
    }
    made_.push_back(at);
  }
  return true;
}

std::string LinkedFolderOnTheWay(const fs::path& top, const fs::path& target) {
  const fs::path rel = target.lexically_normal().lexically_relative(top.lexically_normal());
  // For top out and target out/a/b.txt, rel is a/b.txt and only out/a is looked at. The comparison
  // is by text, without the disk.
  if (rel.empty() || *rel.begin() == "..") return "";  // not inside `top`: nothing to check
  fs::path at = top;
  for (auto part = rel.begin(); part != rel.end(); ++part) {
    if (std::next(part) == rel.end()) break;  // the target itself
    at /= *part;
    struct stat st {};
    if (::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return at.string() +
             ": is a symbolic link; no output is written through a linked folder "
             "(remove it first)";
  }
  return "";
}

std::string MakeFolderBeside(const fs::path& folder, const char* what, mode_t mode) {
  const fs::path parent = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
  std::string pattern =
      (parent / ("." + folder.filename().string() + "." + what + "-XXXXXX")).string();
  // mkdtemp writes the real name over the Xs in pattern and makes the folder for its owner only,
  // hence the chmod.
  if (::mkdtemp(pattern.data()) == nullptr) return "";
  ::chmod(pattern.c_str(), mode);
  return pattern;
}

FolderSwap PutFolderInPlace(const std::string& made, const fs::path& folder) {
  std::error_code ec;
  std::string old;
  if (fs::exists(folder, ec)) {
    old = MakeFolderBeside(folder, "old", 0700);
    // rename may replace an empty folder, so the new one from MakeFolderBeside holds the name
    // until the old folder takes it.
    if (old.empty() || std::rename(folder.c_str(), old.c_str()) != 0) {
      if (!old.empty()) fs::remove(old, ec);
      return FolderSwap::kNotMovedAside;
    }
  }
  if (std::rename(made.c_str(), folder.c_str()) != 0) {
    if (!old.empty()) std::rename(old.c_str(), folder.c_str());
    return FolderSwap::kNotPutInPlace;
  }
  if (!old.empty()) fs::remove_all(old, ec);
  return FolderSwap::kDone;
}

}  // namespace foliant::host_files
