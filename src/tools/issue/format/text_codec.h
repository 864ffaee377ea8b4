// The issue's 8-bit character set as the tool reads and writes it: ASCII
// 20h to 7Eh and the 18 Polish letters at their Mazovia codes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foliant::issue_tool {

// The code of a character, or nothing when the issue cannot hold it.
std::optional<uint8_t> EncodeChar(char32_t c);

// The Unicode character that code `code` shows in the default font (code 0
// gives a space). Codes outside the source character set give their CP437
// character, which the source reader refuses: only files the tool did not
// make hold them.
char32_t DecodeCode(uint8_t code);

// Appends `c` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Decodes UTF-8 text into code points. On malformed input returns nothing
// and sets `bad_offset` to the offset of the first bad byte.
std::optional<std::u32string> DecodeUtf8(std::string_view text, size_t& bad_offset);

// "U+00E9 'é'" for messages; characters that cannot be seen by name:
// "U+00A0 no-break space".
std::string DescribeChar(char32_t c);

// What --transliterate writes for a typographic character the issue's
// character set lacks (U+2014 '—' gives "-", U+2026 '…' gives "..."), or
// nothing for any other character.
std::optional<std::string_view> Transliteration(char32_t c);

// Decodes UTF-8 that may be malformed: each bad byte gives U+FFFD.
std::u32string DecodeUtf8Lossy(std::string_view text);

// Text that may not be UTF-8 (a file name) as UTF-8: each bad byte gives
// U+FFFD; with `printable`, so do control characters (an ESC, a tab).
std::string ValidUtf8(std::string_view text, bool printable = false);

}  // namespace foliant::issue_tool
