// The section contents list, the article reader and the tune list.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <span>

#include "reader/script.h"
#include "reader_state.h"
#include "reading/article_reader.h"

namespace foliant::testing {
namespace {

std::vector<std::string> Lines(int n, const std::string& stem = "wiersz ") {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back(stem + std::to_string(i));
  return lines;
}

IssueContents RoadIssue() {
  IssueContents contents;
  contents.sections[0] = {{"Jeden", Lines(3)}};
  contents.sections[1] = {{"Dwa", Lines(3)}};
  contents.sections[2] = {{"Pierwszy artykul", Lines(5, "a ")}, {"Drugi artykul", Lines(30, "b ")}};
  contents.sections[3] = {{"Cztery", Lines(2)}};
  return contents;
}

std::vector<uint8_t> ListLine(const std::string& title) {
  std::vector<uint8_t> line(41, ' ');
  line[0] = 0;
  std::memcpy(line.data() + 1, title.data(), std::min<size_t>(title.size(), 40));
  return line;
}
const std::vector<uint8_t> kBackLine = {' ', 17, 17, 17, ' '};

std::vector<uint8_t> ArticleLine(const std::string& text) {
  std::vector<uint8_t> line(44, ' ');
  std::memcpy(line.data(), text.data(), std::min<size_t>(text.size(), 44));
  return line;
}

void RestoreRect(ScreenModel& m, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) m.pixels[y * 640 + x] = TitlePixel(x, y);
}
void RestoreTextArea(ScreenModel& m) { RestoreRect(m, 210, 150, 608, 435); }
void RestoreLabel(ScreenModel& m) { RestoreRect(m, 220, 135, 345, 152); }
void Label(ScreenModel& m, const std::string& text) { m.Line(220, 135, 220, Bytes(text), 1); }
void Page(ScreenModel& m, const std::vector<std::string>& lines, int page) {
  RestoreTextArea(m);
  for (int i = 0; i < 18; ++i) {
    const size_t n = size_t((page - 1) * 18 + i);
    m.Line(210, 150 + 15 * i, 220,
           n < lines.size() ? ArticleLine(lines[n]) : std::vector<uint8_t>(44, 0), 0);
  }
}

// Counts the article pages the reader reports as shown, passing every
// report on to the run's record.
class PageCounter : public reader::TextView {
 public:
  explicit PageCounter(reader::TextView& next) : next_(next) {}
  void ShowText(std::span<const uint8_t> codes, int line_chars, reader::TextPlace place) override {
    pages_ += place.page != 0;
    next_.ShowText(codes, line_chars, place);
  }
  void ShowLit(uint8_t line) override { next_.ShowLit(line); }
  uint32_t pages() const { return pages_; }

 private:
  reader::TextView& next_;
  uint32_t pages_ = 0;
};

// Rebuilds `run`'s reader with `counter` for its text view.
void CountPages(ReaderRun& run, PageCounter& counter) {
  run.reader = std::make_unique<Reader>(run.pc->platform(), counter);
}

// The screen outside the cursor (moved out of the way to the top left).
int Mismatches(const ReaderRun& run, const ScreenModel& model) {
  int bad = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (x < 40 && y < 40) continue;  // the cursor rests at (10, 10)
      if (y >= 440) continue;          // the button bar lights under the pointer
      bad += run.Pixel(x, y) != model.pixels[y * 640 + x];
    }
  return bad;
}

