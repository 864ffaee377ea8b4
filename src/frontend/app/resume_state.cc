#include "frontend/app/resume_state.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "host_files/folders.h"
#include "host_files/input_file.h"
#include "host_files/output_file.h"
#include "host_files/user_folders.h"
#include "issue_hash.h"

namespace fs = std::filesystem;

namespace foliant::frontend::app {
namespace {

// A kept place is one short line ("12/3/45"); a longer file is none the
// reader wrote, and no more of it than this is read.
constexpr size_t kMaxPlaceBytes = 64;

std::string PlacePath(const std::string& folder, const std::string& key) {
  return (fs::path(folder) / (key + ".place")).string();
}

}  // namespace

std::string ResumeFolder() { return host_files::UserFolderPath(host_files::UserFolder::kState); }

std::string FileSha256(const std::string& path) { return issue_tool::FileSha256Hex(path); }
std::string Sha256(std::span<const uint8_t> bytes) { return issue_tool::Sha256Hex(bytes); }

std::optional<OpenTarget> LoadResumePlace(const std::string& folder, const std::string& key,
                                          std::string* why) {
  why->clear();
  if (folder.empty() || key.empty()) return std::nullopt;
  const std::string path = PlacePath(folder, key);
  // Read as a regular file only, and only its first bytes: a named pipe
  // would block the start, and a device or a huge file would be read
  // without end.
  std::string bytes;
  const host_files::FileRead read = host_files::ReadRegularFile(path, kMaxPlaceBytes, &bytes);
  // None kept: nothing there, or a link to nothing (saving replaces it).
  if (!read.refused && (read.error == ENOENT || read.error == ENOTDIR)) return std::nullopt;
  if (!read.ok()) {
    *why = host_files::InputMessage(path, read, "file", "a kept place");
    return std::nullopt;
  }
  const std::string line = bytes.substr(0, bytes.find('\n'));
  if (line.empty()) return std::nullopt;
  std::string parse_error;
  std::optional<OpenTarget> place = ParseOpenTarget(line, &parse_error);
  if (!place || place->entry == 0 || place->page == 0) return std::nullopt;
  return place;
}

bool SaveResumePlace(const std::string& folder, const std::string& key, const OpenTarget& place,
                     std::string* why) {
  if (folder.empty()) {
    *why = "neither XDG_STATE_HOME nor HOME is set";
    return false;
  }
  // The folder is made as every output's is, never through a link where a
  // folder is to be made.
  host_files::MadeFolders made;
  if (!made.Make(folder, why)) return false;
  made.Keep();
  const std::string text = std::to_string(place.section) + "/" + std::to_string(place.entry) + "/" +
                           std::to_string(place.page) + "\n";
  // The reader's own state: for its owner only, and not worth a sync.
  return host_files::WriteFileBeside(PlacePath(folder, key), text,
                                     {.mode = 0600, .less_umask = false, .sync = false}, why);
}

}  // namespace foliant::frontend::app
