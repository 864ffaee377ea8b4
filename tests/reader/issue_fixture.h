// A small issue made in code for the reader's tests: a DataFile with a
// patterned title picture, a synthetic font and cursor, sections, articles
// and tunes; a MIDAS.CFG and three tiny modules; and a reader run on the
// virtual PC with a scripted test host.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/common/shown_text_record.h"
#include "issue/issue_data.h"
#include "kit/kit_fixture.h"
#include "platform/sound_kit_xmp.h"
#include "platform/virtual_pc.h"
#include "reader.h"
#include "support/test_host.h"

namespace foliant::testing {

struct Article {
  std::string title;               // up to 40 characters
  std::vector<std::string> lines;  // up to 44 characters each
};

struct IssueContents {
  std::vector<Article> sections[4];
  std::vector<std::string> tunes = {"Pierwsza", "Druga", "Trzecia"};
};

// Picture, font and cursor of the fixture, so tests can predict pixels.
uint8_t TitlePixel(int x, int y);
std::vector<uint8_t> FixtureFont();
std::vector<uint8_t> FixtureCursor();

// The DataFile's bytes; `first_article_records` receives the first record
// of each article, section by section.
std::vector<uint8_t> BuildDataFile(
    const IssueContents& contents,
    std::vector<std::vector<uint16_t>>* first_article_records = nullptr);

// A reader over a scratch folder holding the issue.
class ReaderRun {
 public:
  explicit ReaderRun(const IssueContents& contents, platform::PcConfig config = {},
                     int16_t device = 4);
  // Writes MIDAS.CFG with this sound device (or removes it when `write` is false).
  void WriteConfig(bool write, int16_t device = 4);
  // Runs the program to its end and returns its exit code.
  int Run();

  platform::testing::ScratchDir dir;
  TestHost host;
  // The text the reader shows, as a front end reads it.
  frontend::ShownTextRecord shown;
  std::unique_ptr<platform::VirtualPc> pc;
  std::unique_ptr<Reader> reader;
  std::string data_file;
  std::vector<std::vector<uint16_t>> articles;

  // Screen bytes and DAC entries as they are now.
  uint8_t Pixel(int x, int y) const { return pc->video_memory()[y * 640 + x]; }
  std::vector<uint8_t> Dac(int entry) const;
};

}  // namespace foliant::testing