TEST(Reading, RoadOfOneRequestPixelForPixel) {
  const IssueContents contents = RoadIssue();
  ReaderRun run(contents);
  ScreenModel model;
  std::vector<int> bad;
  auto check = [&] { bad.push_back(Mismatches(run, model)); };
  int lit = 0;
  const auto& b = contents.sections[2][1].lines;
  Script(run)
      .Move(10, 10)
      .Key(kDown)
      .Key(kDown)
      .Then([&] {
        lit = run.Dac(43) == std::vector<uint8_t>{21, 15, 7};
      })
      .Key(kEnter)
      .Then([&] {
        model.Line(214, 150, 220, kBackLine, 1);
        model.Line(214, 165, 214, ListLine("Pierwszy artykul"), 1);
        model.Line(214, 180, 220, ListLine("Drugi artykul"), 1);
        check();
      })
      .Key(kDown)
      .Then([&] {
        model.Line(214, 165, 220, ListLine("Pierwszy artykul"), 1);
        model.Line(214, 180, 214, ListLine("Drugi artykul"), 1);
        check();
      })
      .Key(kEnter)
      .Then([&] {
        Label(model, " STRONA 1 / 2");
        Page(model, b, 1);
        check();
      })
      .Key(kRight)
      .Then([&] {
        RestoreLabel(model);
        Label(model, " STRONA 2 / 2");
        Page(model, b, 2);
        check();
      })
      .Key(kEsc)
      .Then([&] {
        RestoreLabel(model);
        RestoreTextArea(model);
        model.Line(214, 150, 220, kBackLine, 1);
        model.Line(214, 165, 220, ListLine("Pierwszy artykul"), 1);
        model.Line(214, 180, 214, ListLine("Drugi artykul"), 1);
        check();
      })
      .Key(kEsc)
      .Then([&] {
        RestoreTextArea(model);
        check();
        lit += run.Dac(43) == std::vector<uint8_t>{21, 15, 7};
      });
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(bad, std::vector<int>(6, 0));
  EXPECT_EQ(lit, 2);
}

// The selected line of the open list, by its colour at the first glyph pixel.
int SelectedLineOf(const ReaderRun& run, int pitch, int lines) {
  for (int k = 0; k <= lines; ++k)
    for (int y = 150 + pitch * k; y < 164 + pitch * k; ++y)
      for (int x = 214; x < 214 + 9 * 5; ++x)
        if (run.Pixel(x, y) == 214 && TitlePixel(x, y) != 214) return k;
  return -1;
}

TEST(ContentsList, EndsOfTheListAndTheWaysOut) {
  IssueContents contents;
  contents.sections[0] = {{"A", Lines(2)}, {"B", Lines(2)}};
  struct Case {
    const char* name;
    std::function<void(Script&)> leave;
  } cases[] = {
      {"enter on the back line", [](Script& s) { s.Key(kUp).Key(kUp).Key(kEnter); }},
      {"esc", [](Script& s) { s.Key(kEsc); }},
      {"right button", [](Script& s) { s.Click(platform::kMouseRight); }},
      {"button 5", [](Script& s) { s.Move(400, 450).Key(0x39).Click(); }},
  };
  for (const Case& c : cases) {
    ReaderRun run(contents);
    std::vector<int> selected;
    auto note = [&] { selected.push_back(SelectedLineOf(run, 15, 2)); };
    Script s(run);
    s.Move(10, 10)
        .Key(kEnter)
        .Then(note)
        .Key(kUp)
        .Key(kUp)
        .Then(note)
        .Key(kDown)
        .Key(kDown)
        .Key(kDown)
        .Then(note);
    c.leave(s);
    int item_after = 0;
    bool area_clear = false;
    s.Then([&] {
      ScreenModel title;
      area_clear = title.Mismatches(run, 210, 150, 608, 435) == 0 ||
                   run.pc->mouse_state().x >= 200;  // the cursor may rest in the area
      item_after = run.Dac(42) == std::vector<uint8_t>{21, 15, 7};
    });
    s.Key(kEsc);  // ends the program from the title screen
    EXPECT_EQ(run.Run(), 0) << c.name;
    EXPECT_EQ(selected, (std::vector<int>{1, 0, 2})) << c.name;
    EXPECT_TRUE(area_clear) << c.name;
    EXPECT_EQ(item_after, 1) << c.name;
  }
}

