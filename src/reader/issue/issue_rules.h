// What the reader shows of the issue's text, as pure functions of the
// records it reads: the entries of a section's list and the titles of the
// tune list, the lines and columns of a page, the lines the page store
// keeps, and the picture markers blanked on a page. The reader's screens
// read their records from the DataFile through these rules, and the issue
// tool reads the same records from the file's bytes, so both show the same
// text.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "issue/issue_data.h"

namespace foliant::issue {

// --- pages
inline constexpr int kPageLines = 18, kLineChars = 44;
using PageLine = std::array<uint8_t, kLineChars>;  // code 0 shows an empty cell
using Page = std::array<PageLine, kPageLines>;
inline constexpr PageLine BlankLine{};

// The page store holds 20 pages. The end marker is stored like a line
// after the article's last one, so an article keeps at most 359 lines; the
// rest of a longer one is not shown.
inline constexpr int kMaxPages = 20;
inline constexpr int kMaxArticleLines = kMaxPages * kPageLines - 1;  // 359
using ArticlePages = std::array<Page, kMaxPages>;

// A picture marker: "picture" and three digits.
inline constexpr std::string_view kPictureWord = "picture";
inline constexpr int kMarkerChars = 10;

// --- lists
inline constexpr int kListTitleChars = 40;  // bytes 5 to 44 of a list record
using ListTitle = std::array<uint8_t, kListTitleChars>;
inline constexpr int kListTableEntries = 20;  // the reader's table of list lines

// The entries each list shows: those whose lines lie inside the text area
// below the back line (line k of the contents list at y 150 + 15k, of the
// tune list at y 150 + 20k, the area ending at y 435). Entries beyond them
// are not shown.
inline constexpr int kContentsShown = 18;
inline constexpr int kTunesShown = 13;

struct ListEntry {
  uint16_t number = 0;  // ListNumber of the record: an article's first record
  ListTitle title{};
};
using ListEntries = std::array<ListEntry, kListTableEntries>;

// --- runs
// The records of a run in order from its first, from the DataFile or its
// bytes. Next() gives the next record, unscrambled, or false at the end of
// the file (a record cut short there is not read).
class RecordRun {
 public:
  virtual bool Next(TextRecord& record) = 0;

 protected:
  ~RecordRun() = default;
};

// The list of a run: every record before the end marker is an entry, up
// to `shown` entries (kContentsShown or kTunesShown). The reading stops
// after the shown entries and the record that follows them, whatever it
// holds, so a run without an end marker reads no further. Returns the
// number of entries.
uint8_t ReadList(RecordRun& run, int shown, ListEntries& entries);

// The article of a run paged into `pages`: line i (from 0) on line i mod 18
// of page i div 18. The article ends at its end marker, at the end of the
// file, or after 359 lines, as if its end marker came there; that line and
// the rest of its page are blank, and a page that would hold only it is
// dropped. An article with no lines shows one blank page. Returns the page
// count, 1 to 20. Picture markers are kept.
uint8_t ReadArticle(RecordRun& run, ArticlePages& pages);

// The column of the first "picture" in the line, or -1 when it has none.
int FindPictureMarker(const PageLine& line);
// The column after the marker at `at`: its 10 characters, fewer where the
// line ends first.
int PictureMarkerEnd(int at);
// Sets the marker's characters of every line to code 0, so each shows as
// empty cells and the rest of the line keeps its place. A second "picture"
// in a line stays.
void BlankPictureMarkers(std::span<Page> pages);

}  // namespace foliant::issue
