/*
 * Converts between UTF-8, code points and the issue's one-byte codes. DecodeUtf8 is strict and
 * stops at the first fault; DecodeUtf8Lossy is built on it by restarting past each fault, and
 * ValidUtf8 encodes that result again. DescribeChar and Transliteration look code points up in
 * tables of their own, apart from the code page.
 */
#include "text_codec.h"

#include <cstdio>

#include "code_pages.h"

namespace foliant::issue_tool {

std::optional<uint8_t> EncodeChar(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return uint8_t(c);
  for (const psf::PolishLetter& l : psf::kMazoviaPolishLetters)
    if (l.code_point == c) return l.code;
  return std::nullopt;
}

char32_t DecodeCode(uint8_t code) {
  // Answered before the table is asked, so an empty cell reads as a space whatever the table holds
  // at 0.
  if (code == 0) return U' ';
  return psf::CharsetTable(psf::Charset::kMazovia)[code];
}

void AppendUtf8(std::string& out, char32_t c) { psf::AppendUtf8(out, c); }

std::optional<std::u32string> DecodeUtf8(std::string_view text, size_t& bad_offset) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t b = uint8_t(text[i]);
    size_t n;
    char32_t c;
    // The smallest value that needs a sequence of this length. C0 80 decodes to 0, below 0x80, so
    // it is refused as overlong.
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
    // Tested before the continuation bytes are read, which keeps text[i + k] inside the view.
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
      // Each continuation byte adds six bits: E2 80 94 goes 0x2, 0x80, 0x2014.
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

namespace {

// Characters that show as nothing or as a plain space, by name.
const char* InvisibleName(char32_t c) {
  switch (c) {
    case 0x00A0:
      return "no-break space";
    case 0x00AD:
      return "soft hyphen";
    case 0x2002:
      return "en space";
    case 0x2003:
      return "em space";
    case 0x2009:
      return "thin space";
    case 0x200A:
      return "hair space";
    case 0x200B:
      return "zero-width space";
    case 0x200C:
      return "zero-width non-joiner";
    case 0x200D:
      return "zero-width joiner";
    case 0x2060:
      return "word joiner";
    case 0x202F:
      return "narrow no-break space";
    case 0xFEFF:
      return "zero-width no-break space";
    default:
      return nullptr;
  }
}

struct Typographic {
  char32_t c;
  const char* plain;
};
constexpr Typographic kTypographic[] = {
    {0x00A0, " "},  {0x2002, " "},  {0x2003, " "},   {0x2009, " "},  {0x200A, " "},  {0x202F, " "},
    {0x00AD, ""},   {0x200B, ""},   {0x2060, ""},    {0xFEFF, ""},   {0x2010, "-"},  {0x2011, "-"},
    {0x2012, "-"},  {0x2013, "-"},  {0x2014, "-"},   {0x2015, "-"},  {0x2212, "-"},  {0x201C, "\""},
    {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""},  {0x00AB, "\""}, {0x00BB, "\""}, {0x2033, "\""},
    {0x2018, "'"},  {0x2019, "'"},  {0x201A, "'"},   {0x201B, "'"},  {0x2039, "'"},  {0x203A, "'"},
    {0x2032, "'"},  {0x00B4, "'"},  {0x2026, "..."}, {0x2022, "*"},  {0x00B7, "*"},  {0x00D7, "x"},
    {0x2044, "/"},
};

}  // namespace

std::optional<std::string_view> Transliteration(char32_t c) {
  // An empty string is an answer, unlike nullopt: U+00AD gives "", so the character is to be
  // dropped.
  for (const Typographic& t : kTypographic)
    if (t.c == c) return std::string_view(t.plain);
  return std::nullopt;
}

std::u32string DecodeUtf8Lossy(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    size_t bad = 0;
    if (auto whole = DecodeUtf8(text, bad)) return out + *whole;
    size_t ignored = 0;
    // The bytes before the fault have already passed, so this decode succeeds. Each round removes
    // at least one byte, which ends the loop: E2 80 41 gives U+FFFD twice, then "A".
    if (auto before = DecodeUtf8(text.substr(0, bad), ignored)) out += *before;
    out += char32_t(0xFFFD);
    text.remove_prefix(bad + 1);
  }
  return out;
}

std::string DescribeChar(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(c));
  std::string s = buffer;
  if (const char* name = InvisibleName(c)) return s + " " + name;
  // Control characters get their number alone, as printing them could disturb the message.
  if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
    s += " '";
    AppendUtf8(s, c);
    s += "'";
  }
  return s;
}

std::string ValidUtf8(std::string_view text, bool printable) {
  std::string out;
  for (char32_t c : DecodeUtf8Lossy(text)) {
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    AppendUtf8(out, printable && control ? char32_t(0xFFFD) : c);
  }
  return out;
}

}  // namespace foliant::issue_tool