TEST(ContentsList, MouseSelectsAndClicksOpen) {
  IssueContents contents;
  contents.sections[0] = {{"A", Lines(2)}, {"B", Lines(2)}, {"C", Lines(2)}};
  ReaderRun run(contents);
  PageCounter counter(run.shown);
  CountPages(run, counter);
  std::vector<int> selected;
  auto note = [&] { selected.push_back(SelectedLineOf(run, 15, 3)); };
  int pages_before = 0, pages_after_stop = 0, pages_after_click = 0;
  std::vector<std::string> kit;
  int from = 0;
  Script(run)
      .Move(10, 10)
      .Key(kEnter)
      .Move(300, 185)
      .Then(note)  // line 2's band: (185 - 150) / 15 = 2
      .Move(300, 400)
      .Then(note)  // below the last entry: the last entry
      .Move(350, 400)
      .Then(note)  // sideways: nothing
      .Move(300, 150)
      .Then(note)  // at y 150 or above: nothing
      .Then([&] {
        pages_before = int(run.pc->trace().events().size());
        from = pages_before;
      })
      .ClickAt(120, 460)  // button 2: the music stops, nothing opens; the move selects line 3
      .Then([&] {
        kit = KitCalls(run, from);
        pages_after_stop = SelectedLineOf(run, 15, 3);
      })
      .Move(300, 200)
      .Key(0x39)  // line 3: (200 - 150) / 15 = 3
      .Click()    // opens the article of line 3
      .Then([&] { pages_after_click = int(counter.pages()); })
      .Key(kEsc)
      .Then(note)
      .Key(kEsc)
      .Key(kEsc);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(selected, (std::vector<int>{2, 3, 3, 3, 3}));
  EXPECT_EQ(kit, (std::vector<std::string>{"StopModule", "FreeModule", "Close"}));
  EXPECT_EQ(pages_after_stop, 3);
  // The article of entry C was read: its run starts at its first record.
  bool read_c = false;
  for (const auto* e : Events(run, "seek"))
    read_c |= e->args[1] == int64_t(issue::RecordOffset(run.articles[0][2]));
  EXPECT_TRUE(read_c);
  EXPECT_EQ(pages_after_click, 1);
}

TEST(ContentsList, EntryNumberNamesTheArticlesFirstRecord) {
  // Filler articles put the last entry's article at record 417.
  IssueContents contents;
  contents.sections[0] = {{"Duzy", Lines(300)}, {"Sredni", Lines(50)}, {"Cel", Lines(3, "cel ")}};
  std::vector<std::vector<uint16_t>> firsts;
  BuildDataFile(contents, &firsts);
  contents.sections[0][1].lines = Lines(50 + (417 - firsts[0][2]));
  ReaderRun run(contents);
  ASSERT_EQ(run.articles[0][2], 417);
  Script(run).Move(10, 10).Key(kEnter).Key(kDown).Key(kDown).Key(kEnter).Key(kEsc).Key(kEsc).Key(
      kEsc);
  EXPECT_EQ(run.Run(), 0);
  bool read = false;
  for (const auto* e : Events(run, "seek")) read |= e->args[1] == 347244 + 44 * 417;
  EXPECT_TRUE(read);
}

TEST(ContentsList, EmptySectionStartsOnTheBackLineAndLongOnesStopAt18) {
  IssueContents contents;
  for (int i = 0; i < 20; ++i)
    contents.sections[0].push_back({"Pozycja " + std::to_string(i + 1), Lines(1)});
  ReaderRun run(contents);
  int back_selected = -1, bar_clean = -1, lines_drawn = -1;
  Script(run)
      .Move(10, 10)
      .Key(kDown)
      .Key(kEnter)  // section 2: no entries
      .Then([&] { back_selected = SelectedLineOf(run, 15, 0); })
      .Key(kEnter)  // Enter on the back line returns
      .Key(kUp)
      .Key(kEnter)  // section 1: 20 entries
      .Then([&] {
        ScreenModel title;
        bar_clean = title.Mismatches(run, 0, 436, 639, 479 - 40);  // nothing below the text area
        lines_drawn = 0;
        for (int k = 0; k <= 18; ++k)
          for (int x = 214; x < 260; ++x)
            lines_drawn += run.Pixel(x, 150 + 15 * k + 3) != TitlePixel(x, 150 + 15 * k + 3);
      })
      .Key(kEsc)
      .Key(kEsc);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(back_selected, 0);
  EXPECT_EQ(bar_clean, 0);
  EXPECT_GT(lines_drawn, 0);
}

// --- the article reader --------------------------------------------------

