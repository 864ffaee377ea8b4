// The issue's text as the reader shows it: the four sections' entries with
// their articles split into the reader's pages, and the tune titles, read
// from the DataFile's bytes by the reader's own rules. Shared by `text`,
// `export`, `search` and the page renderer.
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

using issue::kPageLines;
using issue::Page;  // 44 codes a line, code 0 for an empty cell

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

// Follows the index record, the lists and the articles by the reader's own
// rules (issue/issue_rules.h): the entries and tune titles the lists show,
// each article paged as the reader pages it. Fails (with `error`) only for
// a file too short to hold the index record.
std::optional<IssueText> ReadIssueText(std::span<const uint8_t> bytes, std::string& error);

// The same from a file of `file_size` bytes read record by record: `read`
// fills the 44 bytes at `offset` (as stored, scrambled), or gives false when
// it cannot (they are not all in the file). Only the records the runs pass
// through are asked for.
using RecordRead = std::function<bool(uint64_t offset, uint8_t* record)>;
std::optional<IssueText> ReadIssueText(uint64_t file_size, const RecordRead& read,
                                       std::string& error);

// The picture markers the reader blanks on a page.
void BlankPictureMarkers(Page& page);

// A line or title as UTF-8, trailing spaces cut. With `markers`, the
// marker that the reader blanks shows as "[picture 123]" instead.
std::string LineText(const Line& line, bool markers);
std::string TitleText(const Title& title);

}  // namespace foliant::issue_tool
