#include "source_reader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "code_pages.h"
#include "platform/exit_codes.h"
#include "png_io.h"
#include "psf_font.h"
#include "text_codec.h"
#include "text_nfc.h"
#include "title_check.h"
#include "title_mapping.h"
#include "tool_files.h"
#include "tune_check.h"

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

struct Pos {
  int line = 0, column = 0;
};

// A fault that ends the reading of one file (a file missing or unreadable,
// a picture or font that cannot be taken): the others are still read.
struct FileStop {
  SourceFault fault;
};

SourceFault MakeFault(const fs::path& file, Pos pos, std::string message,
                      int code = exit_code::kRefusedOrFaults) {
  SourceFault f;
  f.file = file.string();
  f.line = pos.line;
  f.column = pos.column;
  f.message = std::move(message);
  f.exit_code = code;
  return f;
}

[[noreturn]] void Fail(const fs::path& file, const std::string& message,
                       int code = exit_code::kRefusedOrFaults) {
  throw FileStop{MakeFault(file, {}, message, code)};
}
[[noreturn]] void Fail(const tools::FileFault& fault) {
  SourceFault f;
  f.message = fault.message;  // names the file already
  f.exit_code = fault.exit_code;
  throw FileStop{std::move(f)};
}

// Every fault found, up to kMaxFaults; repeats of one kind of fault in one
// file (the same character, a tab) are counted on the first.
class FaultLog {
 public:
  void Add(SourceFault fault, const std::string& group = "") {
    ++added_;
    if (!group.empty()) {
      const std::string key = fault.file + '\n' + group;
      if (const auto it = groups_.find(key); it != groups_.end()) {
        SourceFault& first = faults_[it->second];
        ++first.count;
        if (first.also.size() < kNamedRepeats) first.also.emplace_back(fault.line, fault.column);
        return;
      }
      if (faults_.size() < kMaxFaults) groups_[key] = faults_.size();
    }
    if (faults_.size() == kMaxFaults) {
      ++not_kept_;
      return;
    }
    faults_.push_back(std::move(fault));
  }

  // Gives each fault of `file` the text of its source line.
  void FillLines(const fs::path& file, const std::string& bytes) {
    const std::string name = file.string();
    std::map<int, std::vector<SourceFault*>> wanted;
    for (SourceFault& f : faults_)
      if (f.file == name && f.line > 0 && f.text.empty()) wanted[f.line].push_back(&f);
    if (wanted.empty()) return;
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int number = 1;
    for (auto it = wanted.begin(); it != wanted.end() && start <= bytes.size();) {
      size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      if (number == it->first) {
        std::string_view raw(bytes.data() + start, end - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string text;
        for (char32_t c : DecodeUtf8Lossy(raw)) AppendUtf8(text, c == U'\t' ? U' ' : c);
        for (SourceFault* f : it->second) f->text = text;
        ++it;
      }
      start = end + 1;
      ++number;
    }
  }

  bool empty() const { return faults_.empty(); }
  size_t added() const { return added_; }  // faults and repeats, all told
  std::vector<SourceFault>& faults() { return faults_; }
  size_t not_kept() const { return not_kept_; }

 private:
  static constexpr size_t kNamedRepeats = 5;
  std::vector<SourceFault> faults_;
  std::map<std::string, size_t> groups_;
  size_t not_kept_ = 0;
  size_t added_ = 0;
};

// What the reading of the text files does on the way: transliteration and
// what it changed, and what the hints need to know.
struct TextContext {
  explicit TextContext(FaultLog& l) : log(l) {}
  FaultLog& log;
  bool transliterate = false;
  std::map<char32_t, size_t> transliterated;    // character, times
  std::set<char32_t> typographic_faults;        // characters --transliterate would mend
  std::map<std::string, size_t> tabs_expanded;  // file, tabs
  bool tab_faults = false;                      // tabs that --transliterate would expand
  std::vector<std::string> not_utf8;            // files with malformed UTF-8
};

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
  if (png->width != size.width || png->height != size.height) refuse({png->width, png->height});
  return std::move(*png);
}

bool IsBlankGlyph(const std::array<uint8_t, issue::kFontBytes>& font, uint8_t code) {
  const auto* g = &font[size_t{code} * kGlyphHeight];
  return std::all_of(g, g + kGlyphHeight, [](uint8_t b) { return b == 0; });
}