class ArticleTest : public ::testing::Test {
 protected:
  uint8_t Load(ReaderRun& run, reading::ArticlePages& pages, int section = 0) {
    ReaderState s(run.pc->platform(), run.shown);
    s.data.ProgramPath = run.data_file;
    return reading::LoadArticle(s, run.articles[section][0], pages);
  }
};

TEST_F(ArticleTest, PagesOfAnArticle) {
  struct Case {
    int lines;
    int pages;
  } cases[] = {{0, 1}, {1, 1}, {17, 1}, {18, 1}, {19, 2}, {36, 2}, {37, 3}, {359, 20}, {400, 20}};
  for (const Case& c : cases) {
    IssueContents contents;
    contents.sections[0] = {{"X", Lines(c.lines)}};
    ReaderRun run(contents);
    reading::ArticlePages pages;
    const uint8_t count = Load(run, pages);
    EXPECT_EQ(count, c.pages) << c.lines;
    // The lines after the article's last one, up to the end of its last page, are blank.
    const int shown = std::min(c.lines, 359);
    for (int i = shown; i < count * 18; ++i)
      EXPECT_EQ(pages[i / 18][i % 18], reading::BlankLine) << c.lines << " line " << i;
    if (shown > 0) {
      const screen::PageLine& last = pages[(shown - 1) / 18][(shown - 1) % 18];
      const std::vector<uint8_t> want = ArticleLine("wiersz " + std::to_string(shown));
      EXPECT_TRUE(std::equal(last.begin(), last.end(), want.begin())) << c.lines;
    }
  }
}

TEST_F(ArticleTest, PictureMarkersAndLabels) {
  reading::ArticlePages pages{};
  auto set = [&](int line, const std::string& text) {
    std::vector<uint8_t> l = ArticleLine(text);
    std::memcpy(pages[0][line].data(), l.data(), 44);
  };
  set(0, "Obraz: picture123 i picture456 dalej");
  set(1, "                                    picture9");  // 'p' at column 37
  reading::BlankPictureMarkers(pages, 1);
  EXPECT_EQ(std::string(pages[0][0].begin(), pages[0][0].begin() + 7), "Obraz: ");
  for (int i = 7; i < 17; ++i) EXPECT_EQ(pages[0][0][i], 0);
  EXPECT_EQ(std::string(pages[0][0].begin() + 17, pages[0][0].begin() + 36), " i picture456 dalej");
  for (int i = 36; i < 44; ++i) EXPECT_EQ(pages[0][1][i], 0);

  auto label = [](int p, int n) {
    const auto l = reading::PageLabel(uint8_t(p), uint8_t(n));
    return std::string(l.begin(), l.end());
  };
  EXPECT_EQ(label(3, 5), " STRONA 3 / 5");
  EXPECT_EQ(label(3, 12), " STRONA  3/12");
  EXPECT_EQ(label(11, 12), " STRONA 11/12");
  EXPECT_EQ(label(1, 1), " STRONA 1 / 1");
}

TEST(ArticleReader, FirstAndLastPageButtonsTurnWithOneRedraw) {
  IssueContents contents;
  contents.sections[0] = {{"Dlugi", Lines(7 * 18)}};
  ReaderRun run(contents);
  PageCounter counter(run.shown);
  CountPages(run, counter);
  ScreenModel model;
  std::vector<uint32_t> drawn;
  std::vector<int> bad;
  Script(run)
      .Move(10, 10)
      .Key(kEnter)
      .Key(kEnter)
      .Key(kUp)
      .Key(kDown)  // nothing in the reader
      .Then([&] {
        Label(model, " STRONA 1 / 7");
        Page(model, contents.sections[0][0].lines, 1);
        bad.push_back(Mismatches(run, model));
      })
      .Move(560, 455)
      .Key(0x39)
      .Then([&] { drawn.push_back(counter.pages()); })
      .Click()  // button 7: the last page at once
      .Then([&] {
        drawn.push_back(counter.pages());
        RestoreLabel(model);
        Label(model, " STRONA 7 / 7");
        Page(model, contents.sections[0][0].lines, 7);
        bad.push_back(Mismatches(run, model));
      })
      .Click()  // button 7 on the last page: nothing
      .Key(kRight)
      .Move(4 * 60 + 10, 455)
      .Key(0x39)
      .Key(kLeft)
      .Key(kLeft)
      .Key(kLeft)  // to page 4
      .Key(kLeft)  // page 3
      .Key(kRight)
      .Key(kRight)  // page 5
      .Then([&] { drawn.push_back(counter.pages()); })
      .Click()  // button 3: page 1 at once
      .Then([&] {
        drawn.push_back(counter.pages());
        RestoreLabel(model);
        Label(model, " STRONA 1 / 7");
        Page(model, contents.sections[0][0].lines, 1);
        bad.push_back(Mismatches(run, model));
      })
      .Click()  // button 3 on page 1: nothing
      .Key(kEsc)
      .Key(kEsc)
      .Key(kEsc);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(bad, std::vector<int>(3, 0));
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[1] - drawn[0], 1u);  // one redraw for the jump to page 7
  EXPECT_EQ(drawn[3] - drawn[2], 1u);  // and one for the jump to page 1
}

