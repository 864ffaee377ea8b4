/*
 * Picks the folder and setup file a run uses for its sound, and after the run turns its end into
 * at most one line of advice. The choice is made from what is on disk or in the archive. The
 * advice works from the exit code first, then the console lines or the kit's last error, and an
 * empty string means nothing to add. Paths placed in a suggested command are quoted for the shell,
 * while those in plain prose stay as they are.
 */
#include "frontend/app/reader_advice.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "platform/dos_folder.h"
#include "platform_interface/exit_codes.h"
#include "platform_interface/sound_kit.h"

namespace foliant::frontend::app {

namespace {

namespace fs = std::filesystem;

// A regular file named MIDAS.CFG in any case, as the kit would find it.
bool HasMidasCfg(const std::string& dir) {
  std::error_code ec;
  // A folder that is missing or cannot be listed sets ec, which ends the loop and counts as having
  // no setup.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (strcasecmp(it->path().filename().c_str(), platform::kMidasCfgName) == 0 &&
        fs::is_regular_file(it->path(), ec)) {
      return true;
    }
  }
  return false;
}

std::string Leaf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

KitFiles ChooseKitFiles(const std::string& dir_folder, const std::string& issue_dir,
                        const std::string& shell_dir, const platform::MemoryFolder* archive,
                        const std::string& user_setup) {
  KitFiles kit;
  kit.archive_first = dir_folder.empty();  // a folder the user names comes first
  if (!dir_folder.empty()) {
    kit.folder = dir_folder;
  } else if (!HasMidasCfg(issue_dir) && HasMidasCfg(shell_dir)) {
    // The folder serves the tunes as well as the setup, so this choice moves both to the current
    // folder.
    kit.folder = shell_dir;
  } else {
    // Also taken when neither folder has a setup, so the advice then names the issue's folder.
    kit.folder = issue_dir;
  }
  const bool archive_setup =
      archive != nullptr && archive->Find(platform::kMidasCfgName) != nullptr;
  std::error_code ec;
  // A setup in the archive rules out the per-user one even when the user named a folder.
  if (!archive_setup && !HasMidasCfg(kit.folder) && !user_setup.empty() &&
      fs::is_regular_file(user_setup, ec)) {
    kit.setup_file = user_setup;
  }
  return kit;
}

bool SetupMissing(const RunEnd& end) {
  if (end.code != exit_code::kOk && end.code != exit_code::kRefusedOrFaults) return false;
  // The whole line must match, so any change to the reader's wording turns this advice off.
  return std::find(end.console_lines.begin(), end.console_lines.end(),
                   "Configuration file not found - run MSETUP.EXE") != end.console_lines.end();
}

std::string ShellWord(const std::string& path) {
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._-+,:@%=") == std::string::npos;
  if (plain) return path;
  // Inside single quotes the shell expands nothing, so only the quote itself needs care. An empty
  // path becomes '' and still counts as one word.
  std::string word = "'";
  for (char c : path) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

std::string ReaderAdvice(const RunEnd& end, const platform::KitLastError& kit_error,
                         const AdviceContext& context) {
  // Already quoted here, so the messages below append it unchanged.
  const std::string cfg =
      ShellWord(context.setup_file.empty() ? (fs::path(context.kit_folder) / "MIDAS.CFG").string()
                                           : context.setup_file);
  if (end.code == exit_code::kOk || end.code == exit_code::kRefusedOrFaults) {
    if (!SetupMissing(end)) return "";
    return "no MIDAS.CFG in " + context.kit_folder + "; run: msetup --file " + cfg +
           ", or for every issue: msetup --user";
  }
  // Must come before the plain issue file's case, which has the same exit code and would otherwise
  // answer for archives too.
  if (end.code == exit_code::kDataFile && !context.archive.file.empty()) {
    return "the issue " + context.archive.member + " in " + context.archive.file +
           " is damaged or cut short; see: foliant-issue check " + ShellWord(context.archive.file) +
           " --member " + ShellWord(context.archive.member);
  }
  if (end.code == exit_code::kDataFile) {
    return "the issue file " + context.issue_path +
           " is damaged or cut short; see: foliant-issue check " + ShellWord(context.issue_path);
  }
  if (end.code != exit_code::kKitError || kit_error.code == platform::kKitOk) return "";
  const std::string& op = kit_error.operation;
  const int code = kit_error.code;
  if (op == "LoadConfig") {
    return ShellWord(kit_error.path) + " is no sound setup the kit can use; run: msetup --file " +
           cfg;
  }
  // Any other failure of Init falls through to the empty result at the end.
  if (op == "Init" && code == platform::kKitHardwareFailure) {
    return "the sound device that MIDAS.CFG names cannot be opened here; run: msetup --device "
           "detect --file " +
           cfg;
  }
  if (op == "LoadModule") {
    const std::string tune = Leaf(kit_error.name);
    switch (code) {
      case platform::kKitFileNotFound:
        return context.kit_folder == context.issue_dir
                   ? tune + " is missing beside the issue (in " + context.kit_folder + ")"
                   : tune + " is missing in " + context.kit_folder;
      case platform::kKitInvalidModule:
        return tune + " is not a ProTracker module (" + kit_error.path + ")";
      case platform::kKitOutOfMemory:
        return tune + " is too large to be a ProTracker module (" + kit_error.path + ")";
      case platform::kKitUnableToOpenFile:
      case platform::kKitUnableToReadFile:
      case 25:  // "Access denied"
        return tune + " cannot be read (" + kit_error.path + ")";
      default:
        return "";
    }
  }
  return "";
}

}  // namespace foliant::frontend::app