// Text of one source line: its characters, and for each the column it
// came from (transliteration and composition change the count).
struct SourceLine {
  int number = 0;
  std::u32string text;
  std::vector<int> columns;  // empty: character i is at column i + 1

  int Column(size_t i) const {
    if (columns.empty()) return int(i) + 1;
    return i < columns.size() ? columns[i] : (columns.empty() ? 0 : columns.back()) + 1;
  }
  Pos At(size_t i) const { return {number, Column(i)}; }
};

// Composes decomposed letters and, when asked, transliterates and expands
// tabs (to the next multiple of 8 columns, as `expand` does; not in a
// comment); keeps the source columns. Returns the tabs expanded.
size_t PrepareLine(SourceLine& line, TextContext& context) {
  const bool combining = std::any_of(line.text.begin(), line.text.end(),
                                     [](char32_t c) { return c >= 0x300 && c < 0x370; });
  const bool tabs = context.transliterate && !(!line.text.empty() && line.text[0] == U'#') &&
                    line.text.find(U'\t') != std::u32string::npos;
  bool changes = combining || tabs;
  if (context.transliterate)
    changes = changes || std::any_of(line.text.begin(), line.text.end(),
                                     [](char32_t c) { return Transliteration(c).has_value(); });
  if (!changes) return 0;
  size_t expanded = 0;
  std::vector<size_t> origin;
  std::u32string text = line.text;
  if (combining) {
    text = ComposeNfc(line.text, origin);
  } else {
    origin.resize(text.size());
    for (size_t i = 0; i < origin.size(); ++i) origin[i] = i;
  }
  std::u32string out;
  std::vector<int> columns;
  for (size_t i = 0; i < text.size(); ++i) {
    const int column = int(origin[i]) + 1;
    if (tabs && text[i] == U'\t') {
      constexpr size_t kTabStop = 8;
      const size_t spaces = kTabStop - out.size() % kTabStop;
      out.append(spaces, U' ');
      columns.insert(columns.end(), spaces, column);
      ++expanded;
      continue;
    }
    const auto plain =
        context.transliterate && !EncodeChar(text[i]) ? Transliteration(text[i]) : std::nullopt;
    if (!plain) {
      out += text[i];
      columns.push_back(column);
      continue;
    }
    ++context.transliterated[text[i]];
    for (char c : *plain) {
      out += char32_t(c);
      columns.push_back(column);
    }
  }
  line.text = std::move(out);
  line.columns = std::move(columns);
  return expanded;
}

// Calls `take` with each line of a text file in turn, so that only one line
// is held decoded at a time. A line of malformed UTF-8 is a fault and is
// left out.
template <typename Take>
void ForEachLine(const fs::path& file, TextContext& context, Take take) {
  const std::string bytes = ReadFile(file);
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark
  SourceLine line;
  line.number = 1;
  bool bad_file = false;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view raw(bytes.data() + start, end - start);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    size_t bad = 0;
    auto text = DecodeUtf8(raw, bad);
    if (!text) {
      size_t ignored = 0;
      const auto before = DecodeUtf8(raw.substr(0, bad), ignored);
      context.log.Add(
          MakeFault(file, {line.number, int(before ? before->size() : 0) + 1}, "malformed UTF-8"),
          "utf8");
      bad_file = true;
    } else {
      line.text = std::move(*text);
      line.columns.clear();
      if (const size_t tabs = PrepareLine(line, context))
        context.tabs_expanded[file.string()] += tabs;
      take(std::as_const(line));
    }
    start = end + 1;
    ++line.number;
  }
  if (bad_file) context.not_utf8.push_back(file.string());
  context.log.FillLines(file, bytes);
}

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t'; }

