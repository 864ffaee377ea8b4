#include "frontend/app/reader_advice.h"

#include <strings.h>

#include <charconv>
#include <filesystem>

#include "issue_text.h"
#include "platform/sound_kit.h"

namespace foliant::frontend::app {

namespace {

namespace fs = std::filesystem;

// A regular file named MIDAS.CFG in any case, as the kit would find it.
bool HasMidasCfg(const std::string& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (strcasecmp(it->path().filename().c_str(), "MIDAS.CFG") == 0 &&
        fs::is_regular_file(it->path(), ec)) {
      return true;
    }
  }
  return false;
}

std::optional<int> ParseNumber(std::string_view text) {
  int value = 0;
  if (text.empty() || text.size() > 4) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Leaf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::string ChooseKitFolder(const std::string& issue_dir, const std::string& shell_dir) {
  if (!HasMidasCfg(issue_dir) && HasMidasCfg(shell_dir)) return shell_dir;
  return issue_dir;
}

std::optional<OpenTarget> ParseOpenTarget(const std::string& text, std::string* why) {
  std::vector<std::string_view> parts;
  std::string_view rest = text;
  while (true) {
    const size_t slash = rest.find('/');
    parts.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  OpenTarget target;
  int* fields[] = {&target.section, &target.entry, &target.page};
  if (parts.size() > 3) {
    *why = "give a section, an entry and a page at most, as S[/E[/P]]";
    return std::nullopt;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::optional<int> n = ParseNumber(parts[i]);
    if (!n) {
      *why = "S, E and P are numbers from 1, as S[/E[/P]]";
      return std::nullopt;
    }
    *fields[i] = *n;
  }
  if (target.section > issue_tool::kSectionCount) {
    *why = "the issue has sections 1 to 4";
    return std::nullopt;
  }
  return target;
}

bool CheckOpenTarget(const OpenTarget& target, std::span<const uint8_t> issue, std::string* why) {
  std::string error;
  const std::optional<issue_tool::IssueText> text = issue_tool::ReadIssueText(issue, error);
  if (!text) {
    *why = "the issue's lists cannot be read: " + error;
    return false;
  }
  const auto& entries = text->sections[target.section - 1];
  if (target.entry == 0) return true;
  if (static_cast<size_t>(target.entry) > entries.size()) {
    *why = "section " + std::to_string(target.section) + " has " +
           Plural(entries.size(), "entry", "entries");
    return false;
  }
  const auto& pages = entries[target.entry - 1].pages;
  if (static_cast<size_t>(target.page) > pages.size()) {
    *why = "entry " + std::to_string(target.entry) + " of section " +
           std::to_string(target.section) + " has " + Plural(pages.size(), "page", "pages");
    return false;
  }
  return true;
}

std::vector<const PcKey*> OpeningKeys(const OpenTarget& target) {
  const PcKey* down = FindPcKey("down");
  const PcKey* enter = FindPcKey("enter");
  const PcKey* right = FindPcKey("right");
  std::vector<const PcKey*> keys;
  if (target.section == 0) return keys;
  keys.insert(keys.end(), target.section - 1, down);
  keys.push_back(enter);
  if (target.entry == 0) return keys;
  keys.insert(keys.end(), target.entry - 1, down);
  keys.push_back(enter);
  if (target.page > 1) keys.insert(keys.end(), target.page - 1, right);
  return keys;
}

std::string ShellWord(const std::string& path) {
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._-+,:@%=") == std::string::npos;
  if (plain) return path;
  std::string word = "'";
  for (char c : path) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

std::string ReaderAdvice(const RunEnd& end, const platform::KitLastError& kit_error,
                         const AdviceContext& context) {
  const std::string cfg = ShellWord((fs::path(context.kit_folder) / "MIDAS.CFG").string());
  if (end.code == exit_code::kOk || end.code == exit_code::kRefusedOrFaults) {
    for (const std::string& line : end.console_lines) {
      if (line == "Configuration file not found - run MSETUP.EXE") {
        return "no MIDAS.CFG in " + context.kit_folder + "; run: msetup --file " + cfg;
      }
    }
    return "";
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
