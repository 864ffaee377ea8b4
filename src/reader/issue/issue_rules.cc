#include "issue/issue_rules.h"

#include <algorithm>
#include <cstring>

namespace foliant::issue {

uint8_t ReadList(RecordRun& run, int shown, ListEntries& entries) {
  const int capacity = std::min(shown, kListTableEntries);
  uint8_t count = 0;
  TextRecord record;
  while (run.Next(record) && !IsEndMarker(record.data())) {
    // The original kept every entry, drawing those past the text area over
    // the button bar and running past its 20-line table; we stop after the
    // shown entries and the record that follows them, so nothing is drawn
    // below the text area and a run without an end marker reads no further.
    if (count >= capacity) break;
    ListEntry& entry = entries[count++];
    entry.number = ListNumber(record.data());
    std::copy(record.begin() + 4, record.end(), entry.title.begin());
  }
  return count;
}

uint8_t ReadArticle(RecordRun& run, ArticlePages& pages) {
  uint8_t page = 1, line = 0;
  int stored = 0;
  for (;;) {
    TextRecord record;
    // The original did not test for an article longer than its page store
    // or a file that ends before the end marker; we end the article at the
    // end of the file or at a full store as its end marker would, so the
    // store never overflows.
    const bool got = run.Next(record);
    const bool end = !got || stored == kMaxArticleLines || IsEndMarker(record.data());
    ++line;
    std::memcpy(pages[page - 1][line - 1].data(), got ? record.data() : BlankLine.data(),
                kLineChars);
    ++stored;
    if (line == kPageLines) {
      ++page;
      line = 0;
    }
    if (end) break;
  }
  if (line == 0 || line == 1) {
    --page;
    if (line == 0) pages[page - 1][kPageLines - 1] = BlankLine;
  } else {
    for (int l = line; l <= kPageLines; ++l) pages[page - 1][l - 1] = BlankLine;
  }
  // The original did not provide for an article whose first record is its
  // end marker (PageCount 0); we show one blank page.
  if (page == 0) {
    page = 1;
    pages[0].fill(BlankLine);
  }
  return page;
}

int FindPictureMarker(const PageLine& line) {
  const auto found =
      std::search(line.begin(), line.end(), kPictureWord.begin(), kPictureWord.end());
  return found == line.end() ? -1 : int(found - line.begin());
}

// The original blanked 10 characters even where fewer were left in the
// line; we blank a marker near the line's end up to the end only, so the
// next line's characters stay.
int PictureMarkerEnd(int at) { return std::min(at + kMarkerChars, kLineChars); }

void BlankPictureMarkers(std::span<Page> pages) {
  for (Page& page : pages) {
    for (PageLine& line : page) {
      const int at = FindPictureMarker(line);
      if (at >= 0) std::fill(line.begin() + at, line.begin() + PictureMarkerEnd(at), 0);
    }
  }
}

}  // namespace foliant::issue
