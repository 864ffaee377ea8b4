// The content of one issue as the tool holds it between the source folder
// and the DataFile: the pictures, the font and the text of the sections,
// articles and tunes, already in the issue's 8-bit character set.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "archive/input_caps.h"
#include "issue/issue_data.h"
#include "issue/issue_rules.h"

namespace foliant::issue_tool {

inline constexpr int kSectionCount = 4;
inline constexpr int kMaxEntries = issue::kContentsShown;         // entries a list shows
inline constexpr int kMaxArticleLines = issue::kMaxArticleLines;  // lines the page store keeps
inline constexpr int kMaxTunes = 3;                               // m1.dat to m3.dat
inline constexpr int kTitleChars = issue::kListTitleChars;
inline constexpr int kLineChars = issue::kLineChars;
inline constexpr uint32_t kTitleWidth = 640, kTitleHeight = 480;
inline constexpr int kGlyphHeight = 14;

// The largest inputs the tool reads, each well above what its format can
// hold, so that a huge file is refused at once rather than read.
// An issue file (and an archive's member), and a tune: archive/input_caps.h.
inline constexpr uint64_t kMaxIssueFileBytes = archive::kMaxIssueFileBytes;
// A section file or tunes.txt: 3,288 records of 44 characters are some
// 300 KB of UTF-8, the rest is room for comments.
inline constexpr uint64_t kMaxTextFileBytes = uint64_t{16} << 20;
// A PNG (title.png, cursor.png, font.png) or font.psf as stored.
inline constexpr uint64_t kMaxPictureFileBytes = uint64_t{16} << 20;
inline constexpr uint64_t kMaxFontFileBytes = uint64_t{4} << 20;
// A tune (tunes/k.mod, m1.dat beside an issue).
inline constexpr uint64_t kMaxTuneFileBytes = archive::kMaxTuneFileBytes;

using Title = issue::ListTitle;  // padded with spaces
using Line = issue::PageLine;    // padded with spaces

struct Entry {
  Title title;
  std::vector<Line> lines;  // the article
};

struct Issue {
  std::vector<uint8_t> title_picture = std::vector<uint8_t>(issue::kTitleBytes, 0);
  std::array<uint8_t, issue::kFontBytes> font{};
  std::array<uint8_t, issue::kCursorBytes> cursor{};
  std::array<std::vector<Entry>, kSectionCount> sections;
  std::vector<Title> tunes;
};

// Titles and lines from text already in the issue's character set; the
// text must not be longer than the record field.
Title MakeTitle(const std::vector<uint8_t>& text);
Line MakeLine(const std::vector<uint8_t>& text);

// The records an issue needs: a list run for each section and the tunes,
// and an article run for each entry, each with its end marker.
uint32_t RecordsNeeded(const Issue& issue);

}  // namespace foliant::issue_tool
