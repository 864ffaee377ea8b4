#include "search.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "archive/archive_issue.h"
#include "input_issue.h"
#include "issue/issue_data.h"
#include "platform_interface/exit_codes.h"
#include "text_codec.h"
#include "text_command.h"
#include "tool_files.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

struct Fold {
  char32_t upper, lower, base;
};
constexpr Fold kPolish[] = {
    {U'Ą', U'ą', U'a'}, {U'Ć', U'ć', U'c'}, {U'Ę', U'ę', U'e'},
    {U'Ł', U'ł', U'l'}, {U'Ń', U'ń', U'n'}, {U'Ó', U'ó', U'o'},
    {U'Ś', U'ś', U's'}, {U'Ź', U'ź', U'z'}, {U'Ż', U'ż', U'z'},
};

void AppendCodes(std::string& out, std::span<const uint8_t> codes) {
  for (uint8_t code : codes) AppendUtf8(out, DecodeCode(code));
}

// The line as shown, spaces trimmed, each match between "**".
std::string MarkedLine(const Line& line, const std::vector<std::pair<int, int>>& matches) {
  int first = 0, last = kLineChars;
  auto blank = [&](int i) { return line[size_t(i)] == 0 || line[size_t(i)] == ' '; };
  while (first < last && blank(first)) ++first;
  while (last > first && blank(last - 1)) --last;
  std::string out;
  int at = first;
  const std::span<const uint8_t> codes(line);
  for (const auto& [start, length] : matches) {
    const int from = std::max(start, at);
    AppendCodes(out, codes.subspan(size_t(at), size_t(std::max(0, from - at))));
    out += "**";
    AppendCodes(out, codes.subspan(size_t(start), size_t(length)));
    out += "**";
    at = start + length;
  }
  if (at < last) AppendCodes(out, codes.subspan(size_t(at), size_t(last - at)));
  return out;
}

// A page's text as it reads on: the lines with text, each without the
// blanks around it, one space standing for each line break between two of
// them. An empty line (a paragraph's end) ends a run; so does the page.
struct PageRun {
  std::vector<uint8_t> codes;
  std::vector<int> line, column;  // of each code; column -1 for a line break
};

std::vector<PageRun> PageRuns(const Page& page) {
  std::vector<PageRun> runs;
  bool open = false;
  for (int l = 0; l < kPageLines; ++l) {
    const Line& line = page[size_t(l)];
    auto blank = [&](int i) { return line[size_t(i)] == 0 || line[size_t(i)] == ' '; };
    int first = 0, last = kLineChars;
    while (first < last && blank(first)) ++first;
    while (last > first && blank(last - 1)) --last;
    if (first == last) {
      open = false;
      continue;
    }
    if (!open) runs.emplace_back();
    PageRun& run = runs.back();
    if (open) {
      run.codes.push_back(' ');
      run.line.push_back(l - 1);
      run.column.push_back(-1);
    }
    for (int i = first; i < last; ++i) {
      run.codes.push_back(line[size_t(i)]);
      run.line.push_back(l);
      run.column.push_back(i);
    }
    open = true;
  }
  return runs;
}

// The lines of a page that matches touch, each with its parts of them: a
// match that crosses a line break joins the lines on both sides.
struct MatchedLines {
  int first = 0;
  std::vector<std::vector<std::pair<int, int>>> parts;  // of lines first, first + 1, ...
};

std::vector<MatchedLines> MatchPage(const Matcher& matcher, const Page& page) {
  std::vector<MatchedLines> found;
  for (const PageRun& run : PageRuns(page)) {
    for (const auto& [start, length] : matcher.Find(run.codes)) {
      const int from_line = run.line[size_t(start)];
      if (found.empty() || from_line > found.back().first + int(found.back().parts.size()) - 1)
        found.push_back({from_line, {}});
      MatchedLines& lines = found.back();
      for (int i = start; i < start + length; ++i) {
        if (run.column[size_t(i)] < 0) continue;  // the break itself
        const size_t at = size_t(run.line[size_t(i)] - lines.first);
        if (at >= lines.parts.size()) lines.parts.resize(at + 1);
        auto& parts = lines.parts[at];
        if (!parts.empty() && parts.back().first + parts.back().second == run.column[size_t(i)])
          ++parts.back().second;
        else
          parts.emplace_back(run.column[size_t(i)], 1);
      }
    }
  }
  return found;
}

