// The DataFile's failures: cut short, unreadable, gone or shrunk while the
// reader runs, and every kind of operation failing on every kind of block.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "faults/fault_fixture.h"

namespace foliant::testing {
namespace {

namespace fs = std::filesystem;
using Op = HookDos::Op;

bool Has(const std::string& line, const std::string& part) {
  return line.find(part) != std::string::npos;
}

// A file cut anywhere loses the font or the cursor picture at its end, and
// the start-up stops at the first of them that it cannot read whole.
TEST(DataFileFaults, CutAtEveryBlockBoundaryAndAtRandomOffsets) {
  std::vector<uint32_t> sizes = {
      0,      40000,  347200, 347244, issue::RecordOffset(100), issue::RecordOffset(3287),
      491916, 495500, 495877};
  std::mt19937 random(20240521);
  for (int i = 0; i < 8; ++i)
    sizes.push_back(std::uniform_int_distribution<uint32_t>(0, issue::kDataFileBytes - 1)(random));
  for (uint32_t size : sizes) {
    FaultRun run;
    fs::resize_file(run.data_file, size);
    GoTo(run.script, Screen::kArticle);
    const std::string context = "cut at " + std::to_string(size);
    EXPECT_EQ(run.Run(), 3) << context;
    const std::string line = run.OnlyLine();
    const uint32_t offset = size < issue::kCursorOffset ? issue::kFontOffset : issue::kCursorOffset;
    EXPECT_TRUE(Has(line, "read of \"" + run.data_file + "\" at offset " + std::to_string(offset)))
        << context << ": " << line;
    EXPECT_EQ(run.opens(), offset == issue::kFontOffset ? 1 : 2) << context;
    ExpectHostRestored(run, context);
  }
}

TEST(DataFileFaults, BytesPastTheCursorPictureAreNeverRead) {
  FaultRun run;
  fs::resize_file(run.data_file, issue::kDataFileBytes + 1000);
  GoTo(run.script, Screen::kArticle);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.opens(), OpensAt(Screen::kArticle));
  ExpectHostRestored(run, "longer file");
}

// Root may open a file of mode 000, so the file is made unreadable in ways
// that stop root too.
TEST(DataFileFaults, FileThatCannotBeOpenedNamesTheSystemsError) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> spoil;
    int error;
  } cases[] = {
      {"a folder in its place",
       [](const std::string& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       EISDIR},
      {"a link to itself",
       [](const std::string& p) {
         fs::remove(p);
         fs::create_symlink(fs::path(p).filename(), p);
       },
       ELOOP},
      {"a dangling link",
       [](const std::string& p) {
         fs::remove(p);
         fs::create_symlink("gone.dat", p);
       },
       ENOENT},
  };
  for (const Case& c : cases) {
    FaultRun run;
    c.spoil(run.data_file);
    EXPECT_EQ(run.Run(), 3) << c.name;
    const std::string line = run.OnlyLine();
    EXPECT_TRUE(Has(line, "open of \"" + run.data_file + "\""));
    EXPECT_TRUE(Has(line, "error " + std::to_string(c.error) + " (" + std::strerror(c.error) + ")"))
        << c.name << ": " << line;
    ExpectHostRestored(run, c.name);
  }
}

TEST(DataFileFaults, FileThatDisappearsEndsTheNextScreenThatReadsIt) {
  struct Case {
    Screen before;  // where the file goes
    int opens;      // the DataFile opens before the failing one
  } cases[] = {{Screen::kMenu, 4}, {Screen::kList, 5}, {Screen::kArticle, 6}};
  for (const Case& c : cases) {
    FaultRun run;
    GoTo(run.script, c.before);
    bool playing = false;
    run.script.Then([&] {
      playing = run.host.audio_open();
      fs::remove(run.data_file);
    });
    // Opens the list from the menu, the article from the list, the tune
    // list from the article.
    if (c.before == Screen::kArticle)
      run.script.ClickAt(75, 460);
    else
      run.script.Key(kEnter);
    run.script.Key(kEsc).Key(kEsc).Key(kEsc);
    const std::string context = std::string("removed in the ") + ScreenName(c.before);
    EXPECT_EQ(run.Run(), 3) << context;
    EXPECT_EQ(run.opens(), c.opens + 1) << context;
    EXPECT_TRUE(playing) << context;
    EXPECT_TRUE(
        Has(run.OnlyLine(), "open of \"" + run.data_file + "\" at offset 0 failed: error 2"))
        << context << ": " << run.OnlyLine();
    ExpectHostRestored(run, context);
  }
}

