// The title screen's menu with keys and the mouse.
#include <gtest/gtest.h>

#include "reader/script.h"

namespace foliant::testing {
namespace {

// In menu order, not numeric order: item 2 has DAC entry 45 and item 3 has 43.
constexpr uint8_t kLabelEntries[5] = {42, 45, 43, 44, 46};

// One single-line article per section. With the default tunes at records 8 to 10, the articles
// start at records 12, 14, 16 and 18.
IssueContents Issue() {
  IssueContents contents;
  for (int s = 0; s < 4; ++s)
    contents.sections[s] = {{"Artykul " + std::to_string(s + 1), {"tekst"}}};
  return contents;
}

// The lit item by the DAC: exactly one label entry holds the highlight.
int LitItem(const ReaderRun& run) {
  int lit = 0;
  for (int i = 0; i < 5; ++i) {
    if (run.Dac(kLabelEntries[i]) == std::vector<uint8_t>{21, 15, 7}) {
      // A second highlighted entry gives -1, so two lit items cannot pass as one; with none lit
      // the result is 0.
      if (lit != 0) return -1;
      lit = i + 1;
    } else if (run.Dac(kLabelEntries[i]) != std::vector<uint8_t>{55, 34, 21}) {
      return -2;
    }
  }
  return lit;
}

bool ListOpened(const ReaderRun& run) {
  // A seek into the record area stands for reading a list. The search has no starting point, so an
  // opening earlier in the run counts too.
  for (const auto* e : Events(run, "seek"))
    if (e->args[1] >= int64_t(issue::kRecordsOffset) && e->args[1] < int64_t(issue::kFontOffset))
      return true;
  return false;
}

TEST(MainMenu, DownAndUpStopAtTheEnds) {
  ReaderRun run(Issue());
  std::vector<int> lit;
  Script s(run);
  // Steps are only queued here; the callbacks fill lit while Run plays them. Up on item 1 stays
  // there, and the fifth Down stays on item 5.
  s.Key(kUp).Then([&] { lit.push_back(LitItem(run)); });
  for (int i = 0; i < 5; ++i) s.Key(kDown).Then([&] { lit.push_back(LitItem(run)); });
  s.Key(kUp).Then([&] { lit.push_back(LitItem(run)); });
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(lit, (std::vector<int>{1, 2, 3, 4, 5, 5, 4}));
}

TEST(MainMenu, EscEndsFromAnyItemAndEnterEndsOnItem5) {
  for (int item = 1; item <= 5; ++item) {
    for (bool esc : {true, false}) {
      if (!esc && item != 5) continue;
      ReaderRun run(Issue());
      Script s(run);
      for (int i = 1; i < item; ++i) s.Key(kDown);
      // A step after the ending key is reached only if the program goes on, so reaching it is the
      // failure.
      s.Key(esc ? kEsc : kEnter).Then([] { FAIL() << "still running"; });
      EXPECT_EQ(run.Run(), 0) << item;
      EXPECT_FALSE(run.pc->graphics_mode());
      EXPECT_FALSE(ListOpened(run));
    }
  }
}

TEST(MainMenu, PointerSelectsOnlyWhileItMovesVertically) {
  ReaderRun run(Issue());
  std::vector<int> lit;
  auto note = [&] { lit.push_back(LitItem(run)); };
  Script(run)
      .Move(300, 200)
      .Then(note)  // band of item 1
      .Move(300, 330)
      .Then(note)  // a single jump lights item 4
      .Key(kUp)
      .Key(kUp)
      .Then(note)
      .Move(300, 187)
      .Move(300, 185)
      .Move(300, 190)
      .Then(note)  // above the first band
      .Move(300, 400)
      .Then(note)  // row 353 and below: item 5
      .Key(kUp)
      .Key(kUp)
      .Key(kUp)
      .Then(note)
      .Move(310, 400)
      .Then(note)  // sideways: the keys' choice stays
      .Move(310, 470)
      .Then(note);  // vertically again, over the button bar
  EXPECT_EQ(run.Run(), 0);
  // The Ups take 4 to 2 and later 5 to 2. The moves above the bands and the sideways move leave
  // that 2 alone; the last move counts because y goes from 400 to 470.
  EXPECT_EQ(lit, (std::vector<int>{1, 4, 2, 2, 5, 2, 2, 5}));
}

TEST(MainMenu, ClickWithoutVerticalMovementActsAsEnter) {
  ReaderRun run(Issue());
  Script(run).Key(kDown).Key(kDown).Key(kDown).Key(kDown).Click().Then([] { FAIL(); });
  EXPECT_EQ(run.Run(), 0);

  ReaderRun run2(Issue());
  // Starts false so that a callback that never runs fails the test. The click at y 30 is above the
  // bands, so item 1 stays lit and its list opens; one Esc closes it and the next ends the
  // program.
  bool opened = false;
  Script(run2).ClickAt(600, 30).Then([&] { opened = ListOpened(run2); }).Key(kEsc).Key(kEsc);
  EXPECT_EQ(run2.Run(), 0);
  EXPECT_TRUE(opened);
}

TEST(MainMenu, ClickInThePassThatMovedIntoAnotherBandMovesOnly) {
  ReaderRun run(Issue());
  bool opened = true;
  int lit = 0;
  // Move and press share one callback so that the reader meets both in the same pass; the release
  // comes in a later one.
  run.host.Queue([](platform::VirtualPc& pc) {
    pc.MovePointer(300, 260);  // item 2's band (the pointer starts at y 240)
    pc.SetButtons(platform::kMouseLeft);
  });
  run.host.Queue([](platform::VirtualPc& pc) { pc.SetButtons(0); });
  Script(run).Then([&] {
    opened = ListOpened(run);
    lit = LitItem(run);
  });
  EXPECT_EQ(run.Run(), 0);
  EXPECT_FALSE(opened);
  EXPECT_EQ(lit, 2);
}

TEST(MainMenu, Button2StopsTheMusicOnceAndTheRightButtonDoesNothing) {
  ReaderRun run(Issue());
  std::vector<std::string> kit_after_first, kit_after_second;
  int lit = 0;
  int from = 0;
  Script(run)
      .Key(kDown)
      .Then([&] { from = int(run.pc->trace().events().size()); })
      .ClickAt(120, 460)
      .Then([&] {
        kit_after_first = KitCalls(run, from);
        // Moves the mark past the first click's calls, so the next list starts after them.
        from = int(run.pc->trace().events().size());
      })
      .Click()
      .Then([&] { kit_after_second = KitCalls(run, from); })
      .Click(platform::kMouseRight)
      .Then([&] { lit = LitItem(run); });
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(kit_after_first, (std::vector<std::string>{"StopModule", "FreeModule", "Close"}));
  EXPECT_TRUE(kit_after_second.empty());
  EXPECT_EQ(lit, 5);  // moving down onto the bar lit item 5; the clicks changed nothing
  EXPECT_FALSE(ListOpened(run));
}

TEST(MainMenu, WithoutAMouseNoCursorNoLitButtonKeysAlone) {
  platform::PcConfig config;
  config.mouse = false;
  ReaderRun run(Issue(), config);
  ScreenModel title;
  int mismatches = -1, lit = 0;
  // With a working mouse, y 450 would light item 5 and Down would stay there; item 2 shows that
  // the key alone counted.
  Script(run).Move(60, 450).Click().Key(kDown).Then([&] {
    mismatches = title.Mismatches(run, 0, 0, 639, 479);
    lit = LitItem(run);
  });
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(lit, 2);
  for (const auto* e : Events(run, "dac")) EXPECT_FALSE(e->args[0] >= 96 && e->args[0] <= 102);
  EXPECT_TRUE(Events(run, "mouse_status").empty());
}

TEST(MainMenu, OtherKeysAreGoneFromTheBiosBufferInTheSamePass) {
  ReaderRun run(Issue());
  int buffered = -1, lit = 0;
  // All three keys are pressed in one callback, so a single pass has to empty the buffer, not take
  // one key.
  run.host.Queue([](platform::VirtualPc& pc) {
    pc.PressKey(0x1E, 'a');
    pc.PressKey(0x3B, 0);  // F1
    pc.PressKey(0x4D, 0);  // Right: not the menu's
  });
  Script(run).Then([&] {
    buffered = run.pc->bios_buffer_count();
    lit = LitItem(run);
  });
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(buffered, 0);
  EXPECT_EQ(lit, 1);
}

TEST(MainMenu, CursorLeavesNoTrace) {
  ReaderRun run(Issue());
  ScreenModel title;
  std::vector<int> away;
  auto check = [&] {
    // Everything but the cursor's rectangle shows the title picture.
    const platform::MouseStatus m = run.pc->mouse_state();
    int bad = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        // The cursor covers 18 by 21 pixels from the pointer's position; at y 469 only rows 469 to
        // 479 are on the screen.
        if (x >= m.x && x < m.x + 18 && y >= m.y && y < m.y + 21) continue;
        bad += run.Pixel(x, y) != title.pixels[y * 640 + x];
      }
    away.push_back(bad);
  };
  Script s(run);
  for (auto [x, y] : {std::pair{0, 0},
                      {1, 0},
                      {621, 469},
                      {620, 468},
                      {200, 300},
                      {201, 301},
                      {50, 450},
                      {621, 0},
                      {0, 469}})
    s.Move(x, y).Key(0x39).Then(check);  // a key in between lets the cursor catch up
  EXPECT_EQ(run.Run(), 0);
  // Nine zeros also prove that the check ran at each of the nine positions.
  EXPECT_EQ(away, std::vector<int>(9, 0));
}

}  // namespace
}  // namespace foliant::testing
