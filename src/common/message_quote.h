// How a message shows a piece of what the user gave (a script line, an
// option's value, a file's first line): readable whatever its bytes, and
// short whatever its length.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace foliant::common {

// Messages quote at most this many characters.
inline constexpr size_t kMaxQuotedChars = 80;

// Control characters and bytes outside ASCII escaped as \xNN, cut after
// kMaxQuotedChars characters with "...".
std::string QuoteForMessage(std::string_view text);

// A word of a command line that a message suggests, as a POSIX shell
// takes it back: as it is when it holds only letters, digits and -_./:,+=@%,
// else in single quotes (a quote in it as '\'').
std::string ShellWord(std::string_view text);

}  // namespace foliant::common
