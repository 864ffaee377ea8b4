// Files that could hold the reader: a FIFO or a device in place of
// MIDAS.CFG, a tune or the DataFile, and a DataFile whose runs have no end
// marker. Each ends at once with the end a file that cannot be opened
// gets, or reads no more than the screen can keep; a watchdog turns a
// regression into a failure instead of a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "faults/fault_fixture.h"
#include "shell/startup.h"
#include "support/watchdog.h"

namespace foliant::testing {
namespace {

namespace fs = std::filesystem;
using Op = HookDos::Op;

enum class Kind { kFifo, kDevice };

const char* KindName(Kind kind) { return kind == Kind::kFifo ? "a FIFO" : "a link to /dev/zero"; }

// Puts a FIFO or a link to a device where the file was.
void Replace(const std::string& path, Kind kind) {
  fs::remove(path);
  if (kind == Kind::kFifo) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
  } else {
    fs::create_symlink("/dev/zero", path);
  }
}

// The DataFile's open refused: a FIFO or a device is no file DOS can read,
// and DOS answers such an open with "access denied" (EACCES here).
std::string RefusedOpenLine(const FaultRun& run) {
  return "DataFile error: open of \"" + run.data_file + "\" at offset 0 failed: error " +
         std::to_string(EACCES) + " (" + std::strerror(EACCES) + ")";
}

TEST(BlockingFaults, FifoOrDeviceEndsAsAFileThatCannotBeOpened) {
  enum class Where { kConfig, kFirstTune, kChosenTune, kDataFileAtStart, kDataFileWhileRunning };
  struct Case {
    const char* name;
    Where where;
    int exit_code;
  } cases[] = {
      {"MIDAS.CFG", Where::kConfig, 1},
      {"m1.dat at start-up", Where::kFirstTune, 2},
      {"m2.dat chosen in the tune list", Where::kChosenTune, 2},
      {"the DataFile at start-up", Where::kDataFileAtStart, 3},
      {"the DataFile while the menu shows", Where::kDataFileWhileRunning, 3},
  };
  for (const Case& c : cases) {
    for (Kind kind : {Kind::kFifo, Kind::kDevice}) {
      FaultRun run;
      const std::string context = std::string(KindName(kind)) + " as " + c.name;
      std::string path;
      switch (c.where) {
        case Where::kConfig:
          path = run.dir.File("MIDAS.CFG");
          break;
        case Where::kFirstTune:
          path = run.dir.File("m1.dat");
          break;
        case Where::kChosenTune:
          path = run.dir.File("m2.dat");
          break;
        case Where::kDataFileAtStart:
        case Where::kDataFileWhileRunning:
          path = run.data_file;
          break;
      }
      if (c.where == Where::kChosenTune || c.where == Where::kDataFileWhileRunning) {
        GoTo(run.script, c.where == Where::kChosenTune ? Screen::kTunesOverMenu : Screen::kMenu);
        run.script.Then([&] { Replace(path, kind); });
        // Line 2 of the tune list, or the contents list of section 1.
        if (c.where == Where::kChosenTune) run.script.Key(kDown);
        run.script.Key(kEnter).Key(kEsc).Key(kEsc).Key(kEsc);
      } else {
        Replace(path, kind);
        GoTo(run.script, Screen::kArticle);
      }
      Watchdog dog({path}, [&] { run.pc->RequestClose(); });
      EXPECT_EQ(run.Run(), c.exit_code) << context;
      dog.Finish();
      switch (c.where) {
        case Where::kConfig:
          EXPECT_EQ(run.OnlyLine(), shell::kNoConfigLine) << context;
          break;
        case Where::kFirstTune:
        case Where::kChosenTune:
          EXPECT_EQ(run.OnlyLine(), "MIDAS Error: Unable to open file") << context;
          break;
        case Where::kDataFileAtStart:
          EXPECT_EQ(run.OnlyLine(), RefusedOpenLine(run)) << context;
          EXPECT_EQ(run.opens(), 1) << context;
          break;
        case Where::kDataFileWhileRunning:
          EXPECT_EQ(run.OnlyLine(), RefusedOpenLine(run)) << context;
          EXPECT_EQ(run.opens(), OpensAt(Screen::kList)) << context;
          break;
      }
      ExpectHostRestored(run, context);
    }
  }
}

// The records of the fault issue replaced by list records "0000..." (so
// every entry opens the article at record 0) with no end marker anywhere,
// and the file stretched to 1 GB: a run that reads to the end of the file
// would take many seconds.
void DropEveryEndMarker(const FaultRun& run) {
  std::fstream file(run.data_file, std::ios::in | std::ios::out | std::ios::binary);
  for (uint32_t n = 0; n < issue::kRecordCount; ++n) {
    issue::TextRecord record{};
    std::fill(record.begin(), record.end(), uint8_t(' '));
    std::memcpy(record.data(), "0000Wpis bez konca", 18);
    issue::ScrambleRecord(record.data());
    file.seekp(issue::RecordOffset(uint16_t(n)));
    file.write(reinterpret_cast<const char*>(record.data()), issue::kRecordBytes);
  }
  file.close();
  fs::resize_file(run.data_file, uint64_t{1} << 30);
}

// The most reads made on each open of the DataFile, by open number.
std::shared_ptr<std::map<int, int>> CountReads(
    FaultRun& run, std::function<void(const HookDos::Call&)> also = {}) {
  auto reads = std::make_shared<std::map<int, int>>();
  run.dos.hook = [reads, also](const HookDos::Call& call) {
    if (call.op == Op::kRead) {
      int& most = (*reads)[call.open_number];
      most = std::max(most, call.read_number);
    }
    if (also) also(call);
    return 0;
  };
  return reads;
}

TEST(BlockingFaults, RunsWithoutAnEndMarkerReadNoMoreThanTheScreenKeeps) {
  FaultRun run;
  DropEveryEndMarker(run);
  auto reads = CountReads(run);
  // The contents list (open 5), the article of its first entry (6), the
  // tune list over the contents list (7).
  GoTo(run.script, Screen::kList);
  run.script.Key(kEnter).Key(kEsc).ClickAt(75, 460).Key(kEsc).Key(kEsc).Key(kEsc);
  Watchdog dog({}, [&] { run.pc->RequestClose(); });
  EXPECT_EQ(run.Run(), 0);
  dog.Finish();
  // 18 entries and the record after them; 13 titles and the next; the
  // page store's 360 lines.
  EXPECT_EQ((*reads)[5], 19);
  EXPECT_EQ((*reads)[6], 360);
  EXPECT_EQ((*reads)[7], 14);
  EXPECT_EQ(run.opens(), 7);
  ExpectHostRestored(run, "runs without an end marker");
}

TEST(BlockingFaults, BreakKeyAndHostCloseEndALongRunBetweenTwoReads) {
  constexpr int kActAt = 10;  // the read in which the key is pressed or the host closes
  struct Case {
    const char* name;
    int open_number;  // 5 the contents list, 6 the article
    bool close;       // the host closes; else the break key
  } cases[] = {
      {"break key in the contents list", 5, false},
      {"break key in the article", 6, false},
      {"host close in the contents list", 5, true},
      {"host close in the article", 6, true},
  };
  for (const Case& c : cases) {
    FaultRun run;
    DropEveryEndMarker(run);
    auto reads = CountReads(run, [&](const HookDos::Call& call) {
      if (call.op != Op::kRead || call.open_number != c.open_number || call.read_number != kActAt)
        return;
      if (c.close) {
        run.pc->RequestClose();
      } else {
        run.pc->RaiseBreak();
      }
    });
    GoTo(run.script, Screen::kArticle);
    run.script.Key(kEsc).Key(kEsc).Key(kEsc);
    Watchdog dog({}, [&] { run.pc->RequestClose(); });
    EXPECT_EQ(run.Run(), c.close ? 0 : 255) << c.name;
    dog.Finish();
    // The break is taken before the next read; the close stops the read
    // it came in.
    EXPECT_EQ((*reads)[c.open_number], kActAt) << c.name;
    EXPECT_EQ(run.opens(), c.open_number) << c.name;
    EXPECT_TRUE(run.host.console_lines().empty()) << c.name;
    const std::vector<std::string> kit = KitCalls(run);
    if (c.close) {
      // The music stops as at the orderly ends.
      ASSERT_GE(kit.size(), 3u) << c.name;
      EXPECT_EQ(std::vector<std::string>(kit.end() - 3, kit.end()),
                (std::vector<std::string>{"StopModule", "FreeModule", "Close"}))
          << c.name;
    } else {
      EXPECT_EQ(kit.back(), "CloseWhateverIsOpen") << c.name;
      EXPECT_EQ(run.pc->bios_buffer_count(), 0) << c.name;
    }
    ExpectHostRestored(run, c.name);
  }
}

}  // namespace
}  // namespace foliant::testing