std::u32string_view Trim(std::u32string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Text in the issue's character set, with the source position of each code.
struct Coded {
  std::vector<uint8_t> codes;
  std::vector<Pos> where;
};

class TextEncoder {
 public:
  TextEncoder(const std::array<uint8_t, issue::kFontBytes>& font, std::string font_name,
              TextContext& context)
      : font_(font), font_name_(std::move(font_name)), context_(context) {}

  // Encodes line.text[from, to). A character the issue cannot hold is a
  // fault and gives '?', so that the reading goes on.
  Coded Encode(const fs::path& file, const SourceLine& line, size_t from, size_t to) const {
    Coded out;
    for (size_t i = from; i < to; ++i) {
      char32_t c = line.text[i];
      const Pos pos = line.At(i);
      if (c == U'\t') {
        context_.log.Add(MakeFault(file, pos, "a tab character: use spaces"), "tab");
        context_.tab_faults = true;
        c = U' ';
      }
      auto code = EncodeChar(c);
      if (!code) {
        if (Transliteration(c)) context_.typographic_faults.insert(c);
        context_.log.Add(
            MakeFault(file, pos,
                      "character " + DescribeChar(c) +
                          " is not in the issue's character set (ASCII and the 18 Polish "
                          "letters)"),
            "char " + std::to_string(uint32_t(c)));
        code = uint8_t('?');
      } else if (*code != 0x20 && IsBlankGlyph(font_, *code)) {
        context_.log.Add(
            MakeFault(file, pos,
                      "character " + DescribeChar(c) + " has a blank glyph in " + font_name_),
            "blank " + std::to_string(uint32_t(c)));
      }
      out.codes.push_back(*code);
      out.where.push_back(pos);
    }
    return out;
  }

  TextContext& context() const { return context_; }

 private:
  const std::array<uint8_t, issue::kFontBytes>& font_;
  std::string font_name_;
  TextContext& context_;
};

// Where a text line's content starts: a backslash before one of # = | { \ at
// the start of a line makes that character plain text.
bool IsEscaped(char32_t c) {
  return std::u32string_view(U"#=|{\\").find(c) != std::u32string_view::npos;
}

size_t TextStart(const std::u32string& text) {
  return text.size() >= 2 && text[0] == U'\\' && IsEscaped(text[1]) ? 1 : 0;
}

// A paragraph line that ends in a space and a backslash breaks the line
// there (verse, dialogue); a line of only a backslash breaks it too.
bool EndsInBreak(const std::u32string& text, size_t from) {
  const std::u32string_view t = Trim(std::u32string_view(text).substr(from));
  if (t == U"\\") return true;
  return t.size() >= 2 && t.back() == U'\\' && t[t.size() - 2] == U' ';
}

// One article line being built, with where each of its codes came from.
struct BuiltLine {
  Coded text;
  Pos origin;  // the source line that produced it
};

class SectionReader {
 public:
  SectionReader(fs::path file, const TextEncoder& encoder)
      : file_(std::move(file)), encoder_(encoder), log_(encoder.context().log) {}

  struct ReadEntry {
    Entry entry;
    Pos title_pos;
  };

  std::vector<ReadEntry> Read() {
    ForEachLine(file_, encoder_.context(), [&](const SourceLine& line) { ReadLine(line); });
    FinishEntry();
    return std::move(entries_);
  }

 private:
  void Report(Pos pos, std::string message, const std::string& group = "") {
    log_.Add(MakeFault(file_, pos, std::move(message)), group);
  }

  void ReadLine(const SourceLine& line) {
    const std::u32string& t = line.text;
    if (!t.empty() && t[0] == U'#') return;  // a comment
    if (t.compare(0, 2, U"==") == 0) {
      StartEntry(line);
      return;
    }
    const std::u32string_view trimmed = Trim(t);
    if (!in_entry_) {
      if (trimmed.empty()) return;
      Report(line.At(0), "text before the first \"== title\" line", "before");
      return;
    }
    if (trimmed.empty()) {
      FlushParagraph();
      AddLine({}, {line.number, 1});
      return;
    }
    if (t[0] == U'|') {
      FlushParagraph();
      if (t.size() == 1) {
        AddLine({}, {line.number, 1});
        return;
      }
      size_t from = 2;
      if (t[1] != U' ') {
        Report(line.At(1), "a verbatim line starts with \"| \" (a bar and a space)");
        from = 1;
      }
      // Spaces at the end of a verbatim line are padding: they do not count
      // toward its 44 characters (but "|  " is a line of one space, which
      // an article keeps where it would drop an empty line).
      Coded text = encoder_.Encode(file_, line, from, t.size());
      size_t used = text.codes.size();
      while (used > 0 && text.codes[used - 1] == ' ') --used;
      if (used > size_t(kLineChars))
        Report(text.where[kLineChars], "a verbatim line holds at most 44 characters");
      if (text.codes.size() > size_t(kLineChars)) {
        text.codes.resize(kLineChars);
        text.where.resize(kLineChars);
      }
      AddLine(std::move(text), {line.number, 1});
      return;
    }
    if (trimmed.front() == U'{' && trimmed.back() == U'}') {
      ReadDirective(trimmed, line.At(size_t(trimmed.data() - t.data())));
      return;
    }
    const size_t start = TextStart(t);
    if (EndsInBreak(t, start)) {
      size_t to = t.size();
      while (to > start && IsSpace(t[to - 1])) --to;
      AddWords(line, start, to - 1);  // without the backslash
      EmitParagraphLine();
      return;
    }
    AddWords(line, start, t.size());
  }

  // {page} and {picture NNN}, spaces inside the braces allowed.
  void ReadDirective(std::u32string_view d, Pos pos) {
    FlushParagraph();
    const std::u32string_view inner = Trim(d.substr(1, d.size() - 2));
    if (inner == U"page") {
      if (lines_.empty()) return;  // the article starts on a page anyway
      const Pos origin = pos;
      while ((lines_.size() + blanks_) % 18 != 0) AddLine({}, origin);
      return;
    }
    if (inner.compare(0, 7, U"picture") == 0 && (inner.size() == 7 || IsSpace(inner[7]))) {
      std::u32string_view rest = Trim(inner.substr(7));
      if (rest.size() == 3 && std::all_of(rest.begin(), rest.end(),
                                          [](char32_t c) { return c >= U'0' && c <= U'9'; })) {
        Coded marker;
        for (char c : std::string("picture")) marker.codes.push_back(uint8_t(c));
        for (char32_t c : rest) marker.codes.push_back(uint8_t(c));
        marker.where.assign(marker.codes.size(), pos);
        AddLine(std::move(marker), pos);
        return;
      }
      Report(pos, "a picture marker is {picture NNN}, with three digits");
      return;
    }
    Report(pos,
           "unknown directive (only {page} and {picture NNN}; write \\{ for text that starts "
           "with a brace)");
  }

  void StartEntry(const SourceLine& line) {
    FinishEntry();
    if (entries_.size() + extra_entries_ >= size_t(kMaxEntries)) {
      if (extra_entries_++ == 0)
        Report({line.number, 1}, "a 19th entry: a section holds at most 18");
    }
    const std::u32string& t = line.text;
    size_t from = 2, to = t.size();
    while (from < to && IsSpace(t[from])) ++from;
    while (to > from && IsSpace(t[to - 1])) --to;
    Coded title = encoder_.Encode(file_, line, from, to);
    if (title.codes.size() > size_t(kTitleChars)) {
      Report(title.where[kTitleChars], "a title holds at most 40 characters");
      title.codes.resize(kTitleChars);
    }
    current_ = ReadEntry{Entry{MakeTitle(title.codes), {}}, {line.number, 1}};
    in_entry_ = true;
    full_ = false;
    faults_at_start_ = log_.added();
    lines_.clear();
    blank_origins_.clear();
    blanks_ = 0;
    current_line_ = {};
  }

  // Empty lines are held back until a line with text follows: leading ones
  // are dropped, those at the end of the article too. Only the origins that
  // can still be named are kept, so that a file of empty lines costs nothing.
  void AddLine(Coded text, Pos origin) {
    if (full_) return;
    if (text.codes.empty()) {
      if (lines_.empty()) return;
      if (blank_origins_.size() <= kMaxArticleLines) blank_origins_.push_back(origin);
      ++blanks_;
      return;
    }
    for (size_t i = 0; i < blanks_ && !full_; ++i) PushLine({}, blank_origins_[i]);
    blank_origins_.clear();
    blanks_ = 0;
    PushLine(std::move(text), origin);
  }

  // Takes one line of the article; the article fails at its 360th, and the
  // rest of it is not kept.
  void PushLine(Coded text, Pos origin) {
    if (full_) return;
    if (lines_.size() == kMaxArticleLines) {
      Report(origin, "the article of " + TitleText() +
                         " reaches its 360th line here; an article holds at most 359");
      full_ = true;
      return;
    }
    lines_.push_back({std::move(text), origin});
    CheckLine(lines_.back());
  }

  void AddWords(const SourceLine& line, size_t from, size_t to) {
    size_t i = from;
    const std::u32string& t = line.text;
    while (i < to) {
      while (i < to && t[i] == U' ') ++i;
      size_t end = i;
      while (end < to && t[end] != U' ') ++end;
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
      const size_t pieces = (to - from + kLineChars - 1) / kLineChars;
      for (size_t k = 0; k < pieces && !full_; ++k) {
        const size_t a = from + k * kLineChars;
        current = encoder_.Encode(file_, line, a, std::min(to, a + kLineChars));
        if (k + 1 < pieces) EmitParagraphLine();
      }
      return;
    }
    Coded word = encoder_.Encode(file_, line, from, to);
    if (current.codes.empty()) {
      current = std::move(word);
    } else if (current.codes.size() + 1 + word.codes.size() <= kLineChars) {
      current.codes.push_back(' ');
      current.where.push_back(current.where.back());
      current.codes.insert(current.codes.end(), word.codes.begin(), word.codes.end());
      current.where.insert(current.where.end(), word.where.begin(), word.where.end());
    } else {
      EmitParagraphLine();
      current = std::move(word);
    }
  }

  void EmitParagraphLine() {
    if (current_line_.codes.empty()) return;
    const Pos origin = current_line_.where.front();
    AddLine(std::exchange(current_line_, {}), origin);
  }

  void FlushParagraph() { EmitParagraphLine(); }

  void FinishEntry() {
    if (!in_entry_) return;
    FlushParagraph();
    in_entry_ = false;
    // An entry whose lines were all faults has its faults told already.
    if (lines_.empty() && log_.added() == faults_at_start_) {
      Report(current_.title_pos, "the entry " + TitleText() + " has no text");
      return;
    }
    if (lines_.empty()) {
      return;
    }
    if (full_ || entries_.size() >= size_t(kMaxEntries)) return;  // faults already
    for (const BuiltLine& l : lines_) current_.entry.lines.push_back(MakeLine(l.text.codes));
    entries_.push_back(std::move(current_));
  }

  void CheckLine(const BuiltLine& l) {
    const auto& c = l.text.codes;
    const std::string_view text(reinterpret_cast<const char*>(c.data()), c.size());
    if (text.compare(0, 3, "d2d") == 0)
      Report(l.text.where[0],
             "an article line that begins with \"d2d\" would end the article (the end marker)");
    const size_t p = text.find("picture");
    if (p == std::string_view::npos) return;
    auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    if (!(digit(p + 7) && digit(p + 8) && digit(p + 9)))
      Report(l.text.where[p],
             "\"picture\" not followed by three digits: the reader blanks 10 characters from "
             "\"picture\" on (use {picture NNN} for a picture marker)");
    else if (const size_t q = text.find("picture", p + 7); q != std::string_view::npos)
      Report(l.text.where[q], "a second \"picture\" in a line: the reader shows it");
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
  FaultLog& log_;
  std::vector<ReadEntry> entries_;
  size_t extra_entries_ = 0;  // entries past the 18th
  ReadEntry current_;
  bool in_entry_ = false;
  bool full_ = false;               // the article reached its 360th line
  size_t faults_at_start_ = 0;      // faults logged when the entry began
  std::vector<BuiltLine> lines_;    // at most 359
  std::vector<Pos> blank_origins_;  // of the empty lines held back, as far as they can be named
  size_t blanks_ = 0;               // empty lines held back
  Coded current_line_;              // the paragraph's line being filled
};

std::vector<Title> ReadTunes(const fs::path& file, const TextEncoder& encoder) {
  std::vector<Title> tunes;
  FaultLog& log = encoder.context().log;
  bool too_many = false;
  ForEachLine(file, encoder.context(), [&](const SourceLine& line) {
    const std::u32string& t = line.text;
    if (!t.empty() && t[0] == U'#') return;
    const std::u32string_view trimmed = Trim(t);
    if (trimmed.empty()) return;
    if (tunes.size() == kMaxTunes) {
      if (!too_many)
        log.Add(MakeFault(file, {line.number, 1},
                          "a 4th tune: an issue has at most 3 (m1.dat to m3.dat)"));
      too_many = true;
      return;
    }
    size_t from = size_t(trimmed.data() - t.data());
    const size_t to = from + trimmed.size();
    if (to - from >= 2 && t[from] == U'\\' && IsEscaped(t[from + 1])) ++from;
    Coded title = encoder.Encode(file, line, from, to);
    if (title.codes.size() > size_t(kTitleChars)) {
      log.Add(MakeFault(file, title.where[kTitleChars], "a title holds at most 40 characters"));
      title.codes.resize(kTitleChars);
    }
    tunes.push_back(MakeTitle(title.codes));
  });
  if (tunes.empty()) log.Add(MakeFault(file, {}, "no tune titles: an issue has 1 to 3"));
  return tunes;
}

std::vector<uint8_t> MapTitlePicture(const fs::path& file, PngImage& png,
                                     const SourceOptions& options,
                                     std::vector<std::string>& notes) {
  const auto palette = TitlePalette8();
  if (png.indexed && png.palette.size() <= palette.size() &&
      std::equal(png.palette.begin(), png.palette.end(), palette.begin()))
    return png.pixels;  // already in the title palette
  if (png.indexed) {
    if (auto reindexed = ReindexToTitlePalette(png.pixels, png.palette)) {
      notes.push_back(file.string() +
                      ": drawn in the title palette's colours in another order: re-indexed onto "
                      "its entries");
      return std::move(*reindexed);
    }
  }
  std::vector<uint8_t> rgba;
  if (png.indexed) {
    rgba.reserve(png.pixels.size() * 4);
    const size_t entries = png.palette.size() / 3;
    for (uint8_t i : png.pixels) {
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

std::vector<uint8_t> ReadTitlePicture(const fs::path& file, const SourceOptions& options,
                                      std::vector<std::string>& notes,
                                      std::vector<std::string>& warnings) {
  PngImage png = ReadPicture(file, {kTitleWidth, kTitleHeight}, "the title picture");
  std::vector<uint8_t> indexes = MapTitlePicture(file, png, options, notes);
  for (const std::string& w : TitlePictureWarnings(indexes))
    warnings.push_back(file.string() + ": " + w);
  return indexes;
}

std::array<uint8_t, issue::kCursorBytes> ReadCursor(const fs::path& file) {
  const PngImage png = ReadPicture(file, {issue::kCursorWidth, issue::kCursorHeight}, "the cursor");
  std::array<uint8_t, issue::kCursorBytes> cursor{};
  for (size_t p = 0; p < cursor.size(); ++p) {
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
      const bool ink =
          png.indexed ? png.pixels[p] != 0
                      : png.pixels[4 * p + 3] >= 128 && (png.pixels[4 * p] | png.pixels[4 * p + 1] |
                                                         png.pixels[4 * p + 2]) != 0;
      if (!ink) continue;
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

// The tune files of the source: tunes/1.mod for tune 1 and so on, each
// loaded as the reader's sound kit loads it. No tunes/ folder: no tunes.
std::vector<SourceTune> ReadTuneFiles(const fs::path& folder, size_t titles, FaultLog& log,
                                      std::vector<std::string>& warnings) {
  std::vector<SourceTune> tunes;
  const fs::path dir = folder / "tunes";
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec))) return tunes;
  if (!fs::is_directory(dir, ec))
    Fail(dir, "not a folder (the tunes are tunes/1.mod to tunes/3.mod)");
  for (size_t k = 1; k <= titles; ++k) {
    const std::string name = std::to_string(k) + ".mod";
    const fs::path file = dir / name;
    tools::FileFault fault;
    if (!tools::IsRegularInput(file, fault)) {
      log.Add(fault.message.empty()
                  ? MakeFault(file, {},
                              "missing: tune " + std::to_string(k) + " of tunes.txt needs it",
                              exit_code::kNoInput)
                  : MakeFault({}, {}, fault.message, fault.exit_code));
      continue;
    }
    auto bytes = tools::ReadInputFile(file, kMaxTuneFileBytes, "a tune", fault);
    if (!bytes) {
      log.Add(MakeFault({}, {}, fault.message, fault.exit_code));
      continue;
    }
    if (const int code = LoadTuneAsReaderDoes(dir, name); code != 0) {
      log.Add(MakeFault(file, {},
                        "the sound kit refuses it: " + KitErrorText(code) +
                            " (it plays ProTracker modules: M.K., FLT4, 8CHN and the like)"));
      continue;
    }
    tunes.push_back({file, std::move(*bytes)});
  }
  std::vector<std::string> others;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    bool used = false;
    for (size_t k = 1; k <= titles; ++k) used = used || name == std::to_string(k) + ".mod";
    if (!used && !name.empty() && name[0] != '.') others.push_back(it->path().string());
  }
  std::sort(others.begin(), others.end());
  for (const std::string& other : others)
    warnings.push_back(other + ": not a tune of tunes.txt; left out (tune k is tunes/k.mod, and " +
                       "tunes.txt has " + std::to_string(titles) + ")");
  return tunes;
}

}  // namespace

namespace {

// The files pack reads; anything else in the folder gets a warning.
bool IsKnownName(const std::string& name) {
  static const char* const kKnown[] = {
      "title.png",    "font.psf",     "font.psf.gz",  "font.png",  "cursor.png", "section1.txt",
      "section2.txt", "section3.txt", "section4.txt", "tunes.txt", "tunes"};
  return std::any_of(std::begin(kKnown), std::end(kKnown),
                     [&](const char* k) { return name == k; });
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Files in the folder that pack does not read, each with a word on why.
void WarnUnknownFiles(const fs::path& folder, std::vector<std::string>& warnings) {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (IsKnownName(name) || name.empty() || name[0] == '.' || name.back() == '~') continue;
    std::string why = "not a file pack reads; left out";
    const std::string lower = Lower(name);
    if (IsKnownName(lower))
      why += " (the name is " + lower + ", in small letters)";
    else if (lower.rfind("section", 0) == 0)
      why += " (an issue has section1.txt to section4.txt)";
    else if (lower.rfind("title.", 0) == 0)
      why += " (the title picture is title.png, a PNG)";
    else if (lower.rfind("font.", 0) == 0)
      why += " (a font is font.psf, font.psf.gz or font.png)";
    warnings.push_back((folder / name).string() + ": " + why);
  }
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string SourceFault::Headline() const {
  std::string s = file;
  if (line > 0) s += ":" + std::to_string(line) + ":" + std::to_string(column);
  s += (s.empty() ? "" : ": ") + message;
  if (count > 1) {
    s += ", " + std::to_string(count) + " times; first here";
    if (!also.empty()) {
      s += ", then at";
      for (size_t i = 0; i < also.size(); ++i)
        s +=
            (i ? ", " : " ") + std::to_string(also[i].first) + ":" + std::to_string(also[i].second);
      if (size_t(count) > also.size() + 1) s += ", ...";
    }
  }
  return s;
}

std::string RenderFaults(const SourceResult& result, const std::string& prefix) {
  std::string s;
  for (const SourceFault& f : result.faults) {
    s += prefix + f.Headline() + "\n";
    if (f.line > 0 && !f.text.empty()) {
      s += "    " + f.text + "\n    ";
      // The caret goes under the column: one place a character.
      s += std::string(size_t(std::max(f.column, 1) - 1), ' ') + "^\n";
    }
  }
  if (result.faults_not_kept > 0)
    s += prefix + "and " + std::to_string(result.faults_not_kept) + " more faults\n";
  for (const std::string& hint : result.hints) s += prefix + "note: " + hint + "\n";
  return s;
}

SourceResult ReadSource(const fs::path& folder, const SourceOptions& options) {
  SourceResult result;
  FaultLog log;
  TextContext context(log);
  context.transliterate = options.transliterate;
  // Runs one step of the reading; a fault that stops it is logged and the
  // next step goes on.
  auto step = [&](auto&& body) {
    try {
      body();
      return true;
    } catch (const FileStop& stop) {
      log.Add(stop.fault);
      return false;
    }
  };
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    step([&] {
      Fail(folder, fs::exists(folder, ec) ? "not a folder" : "no such folder", exit_code::kNoInput);
    });
  } else {
    // Whether an optional file is there; a folder or a pipe in its place is
    // refused.
    auto present = [&](const fs::path& p) {
      tools::FileFault fault;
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
    std::string font_name = "the default font";
    issue.font = DefaultFont();
    step([&] {
      const fs::path psf = folder / "font.psf", gz = folder / "font.psf.gz",
                     sheet = folder / "font.png";
      const bool has_psf = present(psf), has_gz = present(gz), has_sheet = present(sheet);
      if (int(has_psf) + int(has_gz) + int(has_sheet) > 1)
        Fail(has_sheet ? sheet : gz, std::string("the folder holds ") +
                                         (has_psf ? "font.psf" : "font.psf.gz") +
                                         " too; give one font");
      if (has_psf || has_gz) {
        const fs::path& file = has_psf ? psf : gz;
        issue.font = ReadPsfFont(file);
        font_name = file.filename().string();
        CheckFontRoles(file, issue.font);
      } else if (has_sheet) {
        issue.font = ReadFontSheet(sheet);
        font_name = "font.png";
        CheckFontRoles(sheet, issue.font);
      }
    });
    step([&] {
      issue.title_picture =
          ReadTitlePicture(require("title.png"), options, result.notes, result.warnings);
    });
    step([&] {
      const fs::path cursor = folder / "cursor.png";
      issue.cursor = present(cursor) ? ReadCursor(cursor) : DefaultCursor();
    });

    const TextEncoder encoder(issue.font, font_name, context);
    std::array<std::vector<SectionReader::ReadEntry>, kSectionCount> read;
    std::array<fs::path, kSectionCount> files;
    for (int s = 0; s < kSectionCount; ++s) {
      step([&] {
        files[s] = require(("section" + std::to_string(s + 1) + ".txt").c_str());
        read[s] = SectionReader(files[s], encoder).Read();
        for (auto& e : read[s]) issue.sections[s].push_back(e.entry);
      });
    }
    step([&] { issue.tunes = ReadTunes(require("tunes.txt"), encoder); });
    step([&] { result.tunes = ReadTuneFiles(folder, issue.tunes.size(), log, result.warnings); });

    if (log.empty()) {
      step([&] {
        const uint32_t needed = RecordsNeeded(issue);
        if (needed <= issue::kRecordCount) return;
        // Name the first article that no longer fits: lists come first,
        // then the articles in section order.
        uint32_t used = uint32_t(issue.tunes.size()) + 1;
        for (const auto& section : issue.sections) used += uint32_t(section.size()) + 1;
        for (int s = 0; s < kSectionCount; ++s) {
          for (const auto& e : read[s]) {
            used += uint32_t(e.entry.lines.size()) + 1;
            if (used > issue::kRecordCount)
              throw FileStop{MakeFault(files[s], e.title_pos,
                                       "this article does not fit: the issue needs " +
                                           std::to_string(needed) +
                                           " text records in all, and a DataFile holds 3,288")};
          }
        }
      });
    }
    if (log.empty()) result.issue = std::move(issue);
    WarnUnknownFiles(folder, result.warnings);
  }

  if (!context.transliterated.empty()) {
    std::string changed = "transliterated";
    size_t total = 0;
    for (const auto& [c, n] : context.transliterated) {
      std::string plain(*Transliteration(c));
      changed += (total ? ", " : " ") + std::to_string(n) + " x " + DescribeChar(c) + " to " +
                 (plain.empty() ? "nothing" : "'" + plain + "'");
      total += n;
    }
    result.notes.push_back(changed + " (" + Plural(total, "character", "characters") + " in all)");
  }
  for (const auto& [file, tabs] : context.tabs_expanded)
    result.notes.push_back(file + ": expanded " + Plural(tabs, "tab", "tabs") +
                           " to spaces, to the next multiple of 8 columns");
  if (context.tab_faults)
    result.hints.push_back(
        "pack with --transliterate to expand tabs to spaces, to the next multiple of 8 columns");
  if (!context.typographic_faults.empty())
    result.hints.push_back(
        "dashes, curly quotes, ellipses and no-break spaces are not in the character set: "
        "pack with --transliterate to write them as - \" ' ... and a space");
  for (const std::string& file : context.not_utf8)
    result.hints.push_back(file +
                           " is not UTF-8; if it was saved as Latin-2 or CP1250, convert it with "
                           "`iconv -f cp1250 -t utf-8`");

  result.faults = std::move(log.faults());
  result.faults_not_kept = log.not_kept();
  if (!result.faults.empty()) {
    result.issue.reset();
    result.error = result.faults.front().Headline();
    result.exit_code = result.faults.front().exit_code;
    result.notes.clear();
  }
  return result;
}

}  // namespace foliant::issue_tool
