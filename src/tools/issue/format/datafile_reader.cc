/*
 * Decodes the scrambled, fixed-layout bytes of a DataFile in two ways that share RecordView and
 * ReadStartNumbers. The checker goes on past faults and collects them with counts, while
 * ReadDataFile stops at the first thing it cannot follow and otherwise builds an Issue. Both take
 * the same path: the five start numbers in the IndexRecord lead to four section lists and the tune
 * list, and each section entry's number leads to an article. Lists and articles alike are runs of
 * records closed by an end marker. The run ends are worked out once, when RecordView is built, so
 * following a number is a lookup and not a scan.
 */
#include "datafile_reader.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>

#include "common/message_quote.h"
#include "datafile_writer.h"
#include "host_files/input_file.h"

namespace foliant::issue_tool {
namespace {

using issue::kRecordBytes;
using issue::kRecordCount;
using issue::TextRecord;

// Below every record number, so it cannot be mistaken for a run's end; this is why ends are held
// as int and not uint32_t.
constexpr int kNoEnd = -1;

using host_files::Thousands;

// Two digits and an h, so code 10 is shown as "0Ah".
std::string Hex(uint8_t c) {
  char b[8];
  std::snprintf(b, sizeof b, "%02Xh", c);
  return b;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The records of a DataFile, unscrambled, as far as the file holds them,
// with the end of the run that each record begins.
class RecordView {
 public:
  // Copies and unscrambles the records, leaving the caller's bytes as they were. A file cut inside
  // a record loses that partial record, and bytes past the last record of the format are not taken
  // for records. A file too short for any record gives a count of 0.
  explicit RecordView(std::span<const uint8_t> bytes) {
    if (bytes.size() >= issue::kRecordsOffset) {
      const size_t whole = (bytes.size() - issue::kRecordsOffset) / kRecordBytes;
      count_ = uint32_t(std::min<size_t>(whole, kRecordCount));
    }
    records_.resize(count_);
    for (uint32_t n = 0; n < count_; ++n) {
      std::copy_n(bytes.begin() + issue::RecordOffset(uint16_t(n)), kRecordBytes,
                  records_[n].begin());
      issue::UnscrambleRecord(records_[n].data());
    }
    end_of_run_.assign(count_, kNoEnd);
    int next_end = kNoEnd;
    // Walks backwards so that each record takes the nearest end marker at or after it. With text
    // in records 0, 1 and 3 and a marker in 2, the ends are 2, 2, 2 and kNoEnd. A marker is its
    // own end, which makes a run that starts on one empty.
    for (int n = int(count_) - 1; n >= 0; --n) {
      if (issue::IsEndMarker(records_[n].data())) next_end = n;
      end_of_run_[n] = next_end;
    }
  }

  uint32_t count() const { return count_; }
  bool complete() const { return count_ == kRecordCount; }
  const TextRecord& operator[](uint32_t n) const { return records_[n]; }
  // The end marker of the run that starts at n, or kNoEnd.
  int EndOfRun(uint32_t n) const { return n < count_ ? end_of_run_[n] : kNoEnd; }
  // A run may start at record 0 or right after an end marker.
  bool StartsRun(uint32_t n) const {
    // For n = 0 the first test decides, so n - 1 is not worked out below zero. The bound on n - 1
    // keeps the lookup inside the records the file holds.
    return n == 0 || (n - 1 < count_ && issue::IsEndMarker(records_[n - 1].data()));
  }

 private:
  uint32_t count_ = 0;
  std::vector<TextRecord> records_;
  std::vector<int> end_of_run_;
};

// The default, digits false, also stands for a number that the file is too short to hold.
struct StartNumber {
  bool digits = false;
  uint16_t value = 0;
};

// Gives the four section starts and then the tune list's. The value is filled in even when its
// characters are not digits, so callers must look at digits before they use value.
std::array<StartNumber, 5> ReadStartNumbers(std::span<const uint8_t> bytes) {
  std::array<StartNumber, 5> out{};
  if (bytes.size() < issue::kIndexOffset + kRecordBytes) return out;
  const uint8_t* index = &bytes[issue::kIndexOffset];
  const issue::StartNumbers numbers = issue::DecodeStartNumbers(index);
  for (int j = 0; j < 5; ++j) {
    out[j].value = numbers[j];
    out[j].digits = true;
    for (int k = 0; k < 4; ++k) {
      const int i = 4 * j + k;
      // Undoes the key on one byte to test the character itself. The cast brings a negative
      // difference back into a byte, as in 10 - 200 = -190, which becomes 66. Start number j = 2
      // has its characters at i = 8 to 11.
      if (uint8_t(index[i] - issue::kRecordKey[i]) < '0' ||
          uint8_t(index[i] - issue::kRecordKey[i]) > '9')
        out[j].digits = false;
    }
  }
  return out;
}

// j counts from 0 while the messages count from 1: j = 0 gives "section 1's list" and j = 4 the
// tune list.
std::string ListName(int j) {
  return j < 4 ? "section " + std::to_string(j + 1) + "'s list" : "the tune list";
}

// Holds the state of one check. Run moves report_ out, so a Checker serves for a single Run.
// bytes_ and font_ only refer to the caller's data, which must outlive it.
class Checker {
 public:
  explicit Checker(std::span<const uint8_t> bytes) : bytes_(bytes), records_(bytes) {}

  CheckReport Run() {
    CheckSize();
    auto starts_with = [&](std::string_view line) {
      return bytes_.size() >= line.size() && std::equal(line.begin(), line.end(), bytes_.begin());
    };
    report_.launcher = starts_with(kLauncherLine) || starts_with(kOldLauncherLine);
    if (const auto program = ForeignLauncher(bytes_)) Fault(ForeignLauncherFault(*program));
    // Stays null when the file ends before the font does; the glyph checks are then skipped, not
    // reported as blank glyphs.
    font_ = bytes_.size() >= issue::kFontOffset + issue::kFontBytes ? &bytes_[issue::kFontOffset]
                                                                    : nullptr;
    CheckFont();
    // Without a whole IndexRecord there is nothing to follow. The size fault is already recorded,
    // and the counts stay 0.
    if (bytes_.size() < issue::kIndexOffset + kRecordBytes) return std::move(report_);
    const auto starts = ReadStartNumbers(bytes_);
    // All list starts are gathered before the first list is checked, because an entry of section 1
    // may wrongly point at a list that comes later.
    for (int j = 0; j < 5; ++j)
      if (starts[j].digits && starts[j].value < kRecordCount) list_starts_.insert(starts[j].value);
    for (int j = 0; j < 5; ++j) CheckList(j, starts[j]);
    std::vector<bool> used(records_.count(), false);
    // Marks records instead of adding up lengths, since runs can overlap: runs 0 to 5 and 3 to 5
    // use 6 records, not 9.
    for (auto [first, last] : runs_)
      for (uint32_t n = first; n <= last && n < used.size(); ++n) used[n] = true;
    report_.records_used = int(std::count(used.begin(), used.end(), true));
    return std::move(report_);
  }

 private:
  // Bounds the report's size for files full of faults. The rest are still counted, so clean()
  // stays false for them.
  void Fault(std::string text) {
    if (report_.faults.size() < kMaxFaultsKept)
      report_.faults.push_back(std::move(text));
    else
      ++report_.faults_not_kept;
  }

  void CheckSize() {
    const size_t size = bytes_.size();
    if (size == issue::kDataFileBytes) return;
    if (size > issue::kDataFileBytes) {
      const size_t extra = size - issue::kDataFileBytes;
      Fault("the file is " + Thousands(size) + " bytes: " + Thousands(extra) +
            (extra == 1 ? " trailing byte" : " trailing bytes") +
            " after the cursor picture (a DataFile is 495,878 bytes)");
      return;
    }
    struct Block {
      uint32_t end;
      const char* name;
    };
    // In file order by end, because the loop takes the first block that ends past the file's size.
    // A file cut exactly at kTitleOffset has a whole launcher and so is said to end in the title
    // picture.
    static constexpr Block kBlocks[] = {
        {issue::kTitleOffset, "the launcher"},      {issue::kIndexOffset, "the title picture"},
        {issue::kRecordsOffset, "the IndexRecord"}, {issue::kFontOffset, "the text records"},
        {issue::kCursorOffset, "the font"},         {issue::kDataFileBytes, "the cursor picture"},
    };
    const char* cut = "the launcher";
    for (const Block& b : kBlocks) {
      if (size < b.end) {
        cut = b.name;
        break;
      }
    }
    Fault("the file is " + Thousands(size) +
          " bytes, short of the 495,878 of a DataFile: it ends in " + cut);
  }

  // A glyph is 14 bytes, so code 20h begins at byte 14 x 32 = 448 of the font. font_ must not be
  // null here; both callers test it first.
  bool GlyphBlank(uint8_t c) const {
    const uint8_t* g = font_ + 14 * c;
    return std::all_of(g, g + 14, [](uint8_t b) { return b == 0; });
  }

  void CheckFont() {
    if (!font_) return;
    if (!GlyphBlank(0)) Fault("font: glyph 0 is not blank (the lists show it before every title)");
    if (!GlyphBlank(0x20)) Fault("font: glyph 20h (space) is not blank");
    if (GlyphBlank(17)) Fault("font: glyph 17 is blank (the back line of the lists shows it)");
  }

  // The first position in `text` whose code the font cannot show, or -1.
  int Unshowable(const uint8_t* text, int length) const {
    if (!font_) return -1;
    // Codes 0 and 20h are meant to look blank and so are passed over; CheckFont judges their
    // glyphs.
    for (int i = 0; i < length; ++i)
      if (text[i] != 0 && text[i] != 0x20 && GlyphBlank(text[i])) return i;
    return -1;
  }

  // The records a run covers, for the records-used count.
  void NoteRun(uint32_t first, int end) {
    if (end != kNoEnd) runs_.emplace_back(first, uint32_t(end));
  }

  // Whether a run can start at record n; reports why not.
  bool CheckRunStart(uint32_t n, const std::string& what) {
    // Tells a number that no DataFile could hold from one that is valid but lies beyond the end of
    // a short file.
    if (n >= kRecordCount) {
      Fault(what + " starts at record " + std::to_string(n) + ", past the last record (3,287)");
      return false;
    }
    if (n >= records_.count()) {
      Fault(what + " starts at record " + std::to_string(n) + ", which the file does not hold");
      return false;
    }
    // Records a fault but goes on: the run still has an end to follow, so its content can be
    // checked as well. The other faults found here return false.
    if (!records_.StartsRun(n)) {
      Fault(what + " starts at record " + std::to_string(n) + ", in the middle of a run (record " +
            std::to_string(n - 1) + " is not an end marker)");
    }
    // Callers use EndOfRun without a test of their own once this function has returned true.
    if (records_.EndOfRun(n) == kNoEnd) {
      Fault(what + " (from record " + std::to_string(n) + ") has no end marker before the end of " +
            (records_.complete() ? "the text records" : "the file"));
      return false;
    }
    return true;
  }

  void CheckList(int j, const StartNumber& start) {
    const std::string name = ListName(j);
    if (!start.digits) {
      Fault("IndexRecord: start number " + std::to_string(j + 1) + " (" + name +
            ") is not four digits");
      return;
    }
    if (!CheckRunStart(start.value, name)) return;
    const uint32_t first = start.value;
    const int end = records_.EndOfRun(first);
    NoteRun(first, end);
    // The marker itself is not counted: a list from record 0 with its marker in record 5 has 5
    // entries, in records 0 to 4.
    const int count = end - int(first);
    if (j < 4)
      report_.entries[j] = count;
    else
      report_.tunes = count;
    if (j < 4 && count > kMaxEntries)
      Fault(name + " has " + std::to_string(count) + " entries; the reader shows at most 18");
    if (j == 4 && count == 0) Fault("the tune list is empty");
    if (j == 4 && count > kMaxTunes)
      Fault("the tune list has " + std::to_string(count) + " titles; only 3 tunes can play");
    for (int k = 0; k < count; ++k) {
      const uint32_t n = first + uint32_t(k);
      const TextRecord& r = records_[n];
      const std::string where = name + ", " + (j < 4 ? "entry " : "title ") +
                                std::to_string(k + 1) + " (record " + std::to_string(n) + ")";
      // The title begins after the four digits, so bad counts from there. The column is told
      // within the title, while the code is read from r[4 + bad].
      if (int bad = Unshowable(&r[4], kTitleChars); bad >= 0)
        Fault(where + ", column " + std::to_string(bad + 1) + ": the font has no glyph for code " +
              Hex(r[4 + bad]));
      if (j == 4) continue;  // the tune list's numbers are not used
      if (!std::all_of(r.begin(), r.begin() + 4, IsDigit)) {
        Fault(where + ": the list number is not four digits");
        continue;
      }
      CheckArticle(issue::ListNumber(r.data()), where);
    }
  }

  void CheckArticle(uint32_t n, const std::string& entry) {
    const std::string name = "the article of " + entry;
    // Tested before the article is marked as checked, so every entry that points at a list gets
    // its own fault.
    if (list_starts_.count(n)) {
      Fault(name + " starts at record " + std::to_string(n) + ", which begins a list");
      return;
    }
    // An article shared by several entries is checked and counted once, under the name of the
    // first entry that leads to it.
    if (!checked_articles_.insert(n).second) return;  // another entry shares it
    if (!CheckRunStart(n, name)) return;
    const int end = records_.EndOfRun(n);
    NoteRun(n, end);
    const int lines = end - int(n);
    // Reached only for a run that can be followed, so articles and article_lines leave out those
    // with no end marker.
    ++report_.articles;
    report_.article_lines += lines;
    if (lines == 0) Fault(name + " (record " + std::to_string(n) + ") is empty");
    if (lines > kMaxArticleLines)
      Fault(name + " has " + std::to_string(lines) + " lines; the reader holds at most 359");
    for (int i = 0; i < lines; ++i) CheckArticleLine(n + uint32_t(i), name, i);
  }

  void CheckArticleLine(uint32_t n, const std::string& article, int index) {
    const TextRecord& r = records_[n];
    const std::string where =
        article + ", line " + std::to_string(index + 1) + " (record " + std::to_string(n) + ")";
    const std::string_view text(reinterpret_cast<const char*>(r.data()), r.size());
    const size_t marker = text.find("picture");
    std::array<uint8_t, kRecordBytes> shown = r;  // what the reader draws
    if (marker != std::string_view::npos) {
      // Tested first so that the three digit positions are read only when they lie inside the
      // record.
      const bool fits = marker + 10 <= text.size();
      if (!fits || !IsDigit(r[marker + 7]) || !IsDigit(r[marker + 8]) || !IsDigit(r[marker + 9])) {
        Fault(where + ", column " + std::to_string(marker + 1) +
              ": \"picture\" is not followed by three digits within the line");
      }
      // Blanks the word and the three places after it, since they are not drawn as text;
      // Unshowable passes over zeros. For "picture012" at index 5 the digits are at 12 to 14 and
      // indexes 5 to 14 are cleared. The minimum stops at the record's end for a marker cut off
      // there.
      std::fill(shown.begin() + marker, shown.begin() + std::min(marker + 10, text.size()), 0);
      if (text.find("picture", marker + 7) != std::string_view::npos)
        Fault(where + ": a second \"picture\" in the line stays visible");
    }
    if (int bad = Unshowable(shown.data(), kLineChars); bad >= 0)
      Fault(where + ", column " + std::to_string(bad + 1) + ": the font has no glyph for code " +
            Hex(r[bad]));
  }

  std::span<const uint8_t> bytes_;
  RecordView records_;
  const uint8_t* font_ = nullptr;
  CheckReport report_;
  std::set<uint32_t> list_starts_;
  std::set<uint32_t> checked_articles_;
  std::vector<std::pair<uint32_t, uint32_t>> runs_;
};

}  // namespace

// Looks no further than the launcher's block for the newline; without one there, the whole block
// counts as the line.
std::optional<std::string> ForeignLauncher(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != '#' || bytes[1] != '!') return std::nullopt;
  const auto head = bytes.first(std::min<size_t>(bytes.size(), issue::kProgramBytes));
  const auto newline = std::find(head.begin(), head.end(), uint8_t('\n'));
  const std::string_view line(reinterpret_cast<const char*>(head.data()),
                              size_t(newline - head.begin()));
  // Our lines are stored with their newline and line has none, so the last character is dropped
  // before comparing. The match must be exact: one extra space or a CR makes the line foreign.
  for (std::string_view ours : {kLauncherLine, kOldLauncherLine})
    if (line == ours.substr(0, ours.size() - 1)) return std::nullopt;
  // The line as it stands, but for the blanks after "#!": a CR or a space
  // at its end shows, so that a line that only looks like ours does not.
  std::string_view program = line.substr(2);
  // A line of nothing but blanks after "#!" ends up empty here, which ForeignLauncherFault words
  // as naming no program.
  while (!program.empty() && (program.front() == ' ' || program.front() == '\t'))
    program.remove_prefix(1);
  size_t spaces = 0;
  while (spaces < program.size() && program[program.size() - 1 - spaces] == ' ') ++spaces;
  // Trailing spaces are held back from the quoting and then added as visible escapes: "/bin/sh"
  // with two spaces after it is shown as /bin/sh\x20\x20. A quote that already ends in three dots
  // gets none.
  std::string shown = common::QuoteForMessage(program.substr(0, program.size() - spaces));
  if (shown.size() < 3 || shown.compare(shown.size() - 3, 3, "...") != 0)
    for (size_t i = 0; i < spaces; ++i) shown += "\\x20";
  return shown;
}

std::string ForeignLauncherFault(const std::string& program) {
  const std::string ours(kLauncherLine.substr(0, kLauncherLine.size() - 1));
  const std::string line = program.empty()
                               ? "the first line \"#!\" names no program"
                               : "the first line \"#!" + program + "\" starts \"" + program +
                                     "\" when the file is run, not the reader";
  return line + " (the launcher line is \"" + ours +
         "\"); open an issue from elsewhere with: foliant FILE";
}

// Entries of 2, 1, 0 and 3 read as "4 sections (2, 1, 0, 3 entries, 6 in all)", followed by the
// articles, tunes and records.
std::string CheckReport::Summary() const {
  std::string s = "4 sections (";
  int total = 0;
  for (int j = 0; j < kSectionCount; ++j) {
    if (j) s += ", ";
    s += std::to_string(entries[j]);
    total += entries[j];
  }
  s += " entries, " + std::to_string(total) + " in all), " + std::to_string(articles) +
       (articles == 1 ? " article" : " articles") + " of " + Thousands(article_lines) + " lines, " +
       std::to_string(tunes) + (tunes == 1 ? " tune" : " tunes") + "; " + Thousands(records_used) +
       " of 3,288 records used";
  return s;
}

CheckReport CheckDataFile(std::span<const uint8_t> bytes) { return Checker(bytes).Run(); }

// Needs the full length, after which the fixed-offset copies below stay inside the file. Extra
// bytes at the end are ignored. On refusal error holds one message and nothing of the partly built
// issue is returned.
std::optional<Issue> ReadDataFile(std::span<const uint8_t> bytes, std::string& error) {
  if (bytes.size() < issue::kDataFileBytes) {
    error = "the file is " + Thousands(bytes.size()) + " bytes, short of the 495,878 of a DataFile";
    return std::nullopt;
  }
  const RecordView records(bytes);
  const auto starts = ReadStartNumbers(bytes);
  Issue out;
  std::copy_n(bytes.begin() + issue::kTitleOffset, issue::kTitleBytes, out.title_picture.begin());
  std::copy_n(bytes.begin() + issue::kFontOffset, issue::kFontBytes, out.font.begin());
  std::copy_n(bytes.begin() + issue::kCursorOffset, issue::kCursorBytes, out.cursor.begin());

  // The records of the run that starts at n, without its end marker.
  auto follow = [&](uint32_t n,
                    const std::string& what) -> std::optional<std::pair<uint32_t, int>> {
    // Asks only for an end marker ahead, so a run entered in its middle is accepted here although
    // the checker reports it. The range test comes first because a four-digit number can reach
    // 9999.
    if (n >= kRecordCount || records.EndOfRun(n) == kNoEnd) {
      error = what + " (from record " + std::to_string(n) +
              ") cannot be followed to an end marker; run check for the faults";
      return std::nullopt;
    }
    return std::pair<uint32_t, int>(n, records.EndOfRun(n) - int(n));
  };
  size_t lines_taken = 0;  // a garbage file could refer to the same long run again and again
  for (int j = 0; j < 5; ++j) {
    if (!starts[j].digits) {
      error = "IndexRecord: start number " + std::to_string(j + 1) +
              " is not four digits; run check for the faults";
      return std::nullopt;
    }
    auto run = follow(starts[j].value, ListName(j));
    if (!run) return std::nullopt;
    for (int k = 0; k < run->second; ++k) {
      const TextRecord& r = records[run->first + uint32_t(k)];
      Title title;
      std::copy(r.begin() + 4, r.end(), title.begin());
      // Tune records carry only a title of use; their number is not tested and they lead to no
      // article.
      if (j == 4) {
        out.tunes.push_back(title);
        continue;
      }
      Entry entry{title, {}};
      const std::string where = ListName(j) + ", entry " + std::to_string(k + 1) + " (record " +
                                std::to_string(run->first + uint32_t(k)) + ")";
      if (!std::all_of(r.begin(), r.begin() + 4, IsDigit)) {
        error = where + ": the list number is not four digits; run check for the faults";
        return std::nullopt;
      }
      auto article = follow(issue::ListNumber(r.data()), "the article of " + where);
      if (!article) return std::nullopt;
      lines_taken += size_t(article->second);
      // Counts lines again for every entry that refers to them, since each entry gets its own
      // copy. With 18 entries a section and 359 lines an article the limit is 4 x 18 x 359 =
      // 25,848. It is tested before the copying, so the lines over the limit are never stored.
      if (lines_taken > 4 * kMaxEntries * kMaxArticleLines) {
        error =
            "the lists refer to far more article lines than an issue holds; run check for "
            "the faults";
        return std::nullopt;
      }
      // A shared article is copied into each of its entries, so the Issue no longer shows that
      // they had one run in common.
      for (int i = 0; i < article->second; ++i) {
        const TextRecord& line = records[article->first + uint32_t(i)];
        Line l;
        std::copy(line.begin(), line.end(), l.begin());
        entry.lines.push_back(l);
      }
      out.sections[j].push_back(std::move(entry));
    }
  }
  return out;
}

}  // namespace foliant::issue_tool
