/*
 * Reads a source folder into an Issue, or gives one error message with an exit code. ReadSource
 * drives it: the font comes first, since TextEncoder refuses characters whose glyph is blank in
 * it, then the pictures, the sections, the tunes and at last the count of text records. Text files
 * pass through ForEachLine, and SectionReader wraps their paragraphs into article lines while
 * keeping the source position of each code. Faults are thrown by the Fail functions and caught in
 * ReadSource, so the helpers have no error results to pass up.
 */
#include "source_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "code_pages.h"
#include "platform/exit_codes.h"
#include "png_io.h"
#include "psf_font.h"
#include "text_codec.h"
#include "title_mapping.h"
#include "tool_files.h"

namespace foliant::issue_tool {
namespace {
#include "default_font.inc"  // kDefaultFontGlyphs, made by psf2inc at build time
}  // namespace

namespace fs = std::filesystem;

const std::array<uint8_t, issue::kFontBytes>& DefaultFont() {
  static_assert(kDefaultFontGlyphs.size() == issue::kFontBytes);
  return kDefaultFontGlyphs;
}

const std::array<uint8_t, issue::kCursorBytes>& DefaultCursor() {
  // A red arrow: 'O' the outline (95), '.' the inside, shaded by column from
  // 88 on the left through 82 and 81 to 78, ' ' transparent.
  static constexpr const char* kArrow[issue::kCursorHeight] = {
      "O                 ", "OO                ", "O.O               ", "O..O              ",
      "O...O             ", "O....O            ", "O.....O           ", "O......O          ",
      "O.......O         ", "O........O        ", "O.........O       ", "O..........O      ",
      "O...........O     ", "O......OOOOOO     ", "O...O...O         ", "O..OO...O         ",
      "O.O  O...O        ", "OO   O...O        ", "O     O...O       ", "      O...O       ",
      "       OOO        ",
  };
  // Built on the first call and shared after that. Each row of kArrow must have kCursorWidth
  // characters, since the loop reads it by column; a dot in column 2 gives 88, in column 3 82.
  static const auto cursor = [] {
    std::array<uint8_t, issue::kCursorBytes> c{};
    for (uint32_t y = 0; y < issue::kCursorHeight; ++y) {
      for (uint32_t x = 0; x < issue::kCursorWidth; ++x) {
        const char p = kArrow[y][x];
        uint8_t e = 0;
        if (p == 'O')
          e = 95;
        else if (p == '.')
          e = x <= 2 ? 88 : x <= 5 ? 82 : x <= 8 ? 81 : 78;
        c[y * issue::kCursorWidth + x] = e;
      }
    }
    return c;
  }();
  return cursor;
}

namespace {

// Both count from 1 once set, columns in characters rather than bytes.
struct Pos {
  int line = 0, column = 0;
};

// A fault on the way; carries the finished message and the exit code.
struct SourceFault {
  std::string message;
  int exit_code = exit_code::kRefusedOrFaults;
};

[[noreturn]] void Fail(const fs::path& file, const std::string& message,
                       int code = exit_code::kRefusedOrFaults) {
  throw SourceFault{file.string() + ": " + message, code};
}
[[noreturn]] void Fail(const tools::FileFault& fault) {
  throw SourceFault{fault.message, fault.exit_code};
}
[[noreturn]] void Fail(const fs::path& file, Pos pos, const std::string& message) {
  throw SourceFault{file.string() + ":" + std::to_string(pos.line) + ":" +
                    std::to_string(pos.column) + ": " + message};
}

std::vector<uint8_t> ReadBytes(const fs::path& file, uint64_t cap, const char* what) {
  tools::FileFault fault;
  auto bytes = tools::ReadInputFile(file, cap, what, fault);
  if (!bytes) Fail(fault);
  return std::move(*bytes);
}

std::string ReadFile(const fs::path& file) {
  const std::vector<uint8_t> bytes = ReadBytes(file, kMaxTextFileBytes, "a text file");
  return std::string(bytes.begin(), bytes.end());
}

// A PNG that must be `size` pixels: one of another size is refused from
// its header, before it is decoded, with "`what` is W x H pixels; it must
// be w x h`suffix`".
PngImage ReadPicture(const fs::path& file, PngSize size, const std::string& what,
                     const std::string& suffix = "") {
  const std::vector<uint8_t> bytes = ReadBytes(file, kMaxPictureFileBytes, "a PNG");
  auto refuse = [&](PngSize got) {
    Fail(file, what + " is " + std::to_string(got.width) + " x " + std::to_string(got.height) +
                   " pixels; it must be " + std::to_string(size.width) + " x " +
                   std::to_string(size.height) + suffix);
  };
  if (const auto header = PngHeaderSize(bytes);
      header && (header->width != size.width || header->height != size.height))
    refuse(*header);
  std::string error;
  auto png = DecodePng(bytes, size, error);
  if (!png) Fail(file, error);
  // Checked again on the decoded picture, for a file whose header gave no size above.
  if (png->width != size.width || png->height != size.height) refuse({png->width, png->height});
  return std::move(*png);
}

// A glyph is kGlyphHeight bytes, one a row, so the glyph of code 32 starts at byte 32 * 14 = 448.
bool IsBlankGlyph(const std::array<uint8_t, issue::kFontBytes>& font, uint8_t code) {
  const auto* g = &font[size_t{code} * kGlyphHeight];
  return std::all_of(g, g + kGlyphHeight, [](uint8_t b) { return b == 0; });
}

// Text of one source line: its characters with their columns.
struct SourceLine {
  int number = 0;
  std::u32string text;
};

// Calls `take` with each line of a text file in turn, so that only one line
// is held decoded at a time.
template <typename Take>
void ForEachLine(const fs::path& file, Take take) {
  const std::string bytes = ReadFile(file);
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark
  SourceLine line;
  line.number = 1;
  // A newline ends a line and does not begin another: one letter and a newline give one line, and
  // an empty file gives none. A last line without a newline is taken as well.
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view raw(bytes.data() + start, end - start);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    size_t bad = 0;
    auto text = DecodeUtf8(raw, bad);
    if (!text) {
      size_t ignored = 0;
      // The bad byte's offset is turned into a column by decoding what stands before it, as
      // columns count characters.
      const auto before = DecodeUtf8(raw.substr(0, bad), ignored);
      Fail(file, {line.number, int(before ? before->size() : 0) + 1}, "malformed UTF-8");
    }
    line.text = std::move(*text);
    // The same SourceLine is filled again for the next line, so `take` must copy whatever it wants
    // to keep.
    take(std::as_const(line));
    start = end + 1;
    ++line.number;
  }
}

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t'; }

// The result is a view into the caller's text. ReadLine and ReadTunes subtract the data pointers
// to find where the trimmed text starts.
std::u32string_view Trim(std::u32string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Text in the issue's character set, with the source position of each code.
struct Coded {
  // Both vectors have the same length: where[i] is the source of codes[i], so code that adds to
  // one must add to the other.
  std::vector<uint8_t> codes;
  std::vector<Pos> where;
};

// Holds the font by reference, so the array must outlive the encoder and be filled before the
// first Encode.
class TextEncoder {
 public:
  TextEncoder(const std::array<uint8_t, issue::kFontBytes>& font, std::string font_name)
      : font_(font), font_name_(std::move(font_name)) {}

  // Encodes line.text[from, to) (columns counted from 1 at line.text[0]).
  Coded Encode(const fs::path& file, const SourceLine& line, size_t from, size_t to) const {
    Coded out;
    for (size_t i = from; i < to; ++i) {
      const char32_t c = line.text[i];
      const Pos pos{line.number, int(i) + 1};
      if (c == U'\t') Fail(file, pos, "a tab character: use spaces");
      const auto code = EncodeChar(c);
      if (!code)
        Fail(file, pos,
             "character " + DescribeChar(c) +
                 " is not in the issue's character set (ASCII and the 18 Polish letters)");
      // A character that would show as nothing is refused here, while its source position is
      // known; the space has to be blank.
      if (*code != 0x20 && IsBlankGlyph(font_, *code))
        Fail(file, pos, "character " + DescribeChar(c) + " has a blank glyph in " + font_name_);
      out.codes.push_back(*code);
      out.where.push_back(pos);
    }
    return out;
  }

 private:
  const std::array<uint8_t, issue::kFontBytes>& font_;
  std::string font_name_;
};

// Where a text line's content starts: a backslash before one of # = | { \ at
// the start of a line makes that character plain text.
bool IsEscaped(char32_t c) {
  return std::u32string_view(U"#=|{\\").find(c) != std::u32string_view::npos;
}

// Gives the index of the first character to keep: 1 for \# at the start, 0 for \x, where the
// backslash stays as text.
size_t TextStart(const std::u32string& text) {
  return text.size() >= 2 && text[0] == U'\\' && IsEscaped(text[1]) ? 1 : 0;
}

// One article line being built, with where each of its codes came from.
struct BuiltLine {
  Coded text;
  Pos origin;  // the source line that produced it
};

// Builds the entries of one section file as its lines come. Words collect in current_line_, full
// lines move to lines_ through AddLine, and FinishEntry turns lines_ into an entry. The encoder is
// kept by reference and must outlive the reader.
class SectionReader {
 public:
  SectionReader(fs::path file, const TextEncoder& encoder)
      : file_(std::move(file)), encoder_(encoder) {}

  struct ReadEntry {
    Entry entry;
    // Kept for faults found after reading, such as the article that does not fit in ReadSource.
    Pos title_pos;
  };

  std::vector<ReadEntry> Read() {
    ForEachLine(file_, [&](const SourceLine& line) { ReadLine(line); });
    // No title line follows the last entry, so it is closed here. The entries are then moved out,
    // so a reader serves for one Read.
    FinishEntry();
    return std::move(entries_);
  }

 private:
  void ReadLine(const SourceLine& line) {
    const std::u32string& t = line.text;
    // Tested before all else, so # at the start of a line is a comment inside a paragraph too, and
    // the words on both sides of it still join.
    if (!t.empty() && t[0] == U'#') return;  // a comment
    if (t.compare(0, 2, U"==") == 0) {
      StartEntry(line);
      return;
    }
    const std::u32string_view trimmed = Trim(t);
    if (!in_entry_) {
      if (trimmed.empty()) return;
      Fail(file_, {line.number, 1}, "text before the first \"== title\" line");
    }
    if (trimmed.empty()) {
      // The paragraph must go out before the empty line, or the two would change places.
      FlushParagraph();
      AddLine({}, {line.number, 1});
      return;
    }
    // Only a bar in the first column counts; after a space it is plain text. A lone bar is an
    // empty line and is held back like one, whereas a bar and two spaces give one space code,
    // which AddLine keeps.
    if (t[0] == U'|') {
      FlushParagraph();
      if (t.size() == 1) {
        AddLine({}, {line.number, 1});
        return;
      }
      if (t[1] != U' ')
        Fail(file_, {line.number, 2}, "a verbatim line starts with \"| \" (a bar and a space)");
      // The size is at least 2 here, so the subtraction cannot wrap. The fault points at the first
      // character too many, column 47.
      if (t.size() - 2 > kLineChars)
        Fail(file_, {line.number, int(2 + kLineChars + 1)},
             "a verbatim line holds at most 44 characters");
      AddLine(encoder_.Encode(file_, line, 2, t.size()), {line.number, 1});
      return;
    }
    // A line that starts and ends with braces is taken for a directive even if words stand between
    // them, so "{a} and {b}" is refused as unknown.
    if (trimmed.front() == U'{' && trimmed.back() == U'}') {
      const int column = int(trimmed.data() - t.data()) + 1;
      ReadDirective(trimmed, {line.number, column});
      return;
    }
    AddWords(line, TextStart(t));
  }

  void ReadDirective(std::u32string_view d, Pos pos) {
    // The words still waiting must become lines first, because {page} counts lines_.
    FlushParagraph();
    if (d == U"{page}") {
      if (lines_.empty()) return;  // the article starts on a page anyway
      // Pads with empty lines to a multiple of 18, counting those held back: 20 lines and 1 held
      // back need 15 more to reach 36. A second {page} straight after adds none, and at the end of
      // an article the padding is dropped.
      const Pos origin = pos;
      while ((lines_.size() + blanks_) % 18 != 0) AddLine({}, origin);
      return;
    }
    if (d.compare(0, 8, U"{picture") == 0) {
      // The directive starts with "{picture" and ends with a brace, so it has at least 9
      // characters and size - 9 cannot wrap. The space before the digits may be missing.
      std::u32string_view rest = Trim(d.substr(8, d.size() - 9));
      if (rest.size() == 3 && std::all_of(rest.begin(), rest.end(),
                                          [](char32_t c) { return c >= U'0' && c <= U'9'; })) {
        Coded marker;
        for (char c : std::string("picture")) marker.codes.push_back(uint8_t(c));
        for (char32_t c : rest) marker.codes.push_back(uint8_t(c));
        marker.where.assign(marker.codes.size(), pos);
        AddLine(std::move(marker), pos);
        return;
      }
      Fail(file_, pos, "a picture marker is {picture NNN}, with three digits");
    }
    Fail(file_, pos,
         "unknown directive (only {page} and {picture NNN}; write \\{ for text that starts "
         "with a brace)");
  }

  void StartEntry(const SourceLine& line) {
    // The entry before is closed first, so that it counts towards the limit and its last words do
    // not reach the new one.
    FinishEntry();
    if (entries_.size() == kMaxEntries)
      Fail(file_, {line.number, 1}, "a 19th entry: a section holds at most 18");
    const std::u32string& t = line.text;
    size_t from = 2, to = t.size();
    while (from < to && IsSpace(t[from])) ++from;
    while (to > from && IsSpace(t[to - 1])) --to;
    if (to - from > kTitleChars)
      Fail(file_, {line.number, int(from + kTitleChars) + 1},
           "a title holds at most 40 characters");
    Coded title = encoder_.Encode(file_, line, from, to);
    current_ = ReadEntry{Entry{MakeTitle(title.codes), {}}, {line.number, 1}};
    in_entry_ = true;
    lines_.clear();
    blank_origins_.clear();
    blanks_ = 0;
    current_line_ = {};
  }

  // Empty lines are held back until a line with text follows: leading ones
  // are dropped, those at the end of the article too. Only the origins that
  // can still be named are kept, so that a file of empty lines costs nothing.
  void AddLine(Coded text, Pos origin) {
    if (text.codes.empty()) {
      if (lines_.empty()) return;
      // These origins are enough: lines_ already has at least one line, so PushLine fails before
      // the loop below gets past the stored ones.
      if (blank_origins_.size() <= kMaxArticleLines) blank_origins_.push_back(origin);
      ++blanks_;
      return;
    }
    for (size_t i = 0; i < blanks_; ++i) PushLine({}, blank_origins_[i]);
    blank_origins_.clear();
    blanks_ = 0;
    PushLine(std::move(text), origin);
  }

  // Takes one line of the article; the article fails at its 360th.
  void PushLine(Coded text, Pos origin) {
    if (lines_.size() == kMaxArticleLines)
      Fail(file_, origin,
           "the article of " + TitleText() +
               " reaches its 360th line here; an article holds at most 359");
    lines_.push_back({std::move(text), origin});
    // The check runs on the wrapped line, since "d2d" matters only where it lands at a line's
    // start.
    CheckLine(lines_.back());
  }

  void AddWords(const SourceLine& line, size_t from) {
    size_t i = from;
    const std::u32string& t = line.text;
    // Runs of spaces shrink to one break between words. A tab is no break here: it stays in the
    // word and Encode refuses it.
    while (i < t.size()) {
      while (i < t.size() && t[i] == U' ') ++i;
      size_t end = i;
      while (end < t.size() && t[end] != U' ') ++end;
      if (end > i) AddWord(line, i, end);
      i = end;
    }
  }

  // Wraps the paragraph greedily at 44 columns as its words come; a longer
  // word is cut into lines of 44 (encoded piece by piece).
  void AddWord(const SourceLine& line, size_t from, size_t to) {
    Coded& current = current_line_;
    if (to - from > kLineChars) {
      EmitParagraphLine();
      // Rounded up: 100 characters give (100 + 43) / 44 = 3 pieces, of 44, 44 and 12.
      const size_t pieces = (to - from + kLineChars - 1) / kLineChars;
      for (size_t k = 0; k < pieces; ++k) {
        const size_t a = from + k * kLineChars;
        current = encoder_.Encode(file_, line, a, std::min(to, a + kLineChars));
        // The last piece stays in the line being filled, so the next word can follow it.
        if (k + 1 < pieces) EmitParagraphLine();
      }
      return;
    }
    Coded word = encoder_.Encode(file_, line, from, to);
    // A line of 40 takes a word of 3, as 40 + 1 + 3 = 44; a word of 4 starts a new line.
    if (current.codes.empty()) {
      current = std::move(word);
    } else if (current.codes.size() + 1 + word.codes.size() <= kLineChars) {
      current.codes.push_back(' ');
      // The joining space may have no character of its own in the source, as where two source
      // lines meet, so it takes the position of the code before it.
      current.where.push_back(current.where.back());
      current.codes.insert(current.codes.end(), word.codes.begin(), word.codes.end());
      current.where.insert(current.where.end(), word.where.begin(), word.where.end());
    } else {
      EmitParagraphLine();
      current = std::move(word);
    }
  }

  void EmitParagraphLine() {
    // Nothing waiting means nothing to add, so flushing twice makes no empty line.
    if (current_line_.codes.empty()) return;
    const Pos origin = current_line_.where.front();
    AddLine(std::exchange(current_line_, {}), origin);
  }

  void FlushParagraph() { EmitParagraphLine(); }

  void FinishEntry() {
    if (!in_entry_) return;
    FlushParagraph();
    const std::string title_text = TitleText();
    // Held-back empty lines are not in lines_, so an entry of blank lines alone counts as having
    // no text.
    if (lines_.empty()) Fail(file_, current_.title_pos, "the entry " + title_text + " has no text");
    for (const BuiltLine& l : lines_) current_.entry.lines.push_back(MakeLine(l.text.codes));
    entries_.push_back(std::move(current_));
    in_entry_ = false;
  }

  // An index into the text is an index into `where` too, so a fault in a wrapped line still points
  // at its source column.
  void CheckLine(const BuiltLine& l) {
    const auto& c = l.text.codes;
    const std::string_view text(reinterpret_cast<const char*>(c.data()), c.size());
    if (text.compare(0, 3, "d2d") == 0)
      Fail(file_, l.text.where[0],
           "an article line that begins with \"d2d\" would end the article (the end marker)");
    const size_t p = text.find("picture");
    if (p == std::string_view::npos) return;
    // False past the end, so a line that stops after "picture" or within the digits is refused as
    // well.
    auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    if (!(digit(p + 7) && digit(p + 8) && digit(p + 9)))
      Fail(file_, l.text.where[p],
           "\"picture\" not followed by three digits: the reader blanks 10 characters from "
           "\"picture\" on (use {picture NNN} for a picture marker)");
    if (const size_t q = text.find("picture", p + 7); q != std::string_view::npos)
      Fail(file_, l.text.where[q], "a second \"picture\" in a line: the reader shows it");
  }

  std::string TitleText() const {
    std::string s = "\"";
    const Title& t = current_.entry.title;
    size_t n = t.size();
    while (n > 0 && t[n - 1] == ' ') --n;
    for (size_t i = 0; i < n; ++i) AppendUtf8(s, DecodeCode(t[i]));
    return s + "\"";
  }

  fs::path file_;
  const TextEncoder& encoder_;
  std::vector<ReadEntry> entries_;
  ReadEntry current_;
  bool in_entry_ = false;
  std::vector<BuiltLine> lines_;    // at most 359
  std::vector<Pos> blank_origins_;  // of the empty lines held back, as far as they can be named
  size_t blanks_ = 0;               // empty lines held back
  Coded current_line_;              // the paragraph's line being filled
};

std::vector<Title> ReadTunes(const fs::path& file, const TextEncoder& encoder) {
  std::vector<Title> tunes;
  ForEachLine(file, [&](const SourceLine& line) {
    const std::u32string& t = line.text;
    if (!t.empty() && t[0] == U'#') return;
    const std::u32string_view trimmed = Trim(t);
    if (trimmed.empty()) return;
    if (tunes.size() == kMaxTunes)
      Fail(file, {line.number, 1}, "a 4th tune: an issue has at most 3 (m1.dat to m3.dat)");
    size_t from = size_t(trimmed.data() - t.data());
    const size_t to = from + trimmed.size();
    // A title may be indented, and its escape is looked for after the spaces; the backslash does
    // not count towards the 40 characters.
    if (to - from >= 2 && t[from] == U'\\' && IsEscaped(t[from + 1])) ++from;
    if (to - from > kTitleChars)
      Fail(file, {line.number, int(from + kTitleChars) + 1}, "a title holds at most 40 characters");
    tunes.push_back(MakeTitle(encoder.Encode(file, line, from, to).codes));
  });
  if (tunes.empty()) Fail(file, "no tune titles: an issue has 1 to 3");
  return tunes;
}

std::vector<uint8_t> ReadTitlePicture(const fs::path& file, const SourceOptions& options,
                                      std::vector<std::string>& notes) {
  PngImage png = ReadPicture(file, {kTitleWidth, kTitleHeight}, "the title picture");
  const auto palette = TitlePalette8();
  // The size test comes first because std::equal reads as many bytes from the title palette as the
  // picture's has. A shorter palette passes when it matches from entry 0 on.
  if (png.indexed && png.palette.size() <= palette.size() &&
      std::equal(png.palette.begin(), png.palette.end(), palette.begin()))
    return png.pixels;  // already in the title palette
  std::vector<uint8_t> rgba;
  if (png.indexed) {
    rgba.reserve(png.pixels.size() * 4);
    const size_t entries = png.palette.size() / 3;
    for (uint8_t i : png.pixels) {
      // An index past the picture's palette becomes black, and indexed pixels count as opaque.
      for (int c = 0; c < 3; ++c) rgba.push_back(i < entries ? png.palette[3 * i + c] : 0);
      rgba.push_back(255);
    }
  } else {
    rgba = std::move(png.pixels);
  }
  notes.push_back(file.string() + ": not in the title palette: mapped the picture onto its " +
                  "free entries" + (options.dither ? ", dithered" : "") +
                  " (the menu and button entries stay unused)");
  return MapToTitlePalette(rgba, kTitleWidth, kTitleHeight, options.dither);
}

std::array<uint8_t, issue::kCursorBytes> ReadCursor(const fs::path& file) {
  const PngImage png = ReadPicture(file, {issue::kCursorWidth, issue::kCursorHeight}, "the cursor");
  std::array<uint8_t, issue::kCursorBytes> cursor{};
  for (size_t p = 0; p < cursor.size(); ++p) {
    // Indexes are taken as title-palette entries as they stand, whatever colours the file's
    // palette gives them; colour pixels with an alpha below 128 become 0, the transparent entry.
    if (png.indexed) {
      cursor[p] = png.pixels[p];
    } else {
      const uint8_t* px = &png.pixels[4 * p];
      cursor[p] = px[3] < 128 ? 0 : NearestCursorColour(px[0], px[1], px[2]);
    }
  }
  return cursor;
}

void CheckFontRoles(const fs::path& file, const std::array<uint8_t, issue::kFontBytes>& font) {
  if (!IsBlankGlyph(font, 0))
    Fail(file, "glyph 0 must be blank (the lists show it before every title)");
  if (!IsBlankGlyph(font, 0x20)) Fail(file, "glyph 20h (the space) must be blank");
  if (IsBlankGlyph(font, 17))
    Fail(file, "glyph 17 is blank; the lists' back line shows it (a left-pointing triangle)");
}

std::array<uint8_t, issue::kFontBytes> ReadFontSheet(const fs::path& file) {
  const PngImage png =
      ReadPicture(file, {128, 224}, "the font sheet", " (16 x 16 glyphs of 8 x 14)");
  std::array<uint8_t, issue::kFontBytes> font{};
  for (uint32_t y = 0; y < 224; ++y) {
    for (uint32_t x = 0; x < 128; ++x) {
      const size_t p = size_t{y} * 128 + x;
      // In an indexed sheet any index but 0 is ink, whatever its colour; otherwise a pixel needs
      // an alpha of 128 or more and must not be black.
      const bool ink =
          png.indexed ? png.pixels[p] != 0
                      : png.pixels[4 * p + 3] >= 128 && (png.pixels[4 * p] | png.pixels[4 * p + 1] |
                                                         png.pixels[4 * p + 2]) != 0;
      if (!ink) continue;
      // x = 10, y = 30 falls in code 2 * 16 + 1 = 33, row 2 of the glyph, bit 0x80 >> 2 = 0x20.
      const uint32_t code = (y / 14) * 16 + x / 8;
      font[code * kGlyphHeight + y % 14] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return font;
}

std::array<uint8_t, issue::kFontBytes> ReadPsfFont(const fs::path& file) {
  std::string error;
  auto bytes = psf::MaybeGunzip(ReadBytes(file, kMaxFontFileBytes, "a font file"), error);
  if (!bytes) Fail(file, error);
  auto font = psf::ParsePsf(*bytes, error);
  if (!font) Fail(file, error);
  // The height must match exactly, but glyphs narrower than 8 pass.
  if (font->height != kGlyphHeight || font->width > 8)
    Fail(file, "the font's glyphs are " + std::to_string(font->width) + " x " +
                   std::to_string(font->height) + "; they must be 8 x 14");
  std::vector<psf::PsfFont> fonts;
  fonts.push_back(std::move(*font));
  auto layout = psf::LayoutGlyphs(fonts, psf::Charset::kMazovia, error);
  if (!layout) Fail(file, error);
  std::array<uint8_t, issue::kFontBytes> out{};
  std::copy(layout->glyphs.begin(), layout->glyphs.end(), out.begin());
  return out;
}

}  // namespace

SourceResult ReadSource(const fs::path& folder, const SourceOptions& options) {
  SourceResult result;
  try {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
      Fail(folder, fs::exists(folder, ec) ? "not a folder" : "no such folder", exit_code::kNoInput);
    // Whether an optional file is there; a folder or a pipe in its place is
    // refused.
    auto present = [&](const fs::path& p) {
      tools::FileFault fault;
      // A false answer with a message is a fault; one without a message means that the file is
      // absent.
      if (tools::IsRegularInput(p, fault)) return true;
      if (!fault.message.empty()) Fail(fault);
      return false;
    };
    auto require = [&](const char* name) {
      const fs::path p = folder / name;
      if (!present(p)) Fail(p, "missing (every issue needs it)", exit_code::kNoInput);
      return p;
    };
    Issue issue;
    const fs::path psf = folder / "font.psf", sheet = folder / "font.png";
    const bool has_psf = present(psf), has_sheet = present(sheet);
    std::string font_name = "the default font";
    if (has_psf && has_sheet) Fail(sheet, "the folder holds font.psf too; give one font");
    if (has_psf) {
      issue.font = ReadPsfFont(psf);
      font_name = "font.psf";
      CheckFontRoles(psf, issue.font);
    } else if (has_sheet) {
      issue.font = ReadFontSheet(sheet);
      font_name = "font.png";
      CheckFontRoles(sheet, issue.font);
    } else {
      issue.font = DefaultFont();
    }
    issue.title_picture = ReadTitlePicture(require("title.png"), options, result.notes);
    const fs::path cursor = folder / "cursor.png";
    issue.cursor = present(cursor) ? ReadCursor(cursor) : DefaultCursor();

    // Refers to issue.font, so the issue may be moved away only after the last text is encoded.
    const TextEncoder encoder(issue.font, font_name);
    std::array<std::vector<SectionReader::ReadEntry>, kSectionCount> read;
    std::array<fs::path, kSectionCount> files;
    for (int s = 0; s < kSectionCount; ++s) {
      files[s] = require(("section" + std::to_string(s + 1) + ".txt").c_str());
      read[s] = SectionReader(files[s], encoder).Read();
      // Copied rather than moved, as the count below still needs the entries' lines.
      for (auto& e : read[s]) issue.sections[s].push_back(e.entry);
    }
    issue.tunes = ReadTunes(require("tunes.txt"), encoder);

    const uint32_t needed = RecordsNeeded(issue);
    if (needed > issue::kRecordCount) {
      // Name the first article that no longer fits: lists come first, then
      // the articles in section order.
      uint32_t used = uint32_t(issue.tunes.size()) + 1;
      for (const auto& section : issue.sections) used += uint32_t(section.size()) + 1;
      for (int s = 0; s < kSectionCount; ++s) {
        for (const auto& e : read[s]) {
          used += uint32_t(e.entry.lines.size()) + 1;
          if (used > issue::kRecordCount)
            Fail(files[s], e.title_pos,
                 "this article does not fit: the issue needs " + std::to_string(needed) +
                     " text records in all, and a DataFile holds 3,288");
        }
      }
    }
    result.issue = std::move(issue);
  } catch (const SourceFault& fault) {
    result.error = fault.message;
    result.exit_code = fault.exit_code;
    // Notes gathered before the fault are dropped, so a failed read gives just the error.
    result.notes.clear();
  }
  return result;
}

}  // namespace foliant::issue_tool
