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

// The list run from `first` as the reader shows it.
std::vector<TextEntry> ReadList(std::span<const uint8_t> bytes, uint16_t first, int shown) {
  issue::BytesRun run(bytes, first);
  issue::ListEntries read{};
  const uint8_t count = issue::ReadList(run, shown, read);
  std::vector<TextEntry> entries(count);
  for (uint8_t k = 0; k < count; ++k) {
    entries[k].first_record = read[k].number;
    entries[k].title = read[k].title;
  }
  return entries;
}

// The article from `first`, paged as the reader pages it.
std::vector<Page> ReadArticle(std::span<const uint8_t> bytes, uint16_t first) {
  issue::BytesRun run(bytes, first);
  auto store = std::make_unique<issue::ArticlePages>();
  const uint8_t count = issue::ReadArticle(run, *store);
  return std::vector<Page>(store->begin(), store->begin() + count);
}

}  // namespace

std::optional<IssueText> ReadIssueText(std::span<const uint8_t> bytes, std::string& error) {
  if (bytes.size() < issue::kIndexOffset + issue::kRecordBytes) {
    error = "too short for an issue: " + std::to_string(bytes.size()) +
            " bytes, the index record ends at byte " +
            std::to_string(issue::kIndexOffset + issue::kRecordBytes);
    return std::nullopt;
  }
  IssueText text;
  text.start_numbers = issue::DecodeStartNumbers(bytes.data() + issue::kIndexOffset);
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
