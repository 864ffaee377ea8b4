// Two readers in one process, each on its own thread and its own issue: a
// reader's state is its own, so each run goes exactly as it goes alone.
#include <gtest/gtest.h>

#include <thread>

#include "reader/script.h"

namespace foliant::testing {
namespace {

IssueContents IssueWith(const std::string& word, int lines) {
  IssueContents contents;
  for (int s = 0; s < 4; ++s) {
    Article article{word + " " + std::to_string(s + 1), {}};
    for (int l = 0; l < lines; ++l) article.lines.push_back(word + " " + std::to_string(l));
    contents.sections[s] = {article, {"Drugi " + word, {"linia"}}};
  }
  contents.tunes = {word + " 1", word + " 2", word + " 3"};
  return contents;
}

// What a run leaves behind: its exit code, every call across the platform
// boundary (the scratch folder's path made neutral), the screen after the
// tune change and what its text view was told (how many screens of text,
// the last page read).
struct Outcome {
  int code = -1;
  std::vector<std::string> trace;
  std::vector<uint8_t> screen;
  uint64_t texts_shown = 0;
  reader::TextPlace last_read;
};

// Through a section, an article's pages, the tune list (a new tune) and out.
Outcome Walk(const IssueContents& contents, bool mouse_route) {
  ReaderRun run(contents);
  Script script(run);
  Outcome outcome;
  auto snapshot = [&] {
    const uint8_t* vram = run.pc->video_memory();
    outcome.screen.assign(vram, vram + platform::kScreenBytes);
  };
  if (mouse_route) {
    script.Key(kDown).Key(kEnter).Key(kDown).Key(kEnter).Key(kRight).Key(kRight).Key(kLeft);
    script.ClickAt(70, 455).Key(kDown).Key(kEnter).Then(snapshot).Key(kEsc).Key(kEsc).Key(kEsc);
  } else {
    script.Key(kEnter).Key(kEnter).Key(kRight).Key(kEsc).Key(kDown).Key(kEnter).Key(kEsc);
    script.Key(kEsc).ClickAt(70, 455).Key(kDown).Key(kDown).Key(kEnter).Then(snapshot).Key(kEsc);
  }
  outcome.code = run.Run();
  outcome.texts_shown = run.shown.serial();
  outcome.last_read = run.shown.last_page_read();
  for (const platform::TraceEvent& e : run.pc->trace().events()) {
    std::string line = platform::Trace::ToJson(e);
    for (size_t at; (at = line.find(run.dir.path())) != std::string::npos;)
      line.replace(at, run.dir.path().size(), "DIR");
    outcome.trace.push_back(std::move(line));
  }
  return outcome;
}

void ExpectSame(const Outcome& alone, const Outcome& beside, const char* which) {
  EXPECT_EQ(beside.code, alone.code) << which;
  ASSERT_EQ(beside.trace.size(), alone.trace.size()) << which;
  for (size_t i = 0; i < alone.trace.size(); ++i)
    ASSERT_EQ(beside.trace[i], alone.trace[i]) << which << ": event " << i;
  EXPECT_TRUE(beside.screen == alone.screen) << which << ": the screens differ";
  EXPECT_EQ(beside.texts_shown, alone.texts_shown) << which;
  EXPECT_TRUE(beside.last_read == alone.last_read) << which << ": the last pages read differ";
}

TEST(SideBySide, TwoReadersOnTwoThreadsRunAsEachRunsAlone) {
  const IssueContents first = IssueWith("Pierwszy", 30), second = IssueWith("Drugi", 50);
  const Outcome first_alone = Walk(first, false), second_alone = Walk(second, true);
  auto loaded = [](const Outcome& o, const std::string& tune) {
    for (const std::string& line : o.trace)
      if (line.find("LoadModule") != std::string::npos && line.find(tune) != std::string::npos)
        return true;
    return false;
  };
  for (const Outcome* alone : {&first_alone, &second_alone}) {
    ASSERT_EQ(alone->code, 0);
    ASSERT_FALSE(alone->screen.empty());
    ASSERT_NE(alone->last_read.page, 0);  // each walk read a page
  }
  ASSERT_TRUE(loaded(first_alone, "m3.dat"));  // each walk reached its tune change
  ASSERT_TRUE(loaded(second_alone, "m2.dat"));
  ASSERT_NE(first_alone.screen, second_alone.screen);
  ASSERT_FALSE(first_alone.last_read == second_alone.last_read);

  Outcome first_beside, second_beside;
  std::thread a([&] { first_beside = Walk(first, false); });
  std::thread b([&] { second_beside = Walk(second, true); });
  a.join();
  b.join();
  ExpectSame(first_alone, first_beside, "the first reader");
  ExpectSame(second_alone, second_beside, "the second reader");
}

}  // namespace
}  // namespace foliant::testing
