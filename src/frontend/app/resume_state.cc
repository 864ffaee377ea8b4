#include "frontend/app/resume_state.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "issue_hash.h"

namespace fs = std::filesystem;

namespace foliant::frontend::app {
namespace {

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

std::optional<OpenTarget> LoadResumePlace(const std::string& folder, const std::string& key) {
  if (folder.empty() || key.empty()) return std::nullopt;
  std::ifstream in(PlacePath(folder, key));
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  std::string why;
  std::optional<OpenTarget> place = ParseOpenTarget(line, &why);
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
