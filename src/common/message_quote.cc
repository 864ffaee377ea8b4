/*
 * Makes text of any content fit to print in a message, either escaped and cut short or quoted as a
 * shell word.
 */
#include "common/message_quote.h"

#include <cstdio>

namespace foliant::common {

std::string QuoteForMessage(std::string_view text) {
  std::string out;
  size_t shown = 0;
  for (const char ch : text) {
    // Tested before appending, so exactly 80 characters get no "..."; an escaped byte counts as
    // one.
    if (shown == kMaxQuotedChars) {
      out += "...";
      break;
    }
    // Where char is signed, 0xC5 would otherwise print as FFFFFFC5 and be cut.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out += ch;
    }
    ++shown;
  }
  return out;
}

std::string ShellWord(std::string_view text) {
  // Empty text is quoted too, as ''.
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789-_./:,+=@%") == std::string_view::npos;
  if (plain) return std::string(text);
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace foliant::common
