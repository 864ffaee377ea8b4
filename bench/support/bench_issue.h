// The issues the benchmarks run on, and a reader's state set up on the
// title screen the way the start-up leaves it (title picture in video
// memory, font and cursor loaded, backgrounds saved, cursor drawn), by the
// reader's own start-up.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/common/shown_text_record.h"
#include "platform/virtual_pc.h"
#include "reader_state.h"
#include "support/bench_host.h"

namespace foliant::bench {

struct IssueDir {
  std::string dir;        // the DataFile's folder, with m1.dat to m3.dat and MIDAS.CFG
  std::string data_file;  // the DataFile
  bool sample = false;    // the bundled sample issue; else the issue made in code
};

// The bundled sample issue: the folder in FOLIANT_BENCH_ISSUE_DIR, else
// the build's sample-issue folder. Null when it has not been built.
const IssueDir* SampleIssue();
// An issue made in code in a scratch folder (the reader tests' fixture):
// section 1 holds LongArticle(), 359 lines with picture markers, 20 pages.
const IssueDir& FixtureIssue();
uint16_t LongArticle();
// A tune of the bundled sample issue ("m1.dat" to "m3.dat"), found even
// when its DataFile is not built; empty when it is not there.
std::string SampleTune(const char* name);
// The sample issue where it is built, else the fixture issue.
const IssueDir& BestIssue();
// "sample issue" or "issue made in code", for the table's notes.
const char* IssueName(const IssueDir& issue);
// A note for figures measured on the fixture issue because the sample
// issue is not built; empty otherwise.
std::string FallbackNote(const IssueDir& issue);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A reader's state on the title screen as the reader's own start-up leaves
// it (steps 1 to 19: the title picture in video memory, the title palette
// with item 1 lit, the font, the cursor picture, the saved text
// backgrounds), with the cursor drawn at (300, 200) and the music stopped:
// the sound kit is installed but closed.
class TitleScreen {
 public:
  explicit TitleScreen(const IssueDir& issue, bool mouse = true);
  ~TitleScreen();

  BenchHost host;
  frontend::ShownTextRecord shown;  // what the reader shows, as a front end keeps it
  std::unique_ptr<platform::VirtualPc> pc;
  std::unique_ptr<ReaderState> state;
};

}  // namespace foliant::bench
