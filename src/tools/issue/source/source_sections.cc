// sectionN.txt: the entries of a section, their titles, paragraphs,
// verbatim lines and directives.
#include <algorithm>
#include <string>

#include "source_parts.h"

namespace foliant::issue_tool::source_files {

namespace {

// Where a text line's content starts: after the backslash of an escape.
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

  std::vector<SectionEntry> Read() {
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
    current_ = SectionEntry{Entry{MakeTitle(title.codes), {}}, {line.number, 1}};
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
  std::vector<SectionEntry> entries_;
  size_t extra_entries_ = 0;  // entries past the 18th
  SectionEntry current_;
  bool in_entry_ = false;
  bool full_ = false;               // the article reached its 360th line
  size_t faults_at_start_ = 0;      // faults logged when the entry began
  std::vector<BuiltLine> lines_;    // at most 359
  std::vector<Pos> blank_origins_;  // of the empty lines held back, as far as they can be named
  size_t blanks_ = 0;               // empty lines held back
  Coded current_line_;              // the paragraph's line being filled
};

}  // namespace

std::vector<SectionEntry> ReadSection(const fs::path& file, const TextEncoder& encoder) {
  return SectionReader(file, encoder).Read();
}

}  // namespace foliant::issue_tool::source_files
