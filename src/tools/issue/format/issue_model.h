// The content of one issue as the tool holds it between the source folder
// and the DataFile: the pictures, the font and the text of the sections,
// articles and tunes, already in the issue's 8-bit character set.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "issue/issue_data.h"

namespace foliant::issue_tool {

inline constexpr int kSectionCount = 4;
inline constexpr int kMaxEntries = 18;  // lines 1 to 18 of a list fit the text area
inline constexpr int kMaxArticleLines =
    359;                             // the reader's 360-line store holds the end marker too
inline constexpr int kMaxTunes = 3;  // m1.dat to m3.dat
inline constexpr int kTitleChars = 40;
inline constexpr int kLineChars = 44;
inline constexpr uint32_t kTitleWidth = 640, kTitleHeight = 480;
inline constexpr int kGlyphHeight = 14;

// The largest inputs the tool reads, each well above what its format can
// hold, so that a huge file is refused at once rather than read.
// An issue file: a DataFile is 495,878 bytes; check reports the bytes after
// that as trailing bytes, up to eight DataFiles' worth.
inline constexpr uint64_t kMaxIssueFileBytes = 8 * uint64_t{issue::kDataFileBytes};
// A section file or tunes.txt: 3,288 records of 44 characters are some
// 300 KB of UTF-8, the rest is room for comments.
inline constexpr uint64_t kMaxTextFileBytes = uint64_t{16} << 20;
// A PNG (title.png, cursor.png, font.png) or font.psf as stored.
inline constexpr uint64_t kMaxPictureFileBytes = uint64_t{16} << 20;
inline constexpr uint64_t kMaxFontFileBytes = uint64_t{4} << 20;
// A tune (tunes/k.mod, m1.dat beside an issue): more than the sound kit loads.
inline constexpr uint64_t kMaxTuneFileBytes = uint64_t{64} << 20;

using Title = std::array<uint8_t, kTitleChars>;  // padded with spaces
using Line = std::array<uint8_t, kLineChars>;    // padded with spaces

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
