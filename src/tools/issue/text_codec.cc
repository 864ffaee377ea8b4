/*
 * Converts text between single-byte Mazovia codes, Unicode code points and UTF-8. EncodeChar and
 * DecodeCode handle one character in each direction, and DecodeUtf8 checks a whole string
 * strictly, giving the place of the first fault. AppendUtf8 does the reverse without checks, and
 * DescribeChar uses it to show a character in messages.
 */
#include "text_codec.h"

#include <cstdio>

#include "code_pages.h"

namespace foliant::issue_tool {

// Code 0 decodes to a space but a space encodes as 0x20, so a round trip through both functions
// can change a code.
std::optional<uint8_t> EncodeChar(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return uint8_t(c);
  for (const psf::PolishLetter& l : psf::kMazoviaPolishLetters)
    if (l.code_point == c) return l.code;
  return std::nullopt;
}

char32_t DecodeCode(uint8_t code) {
  if (code == 0) return U' ';
  return psf::CharsetTable(psf::Charset::kMazovia)[code];
}

// For example U+017C takes the two-byte branch: 0x17C >> 6 is 5 and the low six bits are 0x3C,
// giving C5 BC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// On failure `bad_offset` is the first byte of the faulty sequence, even when a later byte is the
// wrong one; on success it is left alone.
std::optional<std::u32string> DecodeUtf8(std::string_view text, size_t& bad_offset) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t b = uint8_t(text[i]);
    size_t n;
    char32_t c;
    // The smallest value that needs this many bytes: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t min;
    if (b < 0x80) {
      out += char32_t(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4, c = b & 0x07, min = 0x10000;
    } else {
      bad_offset = i;
      return std::nullopt;
    }
    if (i + n > text.size()) {
      bad_offset = i;
      return std::nullopt;
    }
    for (size_t k = 1; k < n; ++k) {
      const uint8_t cont = uint8_t(text[i + k]);
      if ((cont & 0xC0) != 0x80) {
        bad_offset = i;
        return std::nullopt;
      }
      c = c << 6 | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      bad_offset = i;
      return std::nullopt;
    }
    out += c;
    i += n;
  }
  return out;
}

std::string DescribeChar(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(c));
  std::string s = buffer;
  // Control characters are given by number alone, so they cannot disturb the terminal.
  if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
    s += " '";
    AppendUtf8(s, c);
    s += "'";
  }
  return s;
}

}  // namespace foliant::issue_tool