// A run that meets the end of the file ends there, like an end marker: a
// file cut in the records while the reader runs shows what is left.
TEST(DataFileFaults, FileCutInTheRecordsWhileRunningShowsWhatIsLeft) {
  FaultRun run;
  const uint16_t article = run.articles[0][0];
  const ScreenModel title;  // no text drawn
  int line3_ink = -1, line4_ink = -1;
  GoTo(run.script, Screen::kList);
  run.script.Key(kEsc).Then([&] {
    // The lists keep their records; the article keeps three whole lines
    // and half of the fourth.
    fs::resize_file(run.data_file, issue::RecordOffset(article) + 3 * 44 + 20);
  });
  run.script.Key(kEnter).Key(kEnter).Then([&] {
    line3_ink = title.Mismatches(run, 210, 150 + 2 * 15, 608, 150 + 2 * 15 + 13);
    line4_ink = title.Mismatches(run, 210, 150 + 3 * 15, 608, 150 + 3 * 15 + 13);
  });
  run.script.Key(kRight).Key(kEsc).Key(kEsc);
  run.script.Key(kDown).Key(kEnter).Key(kEnter);  // section 2, empty, and back
  EXPECT_EQ(run.Run(), 0);
  EXPECT_GT(line3_ink, 0);
  EXPECT_EQ(line4_ink, 0);
  // The font, cursor, index, title, two lists of section 1, the article
  // and the list of section 2.
  EXPECT_EQ(run.opens(), 8);
  ExpectHostRestored(run, "cut in the records");
}

TEST(DataFileFaults, FileCutBetweenTwoBlocksOfTheStartUp) {
  struct Case {
    int before_open;  // cut when this open begins
    uint32_t size;
    uint32_t offset;  // the read that fails
  } cases[] = {
      {3, 347220, 347200},             // the IndexRecord
      {4, 100000, 40000 + 32768},      // the title picture's second read
      {4, 40000, 40000},               // its first
      {4, 347199, 40000 + 8 * 32768},  // its last
  };
  for (const Case& c : cases) {
    FaultRun run;
    run.dos.hook = [&](const HookDos::Call& call) {
      if (call.op == Op::kOpen && call.open_number == c.before_open)
        fs::resize_file(run.data_file, c.size);
      return 0;
    };
    const std::string context = "cut to " + std::to_string(c.size);
    EXPECT_EQ(run.Run(), 3) << context;
    EXPECT_TRUE(Has(run.OnlyLine(), "read of \"" + run.data_file + "\" at offset " +
                                        std::to_string(c.offset) + " failed"))
        << context << ": " << run.OnlyLine();
    ExpectHostRestored(run, context);
  }
}

// Every open, seek, read and close of the DataFile is tested.
TEST(DataFileFaults, EveryOperationOnEveryKindOfBlockIsTested) {
  struct Case {
    const char* name;
    Op op;
    int open_number;
    int read_number;  // for reads
    int error;
    std::string expected;  // in the line
  } cases[] = {
      {"open of the font", Op::kOpen, 1, 0, EACCES, "open of"},
      {"seek to the cursor", Op::kSeek, 2, 0, EINVAL, "seek of"},
      {"read of the IndexRecord", Op::kRead, 3, 1, EIO, "read of"},
      {"third read of the title", Op::kRead, 4, 3, EIO, "at offset 105536"},
      {"close after the title", Op::kClose, 4, 0, EIO, "close of"},
      {"open of a list", Op::kOpen, 5, 0, EMFILE, "open of"},
      {"read in a list", Op::kRead, 5, 2, EIO, "read of"},
      {"close of a list", Op::kClose, 5, 0, EIO, "close of"},
      {"read in an article", Op::kRead, 6, 5, EIO, "read of"},
  };
  for (const Case& c : cases) {
    FaultRun run;
    run.dos.hook = [&](const HookDos::Call& call) {
      const bool hit = call.op == c.op && call.open_number == c.open_number &&
                       (c.op != Op::kRead || call.read_number == c.read_number);
      return hit ? c.error : 0;
    };
    GoTo(run.script, Screen::kArticle);
    EXPECT_EQ(run.Run(), 3) << c.name;
    const std::string line = run.OnlyLine();
    EXPECT_TRUE(Has(line, c.expected)) << c.name << ": " << line;
    EXPECT_TRUE(Has(line, "\"" + run.data_file + "\"")) << c.name << ": " << line;
    EXPECT_TRUE(Has(line, "error " + std::to_string(c.error) + " (" + std::strerror(c.error) + ")"))
        << c.name << ": " << line;
    ExpectHostRestored(run, c.name);
  }
}

}  // namespace
}  // namespace foliant::testing
