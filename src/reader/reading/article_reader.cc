/*
 * Reads a whole article into memory, then shows it a page at a time until the user leaves it. The
 * data file is finished with before the first page is drawn, and page turns work from the pages
 * array alone. The inner loop polls until the shared PollState holds a key or the right button is
 * down; the outer loop then turns the page, polls again or ends. Text is drawn as ink over what is
 * already there, so an old label must be restored away before a new one is drawn.
 */
#include "reading/article_reader.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "reading/tune_list.h"

namespace foliant::reading {
namespace {

using input::ClickAction;

const input::PollRules kReaderRules = {
    .accepted_keys = {input::kLeft, input::kRight, input::kEnter, input::kEsc},
    .list_keys = false,
    .band = false,
    .threshold = 0,
    .origin = 0,
    .pitch = 1,
    .band_max = 0,
    .click_code = input::kNone,  // a click outside the buttons does nothing
    .buttons = {ClickAction::kClickCode, ClickAction::kTuneList, ClickAction::kStopMusic,
                ClickAction::kFirstPage, ClickAction::kLeft, ClickAction::kEnter,
                ClickAction::kRight, ClickAction::kLastPage},
};

void DrawLabel(ReaderState& s, uint8_t page, uint8_t page_count) {
  const std::array<uint8_t, 13> label = PageLabel(page, page_count);
  s.text.DrawTextLine(screen::kPageNumberArea.x1, screen::kPageNumberArea.y1, issue::kTextColour,
                      label, 1);
}

// Tells the text view that page `number` is shown.
void ShowPageText(ReaderState& s, const screen::Page& page, reader::TextPlace place,
                  uint16_t number) {
  std::array<uint8_t, screen::kPageLines * screen::kLineChars> codes;
  for (int l = 0; l < screen::kPageLines; ++l) {
    std::copy(page[l].begin(), page[l].end(), codes.begin() + l * screen::kLineChars);
  }
  // `place` is a copy, so the caller's page field stays as it was.
  place.page = uint8_t(number);
  s.view.ShowText(codes, screen::kLineChars, place);
}

}  // namespace

uint8_t LoadArticle(ReaderState& s, uint16_t firstRecord, ArticlePages& pages) {
  issue::DataFile::Run run(s.data, firstRecord);
  const uint8_t page_count = issue::ReadArticle(run, pages);
  run.Finish();
  return page_count;
}

void BlankPictureMarkers(ArticlePages& pages, uint8_t page_count) {
  issue::BlankPictureMarkers(std::span(pages).first(page_count));
}

// Both forms fill 13 characters: page 3 of 7 gives " STRONA 3 / 7", page 3 of 12 gives " STRONA
// 3/12". There is room for two digits, so page_count must stay below 100.
std::array<uint8_t, 13> PageLabel(uint8_t page, uint8_t page_count) {
  std::array<uint8_t, 13> label{};
  std::memcpy(label.data(), " STRONA ", 8);
  if (page_count <= 9) {
    label[8] = uint8_t('0' + page);
    label[9] = ' ';
    label[10] = '/';
    label[11] = ' ';
    label[12] = uint8_t('0' + page_count);
  } else {
    label[8] = page < 10 ? uint8_t(' ') : uint8_t('0' + page / 10);
    label[9] = uint8_t('0' + page % 10);
    label[10] = '/';
    label[11] = uint8_t('0' + page_count / 10);
    label[12] = uint8_t('0' + page_count % 10);
  }
  return label;
}

void ShowArticle(ReaderState& s, uint16_t firstRecord, reader::TextPlace place) {
  input::InputPolling& input = s.input;
  input::Mouse& mouse = s.mouse;
  ArticlePages pages;
  const uint8_t PageCount = LoadArticle(s, firstRecord, pages);

  input.HideCursor();
  DrawLabel(s, 1, PageCount);
  BlankPictureMarkers(pages, PageCount);
  input::PollState state;
  state.selected = 1;  // CurrentPage
  state.count = PageCount;
  input.WriteKeyboardPort(0x00);
  state.PendingKey = input::kNone;
  state.keyHeld = false;
  s.text.DrawTextPage(pages[0]);
  ShowPageText(s, pages[0], place, 1);
  input.ShowCursor();

  // Pages count from 1, so page p is pages[p - 1], and the callers test p against 1 and PageCount
  // beforehand. Without the restored label area the old digits would show through the new ones.
  auto turn_to = [&](uint16_t p) {
    input.HideCursor();
    state.selected = p;
    s.text.RestorePageNumberArea();
    DrawLabel(s, uint8_t(p), PageCount);
    s.text.DrawTextPage(pages[p - 1]);
    ShowPageText(s, pages[p - 1], place, p);
    input.ShowCursorAndPoll();
  };

  for (;;) {
    // Right on the last page or Left on the first matches neither test, so nothing is redrawn.
    if (state.PendingKey == input::kRight && state.selected < PageCount) {
      turn_to(uint16_t(state.selected + 1));
    } else if (state.PendingKey == input::kLeft && state.selected > 1) {
      turn_to(uint16_t(state.selected - 1));
    }
    input.WriteKeyboardPort(0x80);
    // Wait for the held key's release: a PC keyboard reports it as the press code plus 0x80, such
    // as 0x4D and then 0xCD. The flush follows the wait so that it also covers repeats that
    // arrived meanwhile.
    if (state.keyHeld) {
      while (input.ReadKeyboardPort() <= 0x80) {
      }
      input.FlushKeyboard();
    }
    do {
      // TuneList ends with the bare background in the text area and an empty text view, so the
      // page must be drawn and reported again; state.selected still names it.
      if (input.ReaderPollPass(kReaderRules, state) == input::PollResult::kTuneListClicked) {
        TuneList(s);
        input.HideCursor();
        s.text.RestorePageNumberArea();
        DrawLabel(s, uint8_t(state.selected), uint8_t(state.count));
        s.text.DrawTextPage(pages[state.selected - 1]);
        ShowPageText(s, pages[state.selected - 1], place, state.selected);
        input.ShowCursorAndPoll();
      }
    } while (state.PendingKey == input::kNone && !mouse.RightButton);
    if (state.PendingKey == input::kEnter || state.PendingKey == input::kEsc || mouse.RightButton) {
      break;
    }
  }

  mouse.MouseWaitRelease();
  input.WriteKeyboardPort(0x80);
  input.FlushKeyboard();
  // The original erased the label here under a drawn cursor, whose saved
  // background kept pieces of the label for the caller to put back; we hide
  // the cursor first and show it again on the erased label (only where it
  // covers the label: every other leave draws as before).
  const input::Pointer at = input.PreviousPointer;
  const screen::Rect& label = screen::kPageNumberArea;
  // The corners are inclusive, hence the - 1: a single shared pixel counts as covering the label.
  const bool over = mouse.MousePresent && at.x <= label.x2 &&
                    at.x + input::kCursorWidth - 1 >= label.x1 && at.y <= label.y2 &&
                    at.y + input::kCursorHeight - 1 >= label.y1;
  if (over) input.HideCursor();
  s.text.RestorePageNumberArea();
  if (over) mouse.SaveAndDraw(at.x, at.y);
}

}  // namespace foliant::reading
