// Start-up, the orderly ends and the failure ends, on the trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "reader/script.h"

namespace foliant::testing {
namespace {

// The trace index of the seek to the title picture, or -1.
int TitleSeek(const ReaderRun& run) {
  const auto& events = run.pc->trace().events();
  for (int i = 0; i < int(events.size()); ++i)
    if (events[i].kind == "seek" && events[i].args[1] == 40000) return i;
  return -1;
}

IssueContents SmallIssue() {
  IssueContents contents;
  contents.sections[0] = {{"Pierwszy", {"linia 1", "linia 2"}}};
  return contents;
}

TEST(StartUp, WithoutConfigFileRefusesBeforeAnyVideoCall) {
  ReaderRun run(SmallIssue());
  run.WriteConfig(false);
  EXPECT_EQ(run.Run(), 1);
  EXPECT_EQ(run.host.console_lines(),
            std::vector<std::string>{"Configuration file not found - run MSETUP.EXE"});
  // A query, a port write or a mode switch would each leave an event, so empty lists show that the
  // refusal came first.
  EXPECT_TRUE(Events(run, "vbe_info").empty());
  EXPECT_TRUE(Events(run, "out").empty());
  EXPECT_TRUE(Events(run, "vbe_set_mode").empty());
  EXPECT_FALSE(run.pc->graphics_mode());
}

TEST(StartUp, CardWithoutMode101IsRefusedOnTheTextScreen) {
  // A missing mode 101, no VBE at all, and a VBE call that completes with 01h must all end in the
  // same refusal.
  for (int variant = 0; variant < 3; ++variant) {
    platform::PcConfig config;
    if (variant == 0) config.mode_101 = false;
    if (variant == 1) config.vbe = false;
    if (variant == 2) config.vbe_completion = 0x01;
    ReaderRun run(SmallIssue(), config);
    EXPECT_EQ(run.Run(), 1) << variant;
    EXPECT_EQ(run.host.console_lines(),
              (std::vector<std::string>{
                  "Karta nie ma trybu VESA 640x480x256!",
                  "Sproboj uruchomic jeden z programow umieszczonych w katalogu VESA"}));
    // The collapse effect writes to ports, so an empty list shows it had not begun when the card
    // was refused.
    EXPECT_TRUE(Events(run, "out").empty());
    EXPECT_TRUE(Events(run, "vbe_set_mode").empty());
    // The lines stand on the text screen.
    EXPECT_EQ(char(run.pc->text_screen()[0] & 0xFF), 'K');
  }
}

TEST(StartUp, CompletionStatus02IsAccepted) {
  platform::PcConfig config;
  // 02h passes as success, although 01h in the test above is refused.
  config.vbe_completion = 0x02;
  ReaderRun run(SmallIssue(), config);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(Events(run, "vbe_set_mode").size(), 1u);
}

TEST(StartUp, CollapseEffectWritesRegister9OncePerRetrace) {
  ReaderRun run(SmallIssue());
  EXPECT_EQ(run.Run(), 0);
  const auto& events = run.pc->trace().events();
  std::vector<int> values;
  // Starts true so that the first write needs no retrace before it.
  bool saw_retrace_start = true;
  for (const auto& e : events) {
    if (e.kind == "vbe_set_mode") break;
    // Bit 3 of port 3DAh is set during vertical retrace. A read that shows it allows one write to
    // 3D5h, and that write takes the permission back, so two writes without such a read between
    // them fail.
    if (e.kind == "in" && e.args[0] == 0x3DA && (e.args[1] & 8)) saw_retrace_start = true;
    if (e.kind == "out" && e.args[0] == 0x3D5) {
      EXPECT_TRUE(saw_retrace_start) << "write " << values.size() << " without a new retrace";
      saw_retrace_start = false;
      values.push_back(int(e.args[1]));
    }
  }
  std::vector<int> expected;
  // Each value from 14 down to 1 is written twice: i = 0 and 1 give 14, i = 27 gives 14 - 13 = 1.
  for (int i = 0; i < 28; ++i) expected.push_back(14 - i / 2);
  EXPECT_EQ(values, expected);
}

TEST(StartUp, TitlePictureGoesStraightIntoTheWindowInNineReads) {
  ReaderRun run(SmallIssue());
  EXPECT_EQ(run.Run(), 0);
  const auto& events = run.pc->trace().events();
  const int open = TitleSeek(run);
  ASSERT_GE(open, 0);
  std::vector<int64_t> reads, banks;
  int i = open + 1;
  for (; events[i].kind != "close"; ++i) {
    if (events[i].kind == "read") reads.push_back(events[i].args[1]);
    // Packs bank and window into one number, so window 1 of bank 3 is 7.
    if (events[i].kind == "bank") banks.push_back(events[i].args[1] * 2 + events[i].args[0]);
  }
  // Eight reads of 32,768 fill banks 0 to 3 (262,144 bytes) and the last 45,056 go to bank 4, in
  // all 307,200 = 640 * 480.
  EXPECT_EQ(reads,
            (std::vector<int64_t>{32768, 32768, 32768, 32768, 32768, 32768, 32768, 32768, 45056}));
  EXPECT_EQ(banks, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));  // windows A, B per bank
}

TEST(StartUp, PaletteStaysBlackUntilTheMusicPlaysThenItem1IsLit) {
  ReaderRun run(SmallIssue());
  // The steps are queued in run.host, so the temporary Script may end here; the check runs inside
  // Run(), at the first wait for input.
  Script(run).Then([&] {
    // The title screen, as the menu first polls it.
    for (int e = 0; e < 256; ++e) {
      const std::vector<uint8_t> want =
          e == 42
              ? std::vector<uint8_t>{21, 15, 7}
              : std::vector<uint8_t>{issue::kTitlePalette[3 * e], issue::kTitlePalette[3 * e + 1],
                                     issue::kTitlePalette[3 * e + 2]};
      // The two skipped ranges hold the colour pairs 95 + n and 246 + n of the buttons 1 to 7.
      if (e >= 96 && e <= 102) continue;  // a button may be lit under the pointer
      if (e >= 247 && e <= 253) continue;
      EXPECT_EQ(run.Dac(e), want) << e;
    }
    EXPECT_EQ(run.Pixel(0, 0), TitlePixel(0, 0));
    EXPECT_EQ(run.Pixel(639, 479), TitlePixel(639, 479));
  });
  EXPECT_EQ(run.Run(), 0);
  const auto& events = run.pc->trace().events();
  std::vector<int> full_loads;
  // args[1] is the number of entries written, so 256 picks the loads of the whole palette and
  // passes over the single-entry changes of the buttons.
  for (int i = 0; i < int(events.size()); ++i)
    if (events[i].kind == "dac" && events[i].args[1] == 256) full_loads.push_back(i);
  ASSERT_EQ(full_loads.size(), 2u);
  for (int k = 0; k < 768; ++k) ASSERT_EQ(events[full_loads[0]].args[2 + k], 0);
  const int title_read = TitleSeek(run);
  ASSERT_GE(title_read, 0);
  EXPECT_LT(full_loads[0], title_read);
  const int play = IndexOf(run, "kit", "PlayModule");
  ASSERT_GE(play, 0);
  EXPECT_GT(full_loads[1], play);
  // The colours follow the first entry and the count in args, three per entry, so entry 42 begins
  // at 2 + 126 = 128.
  EXPECT_EQ(events[full_loads[1]].args[2 + 3 * 42], 21);
  EXPECT_EQ(events[full_loads[1]].args[2 + 3 * 42 + 1], 15);
  EXPECT_EQ(events[full_loads[1]].args[2 + 3 * 42 + 2], 7);
}

// The steps of a shutdown from trace event `from` on: kit calls, heap
// releases, the mode switch, the byte 00h to port 60h and the exit.
std::vector<std::string> ShutdownSteps(const ReaderRun& run, int from) {
  // Kit calls are listed by their text and the other steps by kind, in trace order, so a test can
  // compare the whole sequence at once.
  std::vector<std::string> order;
  const auto& events = run.pc->trace().events();
  for (int i = from; i < int(events.size()); ++i) {
    const auto& e = events[i];
    if (e.kind == "kit") order.push_back(e.text);
    if (e.kind == "heap_free" || e.kind == "set_mode" || e.kind == "exit") order.push_back(e.kind);
    if (e.kind == "out" && e.args[0] == 0x60 && e.args[1] == 0) order.push_back("out 60h 00h");
  }
  return order;
}

TEST(Shutdown, EscStopsTheMusicThenReleasesThenTextMode) {
  ReaderRun run(SmallIssue());
  int from = 0;
  // Run as the last step before Esc, this marks where the ending begins and keeps the start-up's
  // own events out of the list.
  Script(run).Then([&] { from = int(run.pc->trace().events().size()); }).Key(kEsc);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(ShutdownSteps(run, from),
            (std::vector<std::string>{"StopModule", "FreeModule", "Close", "heap_free", "heap_free",
                                      "set_mode", "exit"}));
  EXPECT_FALSE(run.pc->graphics_mode());
  EXPECT_EQ(run.pc->heap_in_use(), 0u);
}

TEST(Shutdown, ExitItemReleasesThenStopsThenTextModeThenPort60) {
  ReaderRun run(SmallIssue());
  int from = 0;
  // Item 1 is lit at the start, so four presses of Down reach the fifth item. Unlike Esc, this way
  // out frees the heap blocks before it stops the music.
  Script(run)
      .Key(kDown)
      .Key(kDown)
      .Key(kDown)
      .Key(kDown)
      .Then([&] { from = int(run.pc->trace().events().size()); })
      .Key(kEnter);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(ShutdownSteps(run, from),
            (std::vector<std::string>{"heap_free", "heap_free", "StopModule", "FreeModule", "Close",
                                      "set_mode", "out 60h 00h", "exit"}));
}

TEST(Shutdown, AfterStopMusicNeitherEndTouchesTheKit) {
  for (bool by_esc : {true, false}) {
    ReaderRun run(SmallIssue());
    int from = 0;
    Script s(run);
    // `from` is taken after the click that stops the music, so a kit call found from there on
    // would come from the ending itself.
    s.ClickAt(120, 460).Then([&] { from = int(run.pc->trace().events().size()); });
    if (by_esc) {
      s.Key(kEsc);
    } else {
      s.Key(kDown).Key(kDown).Key(kDown).Key(kDown).Key(kEnter);
    }
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(KitCalls(run, from), std::vector<std::string>{}) << by_esc;
    // With the empty list above, this places StopModule before the ending.
    EXPECT_GE(IndexOf(run, "kit", "StopModule"), 0);
  }
}

TEST(Failure, ShortDataFileClosesTheKitAndEndsWithExit3) {
  ReaderRun run(SmallIssue());
  std::filesystem::resize_file(run.data_file, issue::kDataFileBytes - 1);
  EXPECT_EQ(run.Run(), 3);
  EXPECT_FALSE(run.pc->graphics_mode());
  ASSERT_EQ(run.host.console_lines().size(), 1u);
  const std::string& line = run.host.console_lines()[0];
  EXPECT_NE(line.find(run.data_file), std::string::npos) << line;
  EXPECT_NE(line.find("495500"), std::string::npos) << line;
  const std::vector<std::string> kit = KitCalls(run);
  ASSERT_FALSE(kit.empty());
  // A failure ends with this one call instead of the StopModule, FreeModule, Close of an orderly
  // end.
  EXPECT_EQ(kit.back(), "CloseWhateverIsOpen");
  EXPECT_EQ(run.pc->open_files(), 0);
}

TEST(Failure, MissingDataFileNamesTheOsError) {
  ReaderRun run(SmallIssue());
  std::filesystem::remove(run.data_file);
  EXPECT_EQ(run.Run(), 3);
  ASSERT_EQ(run.host.console_lines().size(), 1u);
  EXPECT_NE(run.host.console_lines()[0].find("error 2 (No such file or directory)"),
            std::string::npos)
      << run.host.console_lines()[0];
}

TEST(Failure, KitErrorsEndThroughTheKitsReport) {
  struct Case {
    const char* name;
    std::function<void(ReaderRun&)> spoil;
    std::string line;
  } cases[] = {
      {"not a module", [](ReaderRun& r) { r.dir.Write("m1.dat", std::vector<uint8_t>(2000, 'x')); },
       "MIDAS Error: Invalid module file"},
      {"missing module", [](ReaderRun& r) { std::filesystem::remove(r.dir.File("m1.dat")); },
       "MIDAS Error: "},
      {"13-byte config",
       [](ReaderRun& r) { r.dir.Write("MIDAS.CFG", std::vector<uint8_t>(13, 0xFF)); },
       "MIDAS Error: "},
  };
  for (const Case& c : cases) {
    ReaderRun run(SmallIssue());
    // The files are changed after the run is built and before Run() gets to read them.
    c.spoil(run);
    EXPECT_EQ(run.Run(), 2) << c.name;
    ASSERT_EQ(run.host.console_lines().size(), 1u) << c.name;
    // Tests a prefix, because two of the cases fix only the start of the message.
    EXPECT_EQ(run.host.console_lines()[0].rfind(c.line, 0), 0u)
        << c.name << ": " << run.host.console_lines()[0];
    EXPECT_FALSE(run.pc->graphics_mode()) << c.name;
  }
}

TEST(Failure, BreakKeyEndsWith255AtTheNextPoll) {
  ReaderRun run(SmallIssue());
  Script(run).Then([&] { run.pc->RaiseBreak(); });
  EXPECT_EQ(run.Run(), 255);
  EXPECT_FALSE(run.pc->graphics_mode());
  EXPECT_EQ(KitCalls(run).back(), "CloseWhateverIsOpen");
  EXPECT_EQ(run.pc->bios_buffer_count(), 0);
}

TEST(Failure, HeapThatCannotGiveTheBlocksEndsWith203) {
  platform::PcConfig config;
  // One block of 65,535 bytes leaves 34,465, too little for a second of that size.
  config.heap_bytes = 100000;
  ReaderRun run(SmallIssue(), config);
  EXPECT_EQ(run.Run(), 203);
  EXPECT_FALSE(run.pc->graphics_mode());
}

TEST(Failure, ClosingTheHostEndsInOrderWithExit0) {
  ReaderRun run(SmallIssue());
  EXPECT_EQ(run.Run(), 0);  // the empty script closes at the first wait for input
  EXPECT_FALSE(run.pc->graphics_mode());
  EXPECT_EQ(run.pc->heap_in_use(), 0u);
  const std::vector<std::string> kit = KitCalls(run);
  // Start-up makes kit calls as well, so just the last three are compared.
  EXPECT_EQ(std::vector<std::string>(kit.end() - 3, kit.end()),
            (std::vector<std::string>{"StopModule", "FreeModule", "Close"}));
}

}  // namespace
}  // namespace foliant::testing
