#include "issue_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "issue/issue_data.h"
#include "text_codec.h"

namespace foliant::issue_tool {
namespace {

constexpr std::string_view kMarker = "picture";

// A run of records from record `first` on, as the reader's DataFile runs
// read it: record by record until the end marker or the end of the file.
class RecordRun {
 public:
  RecordRun(const RecordRead& read, uint16_t first)
      : read_(read), offset_(issue::RecordOffset(first)) {}
  // False at the end of the file (a record cut short there is not read).
  bool Next(issue::TextRecord& record) {
    if (!read_(offset_, record.data())) return false;
    issue::UnscrambleRecord(record.data());
    offset_ += issue::kRecordBytes;
    return true;
  }

 private:
  const RecordRead& read_;
  uint64_t offset_;
};

// The list run from `first`: the 40 characters after each record's number,
// and the number itself.
std::vector<TextEntry> ReadList(const RecordRead& bytes, uint16_t first) {
  std::vector<TextEntry> entries;
  RecordRun run(bytes, first);
  issue::TextRecord record;
  while (run.Next(record) && !issue::IsEndMarker(record.data())) {
    if (entries.size() >= size_t(kListCapacity)) continue;
    TextEntry& entry = entries.emplace_back();
    entry.first_record = issue::ListNumber(record.data());
    std::copy(record.begin() + 4, record.end(), entry.title.begin());
  }
  return entries;
}

// The article from `first`, paged as the reader pages it: the end marker
// (or, at the end of the file or a full store, a blank line) takes the
// line after the last one and is blanked; a page holding nothing else is
// dropped.
std::vector<Page> ReadArticle(const RecordRead& bytes, uint16_t first) {
  constexpr int kMaxStoredLines = kMaxReaderPages * kPageLines - 1;
  std::vector<Page> pages(1);
  int line = 0, stored = 0;
  RecordRun run(bytes, first);
  for (;;) {
    issue::TextRecord record;
    const bool got = run.Next(record);
    const bool end = !got || stored == kMaxStoredLines || issue::IsEndMarker(record.data());
    ++line;
    Line& slot = pages.back()[size_t(line - 1)];
    if (got) {
      std::copy(record.begin(), record.end(), slot.begin());
    } else {
      slot.fill(0);
    }
    ++stored;
    if (end) break;
    if (line == kPageLines) {
      pages.emplace_back();
      line = 0;
    }
  }
  if (line == 1) {
    pages.pop_back();
  } else {
    for (int l = line; l <= kPageLines; ++l) pages.back()[size_t(l - 1)].fill(0);
  }
  // An article with no lines shows one blank page.
  if (pages.empty()) pages.emplace_back().fill(Line{});
  return pages;
}

}  // namespace

std::optional<IssueText> ReadIssueText(std::span<const uint8_t> bytes, std::string& error) {
  const RecordRead read = [bytes](uint64_t offset, uint8_t* record) {
    if (offset > bytes.size() || bytes.size() - offset < issue::kRecordBytes) return false;
    std::memcpy(record, bytes.data() + offset, issue::kRecordBytes);
    return true;
  };
  return ReadIssueText(bytes.size(), read, error);
}

std::optional<IssueText> ReadIssueText(uint64_t file_size, const RecordRead& bytes,
                                       std::string& error) {
  issue::TextRecord index;
  if (file_size < issue::kIndexOffset + issue::kRecordBytes ||
      !bytes(issue::kIndexOffset, index.data())) {
    error = "too short for an issue: " + std::to_string(file_size) +
            " bytes, the index record ends at byte " +
            std::to_string(issue::kIndexOffset + issue::kRecordBytes);
    return std::nullopt;
  }
  IssueText text;
  text.start_numbers = issue::DecodeStartNumbers(index.data());
  for (int s = 0; s < kSectionCount; ++s) {
    text.sections[size_t(s)] = ReadList(bytes, text.start_numbers[size_t(s)]);
    for (TextEntry& entry : text.sections[size_t(s)])
      entry.pages = ReadArticle(bytes, entry.first_record);
  }
  for (const TextEntry& tune : ReadList(bytes, text.start_numbers[4]))
    text.tunes.push_back(tune.title);
  return text;
}

int FindPictureMarker(const Line& line) {
  const auto found = std::search(line.begin(), line.end(), kMarker.begin(), kMarker.end());
  return found == line.end() ? -1 : int(found - line.begin());
}

void BlankPictureMarkers(Page& page) {
  for (Line& line : page) {
    const int at = FindPictureMarker(line);
    if (at < 0) continue;
    std::fill(line.begin() + at, line.begin() + std::min(at + kMarkerChars, kLineChars), 0);
  }
}

std::string LineText(const Line& line, bool markers) {
  std::string out;
  const int at = FindPictureMarker(line);
  for (int i = 0; i < kLineChars; ++i) {
    if (i == at) {
      const int end = std::min(at + kMarkerChars, kLineChars);
      if (markers) {
        out += "[picture";
        std::string number;
        for (int k = at + int(kMarker.size()); k < end; ++k)
          AppendUtf8(number, DecodeCode(line[size_t(k)]));
        while (!number.empty() && number.back() == ' ') number.pop_back();
        if (!number.empty()) out += " " + number;
        out += "]";
      } else {
        out.append(size_t(end - at), ' ');
      }
      i = end - 1;
      continue;
    }
    AppendUtf8(out, DecodeCode(line[size_t(i)]));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string TitleText(const Title& title) {
  std::string out;
  for (uint8_t code : title) AppendUtf8(out, DecodeCode(code));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace foliant::issue_tool