// Leaving the reader while the cursor covers the page label leaves no piece
// of the label under the cursor: the list, and then the title screen, show
// as they do when the pointer was elsewhere.
TEST(ArticleReader, LeavingWithTheCursorOnTheLabelLeavesNoTrace) {
  IssueContents contents;
  contents.sections[0] = {{"Jeden", Lines(20)}};
  struct Way {
    const char* name;
    std::function<void(ReaderRun&, Script&)> leave;
  };
  const std::vector<Way> ways = {
      {"Esc", [](ReaderRun&, Script& s) { s.Key(kEsc); }},
      {"Enter", [](ReaderRun&, Script& s) { s.Key(kEnter); }},
      {"the right button", [](ReaderRun&, Script& s) { s.Click(platform::kMouseRight); }},
      // The pointer jumps to button 5 and presses in one move: the cursor,
      // a pass behind the pointer, is still drawn where the pointer was.
      {"button 5",
       [](ReaderRun& run, Script&) {
         run.host.Queue([](platform::VirtualPc& pc) {
           pc.MovePointer(400, 455);
           pc.SetButtons(platform::kMouseLeft);
         });
         run.host.Queue([](platform::VirtualPc& pc) { pc.SetButtons(0); });
       }},
  };
  for (const Way& way : ways) {
    // [0]: the pointer out of the way; [1]: on the label. Each: the list,
    // then the title screen, with the pointer moved to the top left.
    std::vector<std::vector<uint8_t>> screens[2];
    for (int over : {0, 1}) {
      ReaderRun run(contents);
      Script script(run);
      auto shot = [&run, &screens, over] {
        const uint8_t* v = run.pc->video_memory();
        screens[over].emplace_back(v, v + 640 * 480);
      };
      script.Move(10, 10).Key(kEnter).Key(kEnter).Key(kRight);
      if (over) script.Move(250, 138);
      way.leave(run, script);
      script.Move(10, 10).Then(shot).Key(kEsc).Then(shot).Key(kEsc);
      EXPECT_EQ(run.Run(), 0) << way.name;
      ASSERT_EQ(screens[over].size(), 2u) << way.name;
    }
    EXPECT_TRUE(screens[0][0] == screens[1][0]) << "the list after " << way.name;
    EXPECT_TRUE(screens[0][1] == screens[1][1]) << "the title screen after " << way.name;
  }
}

// --- the tune list -------------------------------------------------------

std::vector<std::string> Since(const ReaderRun& run, int from) { return KitCalls(run, from); }

