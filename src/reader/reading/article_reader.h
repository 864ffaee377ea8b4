// The article reader: a whole article read at once, shown page by page.
#pragma once
#include <array>
#include <cstdint>

#include "reader_state.h"
#include "screen/text_drawing.h"

namespace foliant::reading {

using issue::ArticlePages;
using issue::BlankLine;
using issue::kMaxArticleLines;
using issue::kMaxPages;

// Loads the article from `firstRecord` into `pages` from the DataFile (the
// file open only while it is read), blanks its end marker and returns
// PageCount (at least 1).
uint8_t LoadArticle(ReaderState& s, uint16_t firstRecord, ArticlePages& pages);
// The 10 characters from the first "picture" of each line become code 0.
void BlankPictureMarkers(ArticlePages& pages, uint8_t page_count);
// " STRONA " with page `page` of `page_count`: 13 characters.
std::array<uint8_t, 13> PageLabel(uint8_t page, uint8_t page_count);

// `place`: the section and entry the article is read from, for the text
// view (its page is filled in as the pages turn).
void ShowArticle(ReaderState& s, uint16_t firstRecord, reader::TextPlace place = {});

}  // namespace foliant::reading
