#include "frontend/app/resume_state.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "issue_hash.h"
#include "platform/regular_file.h"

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

std::string ResumeFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return (fs::path(state) / "foliant").string();
  const char* home = std::getenv("HOME");
  if (home && *home) return (fs::path(home) / ".local" / "state" / "foliant").string();
  return "";
}

std::string FileSha256(const std::string& path) { return issue_tool::FileSha256Hex(path); }
std::string Sha256(std::span<const uint8_t> bytes) { return issue_tool::Sha256Hex(bytes); }

std::optional<OpenTarget> LoadResumePlace(const std::string& folder, const std::string& key,
                                          std::string* why) {
  why->clear();
  if (folder.empty() || key.empty()) return std::nullopt;
  const std::string path = PlacePath(folder, key);
  // Read as a regular file only, and only its first bytes: a FIFO would
  // block the start, and a device or a huge file would be read without end.
  const platform::FileStart file = platform::ReadRegularFile(path, kMaxPlaceBytes);
  if (file.refused && file.error != EISDIR) {
    *why = path + ": not a regular file";
    return std::nullopt;
  }
  if (file.error == ENOENT || file.error == ENOTDIR) return std::nullopt;  // none kept
  if (file.error != 0) {
    *why = path + ": " + std::strerror(file.error);
    return std::nullopt;
  }
  if (file.bytes.size() > kMaxPlaceBytes) {
    *why = path + ": larger than " + std::to_string(kMaxPlaceBytes) + " bytes, not a kept place";
    return std::nullopt;
  }
  const std::string line = file.bytes.substr(0, file.bytes.find('\n'));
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
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    *why = folder + ": " + ec.message();
    return false;
  }
  const std::string path = PlacePath(folder, key);
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = std::to_string(place.section) + "/" + std::to_string(place.entry) + "/" +
                           std::to_string(place.page) + "\n";
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  const int write_errno = errno;
  const bool closed = close(fd) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    *why = path + ": " + std::strerror(written && closed ? errno : write_errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace foliant::frontend::app
