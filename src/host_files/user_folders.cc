/*
 * Builds the path from environment variables alone, without creating the folder or checking that
 * it exists. An empty HOME counts as unset.
 */
#include "host_files/user_folders.h"

#include <cstdlib>
#include <filesystem>

namespace foliant::host_files {

std::string UserFolderPath(UserFolder kind) {
  namespace fs = std::filesystem;
  const bool config = kind == UserFolder::kConfig;
  const char* base = std::getenv(config ? "XDG_CONFIG_HOME" : "XDG_STATE_HOME");
  if (base && base[0] == '/') return (fs::path(base) / "foliant").string();
  const char* home = std::getenv("HOME");
  if (!home || !*home) return "";
  // For state, a HOME of /home/a gives /home/a/.local/state/foliant.
  const fs::path below_home = config ? fs::path(".config") : fs::path(".local") / "state";
  return (fs::path(home) / below_home / "foliant").string();
}

}  // namespace foliant::host_files