// The text of an issue file, reading only what holds it: the index record
// and the text records at once, and a record that a start number puts
// elsewhere on its own. Returns 0, or the exit code with `error` (the
// messages of reading the whole file).
int ReadSearchedText(const fs::path& file, std::optional<IssueText>& text, std::string& error) {
  tools::FileFault fault;
  const auto input = tools::InputFile::Open(file, kMaxIssueFileBytes, "an issue file", fault);
  if (!input) {
    error = fault.message;
    return fault.exit_code;
  }
  constexpr uint64_t kFirst = issue::kIndexOffset, kEnd = issue::kFontOffset;
  const uint64_t end = std::min<uint64_t>(input->size(), kEnd);
  std::vector<uint8_t> block(end > kFirst ? size_t(end - kFirst) : 0);
  if (!input->ReadAt(kFirst, block.data(), block.size())) {
    error = file.string() + ": cannot read the file";
    return exit_code::kNoInput;
  }
  const RecordRead read = [&](uint64_t offset, uint8_t* record) {
    if (offset >= kFirst && offset - kFirst + issue::kRecordBytes <= block.size()) {
      std::memcpy(record, block.data() + (offset - kFirst), issue::kRecordBytes);
      return true;
    }
    return input->ReadAt(offset, record, issue::kRecordBytes);
  };
  text = ReadIssueText(input->size(), read, error);
  if (!text) {
    error = file.string() + ": " + error;
    return exit_code::kDataErr;
  }
  return exit_code::kOk;
}

}  // namespace

char32_t FoldChar(char32_t c, bool exact) {
  if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
  for (const Fold& f : kPolish) {
    if (c == f.upper || c == f.lower) return exact ? f.lower : f.base;
  }
  return c;
}

std::optional<Matcher> Matcher::Make(std::string_view pattern, bool exact, std::string& error) {
  size_t bad = 0;
  const auto chars = DecodeUtf8(pattern, bad);
  if (!chars) {
    error = "the pattern is not UTF-8 (byte " + std::to_string(bad + 1) + ")";
    return std::nullopt;
  }
  if (chars->empty()) {
    error = "the pattern is empty";
    return std::nullopt;
  }
  Matcher m;
  // Each code folds to the code of its folded character; a character the
  // issue's set cannot hold (a CP437 code of a file the tool did not make)
  // stays itself.
  std::array<char32_t, 256> shown{};
  for (int code = 0; code < 256; ++code) {
    shown[size_t(code)] = DecodeCode(uint8_t(code));
    const auto folded = EncodeChar(FoldChar(shown[size_t(code)], exact));
    m.fold_[size_t(code)] = folded ? *folded : uint8_t(code);
  }
  for (char32_t c : *chars) {
    if (const auto code = EncodeChar(FoldChar(c, exact))) {
      m.pattern_ += char(*code);
      continue;
    }
    bool found = false;
    for (int code = 0; code < 256 && !found; ++code) {
      if (shown[size_t(code)] == c) {
        m.pattern_ += char(m.fold_[size_t(code)]);
        found = true;
      }
    }
    if (!found) m.possible_ = false;
  }
  return m;
}

