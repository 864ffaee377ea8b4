#include "issue_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "issue/issue_data.h"
#include "issue/issue_rules.h"
#include "text_codec.h"

namespace foliant::issue_tool {
namespace {

// A run of records from record `first` on, read through `read`: record by
// record until the end of the file (a record cut short there is not read).
class ReadRun final : public issue::RecordRun {
 public:
  ReadRun(const RecordRead& read, uint16_t first)
      : read_(read), offset_(issue::RecordOffset(first)) {}
  bool Next(issue::TextRecord& record) override {
    if (!read_(offset_, record.data())) return false;
    issue::UnscrambleRecord(record.data());
    offset_ += issue::kRecordBytes;
    return true;
  }

 private:
  const RecordRead& read_;
  uint64_t offset_;
};

// The list run from `first` as the reader shows it.
std::vector<TextEntry> ReadList(const RecordRead& read, uint16_t first, int shown) {
  ReadRun run(read, first);
  issue::ListEntries listed{};
  const uint8_t count = issue::ReadList(run, shown, listed);
  std::vector<TextEntry> entries(count);
  for (uint8_t k = 0; k < count; ++k) {
    entries[k].first_record = listed[k].number;
    entries[k].title = listed[k].title;
  }
  return entries;
}

// The article from `first`, paged as the reader pages it.
std::vector<Page> ReadArticle(const RecordRead& read, uint16_t first) {
  ReadRun run(read, first);
  auto store = std::make_unique<issue::ArticlePages>();
  const uint8_t count = issue::ReadArticle(run, *store);
  return std::vector<Page>(store->begin(), store->begin() + count);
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
    text.sections[size_t(s)] =
        ReadList(bytes, text.start_numbers[size_t(s)], issue::kContentsShown);
    for (TextEntry& entry : text.sections[size_t(s)])
      entry.pages = ReadArticle(bytes, entry.first_record);
  }
  for (const TextEntry& tune : ReadList(bytes, text.start_numbers[4], issue::kTunesShown))
    text.tunes.push_back(tune.title);
  return text;
}

void BlankPictureMarkers(Page& page) { issue::BlankPictureMarkers(std::span(&page, 1)); }

std::string LineText(const Line& line, bool markers) {
  std::string out;
  const int at = issue::FindPictureMarker(line);
  for (int i = 0; i < kLineChars; ++i) {
    if (i == at) {
      const int end = issue::PictureMarkerEnd(at);
      if (markers) {
        out += "[picture";
        std::string number;
        for (int k = at + int(issue::kPictureWord.size()); k < end; ++k)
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
