/*
 * Turns an Issue back into a folder of editable sources: three indexed PNG pictures, one text file
 * per section and one for the tunes. WriteSource makes the folder and writes the files in a fixed
 * order, with SectionText and TunesText building the text in the syntax that pack reads. The first
 * failure stops the run with a message naming the file or folder, and files written before it stay
 * where they are.
 */
#include "source_writer.h"

#include <fstream>

#include "png_io.h"
#include "text_codec.h"
#include "title_mapping.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

// Text of codes, trailing spaces trimmed.
template <size_t N>
std::string Utf8(const std::array<uint8_t, N>& codes) {
  // Zero codes at the end are trimmed like spaces, so a field of nothing but these gives an empty
  // string, which the callers test for.
  size_t n = N;
  while (n > 0 && (codes[n - 1] == ' ' || codes[n - 1] == 0)) --n;
  std::string s;
  for (size_t i = 0; i < n; ++i) AppendUtf8(s, DecodeCode(codes[i]));
  return s;
}

bool WriteText(const fs::path& file, const std::string& text, std::string& error) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // The stream buffers its output, so a write error may show only once the bytes are flushed; the
  // check has to come after that.
  if (!out.flush()) {
    error = file.string() + ": cannot write the file";
    return false;
  }
  return true;
}

}  // namespace

std::string SectionText(const Issue& issue, int section) {
  std::string s = "# Section " + std::to_string(section + 1) +
                  " of the issue, as foliant-issue unpack wrote it: \"== title\" starts an "
                  "entry,\n# \"| \" gives one article line as it stands.\n";
  for (const Entry& e : issue.sections[section]) {
    const std::string title = Utf8(e.title);
    s += title.empty() ? "==\n" : "== " + title + "\n";
    // Pack drops empty lines before an article's first text and after its
    // last, so blank lines there are written as a verbatim space, which it
    // keeps.
    size_t first = 0, last = e.lines.size();
    while (first < last && Utf8(e.lines[first]).empty()) ++first;
    while (last > first && Utf8(e.lines[last - 1]).empty()) --last;
    for (size_t i = 0; i < e.lines.size(); ++i) {
      const std::string line = Utf8(e.lines[i]);
      if (!line.empty())
        s += "| " + line + "\n";
      else
        s += i < first || i >= last ? "|  \n" : "|\n";
    }
  }
  return s;
}

std::string TunesText(const Issue& issue) {
  std::string s = "# The titles of tunes 1 to 3 (m1.dat to m3.dat), one a line.\n";
  for (const Title& t : issue.tunes) {
    std::string title = Utf8(t);
    // A title that pack would take for a comment or an escape gets a backslash.
    if (!title.empty() && (title[0] == '#' || title[0] == '\\')) title.insert(0, "\\");
    // A title of spaces only would be an empty line, which pack skips.
    s += title + "\n";
  }
  return s;
}

bool WriteSource(const Issue& issue, const fs::path& folder, std::string& error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Testing the result rather than `ec` accepts a folder that was there before.
  if (!fs::is_directory(folder, ec)) {
    error = folder.string() + ": cannot make the folder";
    return false;
  }
  const auto palette8 = TitlePalette8();
  const std::vector<uint8_t> palette(palette8.begin(), palette8.end());
  std::string e;
  if (!WriteIndexedPng((folder / "title.png").string(), kTitleWidth, kTitleHeight,
                       issue.title_picture, palette, false, e)) {
    error = (folder / "title.png").string() + ": " + e;
    return false;
  }
  const std::vector<uint8_t> cursor(issue.cursor.begin(), issue.cursor.end());
  if (!WriteIndexedPng((folder / "cursor.png").string(), issue::kCursorWidth, issue::kCursorHeight,
                       cursor, palette, true, e)) {
    error = (folder / "cursor.png").string() + ": " + e;
    return false;
  }
  std::vector<uint8_t> sheet(128 * 224, 0);
  // The sheet has 16 glyphs a row in cells 8 wide and 14 high. Code 65 starts at x = 65 % 16 * 8 =
  // 8 and y = 65 / 16 * 14 = 56; bit 0x80 is a row's leftmost pixel.
  for (uint32_t code = 0; code < 256; ++code)
    for (uint32_t r = 0; r < kGlyphHeight; ++r)
      for (uint32_t b = 0; b < 8; ++b)
        if (issue.font[code * kGlyphHeight + r] & (0x80 >> b))
          sheet[(code / 16 * 14 + r) * 128 + code % 16 * 8 + b] = 1;
  if (!WriteIndexedPng((folder / "font.png").string(), 128, 224, sheet, {0, 0, 0, 255, 255, 255},
                       false, e)) {
    error = (folder / "font.png").string() + ": " + e;
    return false;
  }
  for (int s = 0; s < kSectionCount; ++s)
    if (!WriteText(folder / ("section" + std::to_string(s + 1) + ".txt"), SectionText(issue, s),
                   error))
      return false;
  return WriteText(folder / "tunes.txt", TunesText(issue), error);
}

}  // namespace foliant::issue_tool
