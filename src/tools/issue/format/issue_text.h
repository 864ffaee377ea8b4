// The issue's text as the reader shows it: the four sections' entries with
// their articles split into the reader's pages, and the tune titles, read
// from the DataFile by the same runs the reader follows. Shared by
// `text`, `export` and `search`.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "issue_model.h"

namespace foliant::issue_tool {

inline constexpr int kPageLines = 18;
inline constexpr int kListCapacity = 20;    // entries the reader's list table holds
inline constexpr int kMaxReaderPages = 20;  // the reader's page store
inline constexpr int kMarkerChars = 10;     // "picture" and three digits
using Page = std::array<Line, kPageLines>;  // 44 codes a line, code 0 for an empty cell

struct TextEntry {
  Title title{};              // the 40 characters after the list record's number
  uint16_t first_record = 0;  // the number the list hands to the article reader
  std::vector<Page> pages;    // the article as the reader pages it, picture markers kept
};

struct IssueText {
  std::array<uint16_t, 5> start_numbers{};  // four sections and the tune list
  std::array<std::vector<TextEntry>, kSectionCount> sections;
  std::vector<Title> tunes;  // the lines of the tune list
};

// Follows the index record, the lists and the articles as the reader does:
// a run ends at its end marker or at the end of the file; a list keeps its
// first 20 entries; an article keeps its first 359 lines and shows at least
// one (blank) page. Fails (with `error`) only for a file too short to hold
// the index record.
std::optional<IssueText> ReadIssueText(std::span<const uint8_t> bytes, std::string& error);

// The same from a file of `file_size` bytes read record by record: `read`
// fills the 44 bytes at `offset` (as stored, scrambled), or gives false when
// it cannot (they are not all in the file). Only the records the runs pass
// through are asked for.
using RecordRead = std::function<bool(uint64_t offset, uint8_t* record)>;
std::optional<IssueText> ReadIssueText(uint64_t file_size, const RecordRead& read,
                                       std::string& error);

// The reader blanks the 10 characters from the first "picture" of each
// line (fewer near the line's end). Returns the column of that marker, or
// -1 when the line has none.
int FindPictureMarker(const Line& line);
void BlankPictureMarkers(Page& page);

// A line or title as UTF-8, trailing spaces cut. With `markers`, the
// marker that the reader blanks shows as "[picture 123]" instead.
std::string LineText(const Line& line, bool markers);
std::string TitleText(const Title& title);

}  // namespace foliant::issue_tool