TEST(TuneList, ChoosingATunePassesThroughAClosedKit) {
  IssueContents contents;
  contents.sections[0] = {{"A", Lines(2)}, {"B", Lines(2)}};
  ReaderRun run(contents);
  std::vector<std::vector<std::string>> changes;
  int from = 0;
  int selected_after = -1;
  auto mark = [&] { from = int(run.pc->trace().events().size()); };
  auto take = [&] { changes.push_back(Since(run, from)); };
  Script(run)
      .Move(10, 10)
      .Key(kEnter)
      .Key(kDown)  // the list, entry B selected
      .ClickAt(75, 460)
      .Then(mark)  // button 1: the tune list over the list
      .Key(kDown)
      .Key(kEnter)
      .Then(take)  // line 2 while m1.dat plays
      .Then([&] { selected_after = SelectedLineOf(run, 15, 2); })
      .Click()
      .Then(mark)  // button 1 again: the pointer is still on it
      .Key(kDown)
      .Key(kEnter)
      .Then(take)  // m2.dat again, while it plays
      .Move(120, 460)
      .Key(0x39)
      .Click()  // button 2: stop
      .Move(75, 460)
      .Key(0x39)
      .Click()
      .Then(mark)
      .Key(kEnter)
      .Then(take)  // line 1 after a stop
      .Key(kEsc)
      .Key(kEsc);
  EXPECT_EQ(run.Run(), 0);
  ASSERT_EQ(changes.size(), 3u);
  const std::vector<std::string> change2 = {"StopModule", "FreeModule",        "Close",
                                            "Init",       "LoadModule m2.dat", "PlayModule"};
  EXPECT_EQ(changes[0], change2);
  EXPECT_EQ(changes[1], change2);
  EXPECT_EQ(changes[2], (std::vector<std::string>{"Init", "LoadModule m1.dat", "PlayModule"}));
  // The list under the tune list is drawn again with its entry still selected.
  EXPECT_EQ(selected_after, 2);
}

TEST(TuneList, LeavingWithoutAChoiceAndLinesWithoutAFile) {
  IssueContents contents;
  contents.tunes = {"Jeden", "Dwa", "Trzy", "Cztery"};
  ReaderRun run(contents);
  std::vector<std::string> kit;
  int from = 0;
  int still_open = -1;
  Script(run)
      .ClickAt(75, 460)
      .Then([&] { from = int(run.pc->trace().events().size()); })
      .Key(kDown)
      .Key(kDown)
      .Key(kDown)
      .Key(kEnter)  // line 4 has no file: nothing
      .Then([&] { still_open = SelectedLineOf(run, 20, 4); })
      .Key(kEsc)
      .Then([&] { kit = KitCalls(run, from); })
      .Key(kEsc);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(still_open, 4);
  EXPECT_TRUE(kit.empty());
}

TEST(ArticleReader, EmptyArticleShowsOneBlankPage) {
  IssueContents contents;
  contents.sections[0] = {{"Pusty", {}}};
  ReaderRun run(contents);
  ScreenModel model;
  int bad = -1;
  Script(run)
      .Move(10, 10)
      .Key(kEnter)
      .Key(kEnter)
      .Then([&] {
        Label(model, " STRONA 1 / 1");
        RestoreTextArea(model);
        bad = Mismatches(run, model);
      })
      .Key(kEsc)
      .Key(kEsc)
      .Key(kEsc);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(bad, 0);
}

TEST(Reading, RunThatMeetsTheEndOfTheFileEndsThere) {
  IssueContents contents;
  contents.sections[0] = {{"A", Lines(2)}};
  ReaderRun run(contents);
  // Point section 4 at the last record and make it no end marker: the run
  // goes on through the font and the cursor to the end of the file.
  std::vector<uint8_t> file = BuildDataFile(contents);
  issue::TextRecord index;
  std::memcpy(index.data(), &file[issue::kIndexOffset], 44);
  issue::UnscrambleRecord(index.data());
  std::memcpy(index.data() + 12, "3287", 4);
  issue::ScrambleRecord(index.data());
  std::memcpy(&file[issue::kIndexOffset], index.data(), 44);
  issue::TextRecord last;
  last.fill('x');
  issue::ScrambleRecord(last.data());
  std::memcpy(&file[issue::RecordOffset(3287)], last.data(), 44);
  run.dir.Write("issue.dat", file);
  int open_files = -1;
  Script(run)
      .Move(10, 10)
      .Key(kDown)
      .Key(kDown)
      .Key(kDown)
      .Key(kEnter)
      .Then([&] { open_files = run.pc->open_files(); })
      .Key(kEsc)
      .Key(kEsc);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(open_files, 0);
}

}  // namespace
}  // namespace foliant::testing
