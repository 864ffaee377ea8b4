// What the readers of a source folder's files share: the log of faults
// found, the reading of a file's bytes and of a text file line by line,
// and the encoding of text into the issue's character set. Each kind of
// source file has a reader of its own (source_font.cc, source_cursor.cc,
// source_title.cc, source_sections.cc, source_tunes.cc, source_warnings.cc);
// source_reader.cc reads the folder through them.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "issue_model.h"
#include "platform_interface/exit_codes.h"
#include "png_io.h"
#include "source_reader.h"
#include "text_codec.h"
#include "tool_files.h"

namespace foliant::issue_tool::source_files {
namespace fs = std::filesystem;

struct Pos {
  int line = 0, column = 0;
};

// A fault that ends the reading of one file (a file missing or unreadable,
// a picture or font that cannot be taken): the others are still read.
struct FileStop {
  SourceFault fault;
};

SourceFault MakeFault(const fs::path& file, Pos pos, std::string message,
                      int code = exit_code::kRefusedOrFaults);

// Stops the reading of the file (a FileStop).
[[noreturn]] void Fail(const fs::path& file, const std::string& message,
                       int code = exit_code::kRefusedOrFaults);
[[noreturn]] void Fail(const tools::FileFault& fault);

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
  void FillLines(const fs::path& file, const std::string& bytes);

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

// The bytes of `file`, at most `cap` of them; a file that cannot be read
// stops its reading.
std::vector<uint8_t> ReadBytes(const fs::path& file, uint64_t cap, const char* what);
std::string ReadFile(const fs::path& file);

// A PNG that must be `size` pixels: one of another size is refused from
// its header, before it is decoded, with "`what` is W x H pixels; it must
// be w x h`suffix`".
PngImage ReadPicture(const fs::path& file, PngSize size, const std::string& what,
                     const std::string& suffix = "");

// Whether glyph `code` of `font` has no pixel set.
bool IsBlankGlyph(const std::array<uint8_t, issue::kFontBytes>& font, uint8_t code);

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
size_t PrepareLine(SourceLine& line, TextContext& context);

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

inline bool IsSpace(char32_t c) { return c == U' ' || c == U'\t'; }

inline std::u32string_view Trim(std::u32string_view s) {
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
  Coded Encode(const fs::path& file, const SourceLine& line, size_t from, size_t to) const;

  TextContext& context() const { return context_; }

 private:
  const std::array<uint8_t, issue::kFontBytes>& font_;
  std::string font_name_;
  TextContext& context_;
};

// A backslash before one of # = | { \ at the start of a line makes that
// character plain text.
bool IsEscaped(char32_t c);

// One kind of source file each: each stops its file's reading (FileStop)
// or logs its faults and goes on.

// font.psf or font.psf.gz (a PSF font) and font.png (a sheet of glyphs);
// CheckFontRoles refuses a font whose glyphs the reader's lists need blank
// or drawn are not.
std::array<uint8_t, issue::kFontBytes> ReadPsfFont(const fs::path& file);
std::array<uint8_t, issue::kFontBytes> ReadFontSheet(const fs::path& file);
void CheckFontRoles(const fs::path& file, const std::array<uint8_t, issue::kFontBytes>& font);

// cursor.png.
std::array<uint8_t, issue::kCursorBytes> ReadCursor(const fs::path& file);

// title.png in the title palette (re-indexed or mapped when it is not, with
// a note), with its warnings.
std::vector<uint8_t> ReadTitlePicture(const fs::path& file, const SourceOptions& options,
                                      std::vector<std::string>& notes,
                                      std::vector<std::string>& warnings);

// sectionN.txt: its entries, each with where its title line is.
struct SectionEntry {
  Entry entry;
  Pos title_pos;
};
std::vector<SectionEntry> ReadSection(const fs::path& file, const TextEncoder& encoder);

// tunes.txt: the tunes' titles.
std::vector<Title> ReadTunes(const fs::path& file, const TextEncoder& encoder);

// The tune files of the source: tunes/1.mod for tune 1 and so on, each
// loaded as the reader's sound kit loads it. No tunes/ folder: no tunes.
std::vector<SourceTune> ReadTuneFiles(const fs::path& folder, size_t titles, FaultLog& log,
                                      std::vector<std::string>& warnings);

// Files in the folder that pack does not read, each with a word on why.
void WarnUnknownFiles(const fs::path& folder, std::vector<std::string>& warnings);

}  // namespace foliant::issue_tool::source_files
