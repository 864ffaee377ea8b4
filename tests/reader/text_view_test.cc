// The text view: each reading screen tells the front end what text it
// shows and where in the issue it stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/issue_fixture.h"
#include "reader/script.h"

namespace foliant::testing {
namespace {

struct Shown {
  std::vector<std::string> lines;  // trailing blanks dropped
  reader::TextPlace place;
  bool operator==(const Shown&) const = default;
};

Shown ShownOf(const ReaderRun& run) {
  Shown shown{{}, run.shown.place()};
  for (const std::vector<uint8_t>& codes : run.shown.lines()) {
    std::string line(codes.begin(), codes.end());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
    shown.lines.push_back(line);
  }
  return shown;
}

std::vector<std::string> Numbered(const std::string& stem, int first, int last) {
  std::vector<std::string> lines;
  for (int i = first; i <= last; ++i) lines.push_back(stem + std::to_string(i));
  return lines;
}

// Through a list, an article's pages, the tune list opened over a page and
// back: the view follows every screen, and the menu shows no text.
TEST(TextView, FollowsTheListsAndPagesShown) {
  IssueContents contents;
  contents.sections[1] = {{"Pierwszy", Numbered("w", 1, 20)}, {"Drugi", {"a"}}};
  contents.tunes = {"Jeden"};
  ReaderRun run(contents);
  std::vector<Shown> seen;
  const auto note = [&] { seen.push_back(ShownOf(run)); };
  Script(run)
      .Move(10, 10)
      .Then(note)
      .Key(kDown)
      .Key(kEnter)
      .Then(note)
      .Key(kEnter)
      .Then(note)
      .Key(kRight)
      .Then(note)
      .ClickAt(75, 460)
      .Then(note)
      .Key(kEsc)
      .Then(note)
      .Key(kEsc)
      .Then(note)
      .Key(kEsc)
      .Then(note)
      .Key(kEsc);
  EXPECT_EQ(run.Run(), 0);
  std::vector<std::string> page2 = Numbered("w", 19, 20);
  page2.resize(18);
  const std::vector<Shown> expected = {
      {{}, {}},                            // the title screen
      {{"Pierwszy", "Drugi"}, {2, 0, 0}},  // section 2's list
      {Numbered("w", 1, 18), {2, 1, 1}},   // its first entry
      {page2, {2, 1, 2}},                  // page 2
      {{"Jeden"}, {}},                     // the tune list over it
      {page2, {2, 1, 2}},                  // the page again
      {{"Pierwszy", "Drugi"}, {2, 0, 0}},  // the list again
      {{}, {}},                            // the menu
  };
  EXPECT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < std::min(seen.size(), expected.size()); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].lines, expected[i].lines);
    EXPECT_TRUE(seen[i].place == expected[i].place);
  }
  EXPECT_TRUE(run.shown.last_page_read() == (reader::TextPlace{2, 1, 2}));
}

// The light the view tells: the menu's item, then the list's line, the
// back line included; none over a page, the menu's item again after it
// and under the tune list.
TEST(TextView, TellsTheLitMenuItemAndListLine) {
  IssueContents contents;
  contents.sections[1] = {{"Pierwszy", {"a"}}, {"Drugi", {"b"}}};
  contents.tunes = {"Jeden", "Dwa"};
  ReaderRun run(contents);
  std::vector<int> lit;
  const auto note = [&] { lit.push_back(run.shown.lit()); };
  Script(run)
      .Move(10, 10)
      .Then(note)
      .Key(kDown)
      .Then(note)
      .Key(kEnter)
      .Then(note)
      .Key(kDown)
      .Then(note)
      .Key(kUp)
      .Key(kUp)
      .Then(note)
      .Key(kDown)
      .Key(kEnter)
      .Then(note)
      .Key(kEsc)
      .Then(note)
      .Key(kEsc)
      .Then(note)
      .ClickAt(75, 460)
      .Then(note)
      .Key(kDown)
      .Then(note)
      .Key(kEsc)
      .Then(note)
      .Key(kEsc);
  EXPECT_EQ(run.Run(), 0);
  // Back on the title screen the pointer rests on button 1, below the
  // menu's bands: the menu lights item 5 as it moves there.
  const std::vector<int> expected = {1, 2, 1, 2, 0, frontend::ShownTextRecord::kNoLit,
                                     1, 2, 1, 2, 5};
  EXPECT_EQ(lit, expected);
}

}  // namespace
}  // namespace foliant::testing
