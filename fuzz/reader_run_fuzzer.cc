// A whole reader run over a DataFile patched by the input (see
// PatchDataFile): the virtual PC with the test host, MIDAS.CFG on No Sound,
// tiny modules, and a fixed script that opens a section, an article, turns
// its pages, picks a tune from the tune list and walks through the other
// sections. Whatever the file holds, the run ends in order (exit 0) or with
// a DataFile error (exit 3), back in text mode with nothing left open.
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "platform/mouse_driver.h"
#include "platform/sound_kit_xmp.h"
#include "platform/virtual_pc.h"
#include "reader/issue_fixture.h"
#include "shell/reader.h"
#include "support/test_host.h"

namespace foliant::fuzz {
namespace {

using platform::VirtualPc;

std::vector<std::string> Lines(int n, const char* stem) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back(std::string(stem) + " " + std::to_string(i));
  return lines;
}

const std::vector<uint8_t>& BaseFile() {
  static const std::vector<uint8_t> file = [] {
    testing::IssueSpec spec;
    std::vector<std::string> pictured = Lines(40, "linia");
    pictured[3] = "tekst picture007 dalej";
    pictured[5] = std::string(36, '.') + "picture0";  // the marker runs past the line's end
    spec.sections[0] = {{"Krotki", Lines(2, "a")}, {"Dlugi", pictured}, {"Strona", Lines(18, "b")}};
    spec.sections[2] = {{"Jeden", Lines(19, "c")}};
    for (int i = 0; i < 18; ++i) spec.sections[3].push_back({"Wpis " + std::to_string(i), {"x"}});
    return testing::BuildDataFile(spec);
  }();
  return file;
}

void Setup() {
  static const bool done = [] {
    const Folder& dir = Folder::Of("reader_run");
    dir.Write("MIDAS.CFG", ConfigBytes(4));
    for (const char* name : {"m1.dat", "m2.dat", "m3.dat"}) dir.Write(name, TinyModule());
    return true;
  }();
  (void)done;
}

void Key(testing::TestHost& host, uint8_t make) {
  host.Queue([make](VirtualPc& pc) { pc.PressKey(make, 0); });
  host.Queue([make](VirtualPc& pc) { pc.ReleaseKey(make); });
}

void ClickAt(testing::TestHost& host, int x, int y) {
  host.Queue([x, y](VirtualPc& pc) { pc.MovePointer(x, y); });
  host.Queue([](VirtualPc& pc) { pc.SetButtons(platform::kMouseLeft); });
  host.Queue([](VirtualPc& pc) { pc.SetButtons(0); });
}

constexpr uint8_t kUp = 0x48, kDown = 0x50, kRight = 0x4D, kEnter = 0x1C, kEsc = 0x01;

void QueueScript(testing::TestHost& host) {
  host.Queue([](VirtualPc& pc) { pc.MovePointer(10, 10); });
  Key(host, kEnter);  // section 1
  Key(host, kDown);
  Key(host, kEnter);  // its second article
  Key(host, kRight);
  ClickAt(host, 560, 456);  // button 7: the last page
  ClickAt(host, 250, 456);  // button 3: the first page
  ClickAt(host, 75, 460);   // button 1: the tune list over the article
  Key(host, kDown);
  Key(host, kEnter);  // m2.dat
  Key(host, kEsc);
  Key(host, kEsc);
  host.Queue([](VirtualPc& pc) { pc.MovePointer(10, 10); });
  for (int section = 2; section <= 4; ++section) {
    Key(host, kDown);
    Key(host, kEnter);
    Key(host, kDown);
    Key(host, kEnter);  // the first entry's article, if any
    Key(host, kRight);
    Key(host, kEsc);
    Key(host, kUp);
    Key(host, kEsc);
  }
}

}  // namespace
}  // namespace foliant::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foliant;
  fuzz::Setup();
  const fuzz::Folder& dir = fuzz::Folder::Of("reader_run");
  dir.Write("issue.dat", fuzz::PatchDataFile(fuzz::BaseFile(), data, size));

  foliant::testing::TestHost host;
  platform::PcConfig config;
  config.program_path = dir.File("issue.dat");
  config.current_directory = dir.path();
  platform::VirtualPc pc(host, config);
  pc.set_sound_kit(platform::MakeXmpSoundKit({&host, &pc.trace(), dir.path()}));
  Reader reader(pc.platform());
  fuzz::QueueScript(host);

  int code = -1;
  try {
    reader.Run();
  } catch (const platform::ProgramExit& exit) {
    code = exit.code;
  }
  FUZZ_EXPECT(code == 0 || code == 3);
  if (code == 3) {
    FUZZ_EXPECT(host.console_lines().size() == 1);
    FUZZ_EXPECT(host.console_lines()[0].rfind("DataFile error: ", 0) == 0);
  } else {
    FUZZ_EXPECT(host.console_lines().empty());
  }
  FUZZ_EXPECT(!pc.graphics_mode());
  FUZZ_EXPECT(pc.open_files() == 0);
  FUZZ_EXPECT(pc.heap_in_use() == 0);
  FUZZ_EXPECT(!pc.wrote_outside_video_memory());
  FUZZ_EXPECT(!host.audio_open());
  return 0;
}
