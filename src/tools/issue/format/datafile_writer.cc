/*
 * Lays out an Issue as the bytes of a DataFile. It first refuses what the format cannot hold, then
 * builds the records in memory as list runs, article runs and padding, and last scrambles them and
 * copies every block to its fixed offset. Article numbers are worked out from sizes before the
 * articles are stored, so the loop that numbers them and the loop that writes them must go through
 * sections and entries in the same order.
 */
#include "datafile_writer.h"

#include <algorithm>
#include <cstring>

namespace foliant::issue_tool {
namespace {

using issue::kRecordBytes;
using issue::kRecordCount;

// The rest of the record is spaces. This runs for every closed run and for the unused records at
// the end.
issue::TextRecord EndMarker() {
  issue::TextRecord r;
  r.fill(' ');
  r[0] = 'd', r[1] = '2', r[2] = 'd';
  return r;
}

// Writes exactly four digits, so 57 becomes "0057". Higher digits would be lost without notice,
// but record numbers stay below 3,288.
void PutDigits(uint8_t* out, uint32_t n) {
  for (int i = 3; i >= 0; --i, n /= 10) out[i] = uint8_t('0' + n % 10);
}

issue::TextRecord ListRecord(uint32_t number, const Title& title) {
  issue::TextRecord r;
  PutDigits(r.data(), number);
  std::copy(title.begin(), title.end(), r.begin() + 4);
  return r;
}

}  // namespace

// Filling with newlines first makes everything after the two text lines blank lines, up to the
// full size of the block.
std::vector<uint8_t> MakeLauncher() {
  std::vector<uint8_t> launcher(issue::kProgramBytes, '\n');
  const std::string head = std::string(kLauncherLine) +
                           "# A Foliant issue file: the reader's data follows at byte 40,000. "
                           "Run it with: foliant FILE\n";
  std::copy(head.begin(), head.end(), launcher.begin());
  return launcher;
}

std::optional<std::vector<uint8_t>> BuildDataFile(const Issue& issue, std::string& error) {
  if (issue.title_picture.size() != issue::kTitleBytes) {
    error = "the title picture is not 640 x 480 pixels";
    return std::nullopt;
  }
  if (issue.tunes.empty() || issue.tunes.size() > kMaxTunes) {
    error = "an issue has 1 to 3 tunes, not " + std::to_string(issue.tunes.size());
    return std::nullopt;
  }
  for (int s = 0; s < kSectionCount; ++s) {
    const auto& section = issue.sections[s];
    if (section.size() > kMaxEntries) {
      error = "section " + std::to_string(s + 1) + " has " + std::to_string(section.size()) +
              " entries; a section holds at most 18";
      return std::nullopt;
    }
    for (const Entry& e : section) {
      if (e.lines.empty() || e.lines.size() > kMaxArticleLines) {
        error = "an article of section " + std::to_string(s + 1) + " has " +
                std::to_string(e.lines.size()) + " lines; an article has 1 to 359";
        return std::nullopt;
      }
      for (const Line& l : e.lines) {
        // Runs have no stored length, so such a line would be read back as the end of its article
        // and cut off the lines after it.
        if (issue::IsEndMarker(l.data())) {
          error = "an article line of section " + std::to_string(s + 1) +
                  " begins with \"d2d\", which would end the article";
          return std::nullopt;
        }
      }
    }
  }
  // Has to pass before anything is laid out: the record numbers then fit their four digits and the
  // uint16_t casts below.
  const uint32_t needed = RecordsNeeded(issue);
  if (needed > kRecordCount) {
    error = "the issue needs " + std::to_string(needed) + " text records; a DataFile holds 3,288";
    return std::nullopt;
  }

  std::vector<issue::TextRecord> records;
  records.reserve(kRecordCount);
  issue::StartNumbers starts{};
  // List runs first; their article numbers follow from the list sizes.
  uint32_t article_at = uint32_t(issue.tunes.size()) + 1;
  // Each list takes its entries and one end marker. With 3 tunes and sections of 2, 1, 1 and 1
  // entries this gives 4 + 3 + 2 + 2 + 2 = 13, so the lists fill records 0 to 12 and the first
  // article starts at 13. If it has 10 lines, the next starts at 24.
  for (const auto& section : issue.sections) article_at += uint32_t(section.size()) + 1;
  for (int s = 0; s < kSectionCount; ++s) {
    starts[s] = uint16_t(records.size());
    for (const Entry& e : issue.sections[s]) {
      records.push_back(ListRecord(article_at, e.title));
      article_at += uint32_t(e.lines.size()) + 1;
    }
    records.push_back(EndMarker());
  }
  starts[4] = uint16_t(records.size());
  // Tunes lead to no article, so their number is written as 0000.
  for (const Title& t : issue.tunes) records.push_back(ListRecord(0, t));
  records.push_back(EndMarker());
  for (const auto& section : issue.sections) {
    for (const Entry& e : section) {
      for (const Line& l : e.lines) {
        issue::TextRecord r;
        std::copy(l.begin(), l.end(), r.begin());
        records.push_back(r);
      }
      records.push_back(EndMarker());
    }
  }
  while (records.size() < kRecordCount) records.push_back(EndMarker());

  std::vector<uint8_t> file = MakeLauncher();
  // Grows the launcher block to the whole file in one step; the blocks copied in below overwrite
  // the zeros.
  file.resize(issue::kDataFileBytes, 0);
  std::copy(issue.title_picture.begin(), issue.title_picture.end(),
            file.begin() + issue::kTitleOffset);
  issue::TextRecord index;
  index.fill(' ');
  // The five numbers take the first 20 bytes and spaces the rest. Scrambling must follow, as it
  // changes the digits in place.
  for (int j = 0; j < 5; ++j) PutDigits(&index[4 * j], starts[j]);
  issue::ScrambleRecord(index.data());
  std::copy(index.begin(), index.end(), file.begin() + issue::kIndexOffset);
  // Relies on the padding above having brought records to the full count. Each record is scrambled
  // in place, so none may be read as plain text after this.
  for (uint32_t n = 0; n < kRecordCount; ++n) {
    issue::ScrambleRecord(records[n].data());
    std::copy(records[n].begin(), records[n].end(),
              file.begin() + issue::RecordOffset(uint16_t(n)));
  }
  std::copy(issue.font.begin(), issue.font.end(), file.begin() + issue::kFontOffset);
  std::copy(issue.cursor.begin(), issue.cursor.end(), file.begin() + issue::kCursorOffset);
  return file;
}

}  // namespace foliant::issue_tool