std::vector<std::pair<int, int>> Matcher::Find(std::span<const uint8_t> codes) const {
  std::vector<std::pair<int, int>> found;
  if (!possible_ || codes.size() < pattern_.size()) return found;
  std::string folded(codes.size(), '\0');
  for (size_t i = 0; i < codes.size(); ++i) folded[i] = char(fold_[codes[i]]);
  const std::string_view view(folded);
  for (size_t at = view.find(pattern_); at != std::string_view::npos;
       at = view.find(pattern_, at + pattern_.size()))
    found.emplace_back(int(at), int(pattern_.size()));
  return found;
}

bool SearchIssue(const Matcher& matcher, const IssueText& text, const std::string& name,
                 std::ostream& out) {
  bool matched = false;
  for (int s = 0; s < kSectionCount; ++s) {
    const auto& entries = text.sections[size_t(s)];
    for (size_t e = 0; e < entries.size(); ++e) {
      const TextEntry& entry = entries[e];
      const std::string where = name + ": section " + std::to_string(s + 1) + ", entry " +
                                std::to_string(e + 1) + " \"" + TitleText(entry.title) + "\", ";
      Line title_line{};
      std::copy(entry.title.begin(), entry.title.end(), title_line.begin());
      if (const auto matches = matcher.Find(entry.title); !matches.empty()) {
        out << where << "title: " << MarkedLine(title_line, matches) << "\n";
        matched = true;
      }
      for (size_t p = 0; p < entry.pages.size(); ++p) {
        Page page = entry.pages[p];
        BlankPictureMarkers(page);  // what the reader shows
        for (const MatchedLines& lines : MatchPage(matcher, page)) {
          out << where << "page " << p + 1 << ": ";
          for (size_t l = 0; l < lines.parts.size(); ++l)
            out << (l ? " / " : "") << MarkedLine(page[size_t(lines.first) + l], lines.parts[l]);
          out << "\n";
          matched = true;
        }
      }
    }
  }
  return matched;
}

int Search(const std::string& pattern, const std::vector<fs::path>& issues, bool exact,
           std::ostream& out, std::ostream& err) {
  std::string error;
  const auto matcher = Matcher::Make(pattern, exact, error);
  if (!matcher) {
    err << "foliant-issue search: " << error << "\n";
    return exit_code::kUsage;
  }
  bool matched = false;
  int failure = exit_code::kOk;
  // An archive of several issues is searched through every one of them; an
  // issue file is read only where its text is.
  std::vector<IssueRef> refs(issues.begin(), issues.end());
  for (size_t i = 0; i < refs.size(); ++i) {
    std::optional<IssueText> text;
    std::string name = refs[i].file.string();
    int code = exit_code::kOk;
    if (refs[i].member.empty() && !archive::IsArchiveFile(refs[i].file)) {
      code = ReadSearchedText(refs[i].file, text, error);
    } else {
      InputIssue issue;
      std::vector<std::string> notes;
      code = OpenInputIssue(refs[i], issue, error, refs[i].member.empty() ? &notes : nullptr);
      for (const std::string& note : notes) err << "foliant-issue search: note: " << note << "\n";
      if (code == exit_code::kUsage && refs[i].member.empty() && issue.issues.size() > 1) {
        std::vector<IssueRef> each;
        for (const std::string& member : issue.issues) each.emplace_back(refs[i].file, member);
        refs.insert(refs.begin() + std::ptrdiff_t(i) + 1, each.begin(), each.end());
        continue;
      }
      name = issue.name;
      if (code == exit_code::kOk) {
        text = ReadIssueText(issue.bytes, error);
        if (!text) {
          error = issue.name + ": " + error;
          code = exit_code::kDataErr;
        }
      }
    }
    if (code != exit_code::kOk) {
      err << "foliant-issue search: " << error << "\n";
      if (failure == exit_code::kOk) failure = code;
      continue;
    }
    matched = SearchIssue(*matcher, *text, name, out) || matched;
  }
  out.flush();
  if (failure != exit_code::kOk) return failure;
  return matched ? exit_code::kOk : exit_code::kRefusedOrFaults;
}

}  // namespace foliant::issue_tool
