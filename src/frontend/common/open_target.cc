/*
 * Turns a text such as 2/3/4 into the key presses that lead there. OpeningKeysTo runs the steps in
 * order: ParseOpenTarget checks the form, CheckOpenTarget compares the numbers with the issue's
 * lists, and OpeningKeys builds the walk. The two checks put the reason for a failure in why,
 * which OpenTargetRefusal wraps into one message. An entry of 0 was not given, and both the check
 * and the walk stop there.
 */
#include "frontend/common/open_target.h"

#include <charconv>
#include <string_view>

#include "common/message_quote.h"
#include "issue_text.h"

namespace foliant::frontend {

namespace {

std::optional<int> ParseNumber(std::string_view text) {
  int value = 0;
  // Four characters at most keep the value within 9999, so it cannot overflow an int.
  if (text.empty() || text.size() > 4) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters, as in 3x, and the lower bound refuses 0 and
  // negative numbers, which from_chars accepts.
  if (ec != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::optional<OpenTarget> ParseOpenTarget(const std::string& text, std::string* why) {
  std::vector<std::string_view> parts;
  std::string_view rest = text;
  while (true) {
    const size_t slash = rest.find('/');
    // A trailing slash leaves an empty last part, so 2/ is refused by ParseNumber and not read as
    // 2.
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

std::string OpenTargetRefusal(const std::string& text, const std::string& why) {
  return "--open " + common::QuoteForMessage(text) + ": " + why;
}

bool CheckOpenTarget(const OpenTarget& target, std::span<const uint8_t> issue, std::string* why) {
  std::string error;
  const std::optional<issue_tool::IssueText> text = issue_tool::ReadIssueText(issue, error);
  if (!text) {
    *why = "the issue's lists cannot be read: " + error;
    return false;
  }
  // The section must be at least 1 here, which ParseOpenTarget ensures; a default OpenTarget has
  // 0.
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
  // The walk counts from the first item, so 2/3/4 gives one Down, Enter, two Downs, Enter and
  // three Rights.
  keys.insert(keys.end(), target.section - 1, down);
  keys.push_back(enter);
  if (target.entry == 0) return keys;
  keys.insert(keys.end(), target.entry - 1, down);
  keys.push_back(enter);
  // Without the test, a page of 0 would ask for -1 copies, a huge count once unsigned.
  if (target.page > 1) keys.insert(keys.end(), target.page - 1, right);
  return keys;
}

std::optional<std::vector<const PcKey*>> OpeningKeysTo(const std::string& text,
                                                       std::span<const uint8_t> issue,
                                                       std::string* refusal) {
  if (text.empty()) return std::vector<const PcKey*>{};
  std::string why;
  const std::optional<OpenTarget> target = ParseOpenTarget(text, &why);
  if (target && CheckOpenTarget(*target, issue, &why)) return OpeningKeys(*target);
  *refusal = OpenTargetRefusal(text, why);
  return std::nullopt;
}

}  // namespace foliant::frontend
