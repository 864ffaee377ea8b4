/*
 * Turns the program's file name into either a file in memory or a host path. FindDosFile picks the
 * order of the two places; ResolveOnHost finds the host spelling, and its result may still name
 * nothing. A DosFile points into the MemoryFolder's own list, so it is valid only while that list
 * stays unchanged.
 */
#include "platform/dos_folder.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace foliant::platform {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z, whatever the locale; other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The host's file of that path, its last part matched in any case when the
// path as written is not there.
std::string ResolveOnHost(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return path;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (leaf.empty()) return path;
  // For "/m1.dat" the slash is at 0 and the folder part is empty, so the root is listed; the join
  // below then gives "/" plus the entry's name.
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return path;
  std::string found = path;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, leaf.c_str()) == 0) {
      found = (slash == std::string::npos ? std::string() : folder + "/") + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

const MemoryFile* MemoryFolder::Find(std::string_view name) const {
  for (const MemoryFile& file : files)
    if (SameName(file.name, name)) return &file;
  return nullptr;
}

DosFile FindDosFile(const std::string& directory, const MemoryFolder* memory,
                    const std::string& name) {
  const bool absolute = !name.empty() && name[0] == '/';
  std::string path = name;
  if (!absolute && !directory.empty())
    path = directory + (directory.back() == '/' ? "" : "/") + name;
  // With the host first, its file wins only if it exists; otherwise the search goes on to memory.
  if (memory != nullptr && !memory->before_host) {
    struct stat st;
    const std::string host = ResolveOnHost(path);
    if (::stat(host.c_str(), &st) == 0) return DosFile{nullptr, host};
  }
  if (memory != nullptr && !name.empty()) {
    std::string_view leaf = name;
    bool in_memory = name.find('/') == std::string::npos;
    if (absolute) {
      const size_t slash = name.rfind('/');
      // With a memory path of "/home/a/x.zip/DISK", the name "/home/a/x.zip/DISK/m1.dat" splits
      // into that folder and the leaf "m1.dat". The folder must match exactly, case included; only
      // the leaf is matched in any case.
      in_memory = std::string_view(name).substr(0, slash) == memory->path;
      leaf = std::string_view(name).substr(slash + 1);
    }
    if (in_memory) {
      if (const MemoryFile* file = memory->Find(leaf))
        return DosFile{file, memory->path + "/" + file->name};
    }
  }
  return DosFile{nullptr, ResolveOnHost(path)};
}

}  // namespace foliant::platform
