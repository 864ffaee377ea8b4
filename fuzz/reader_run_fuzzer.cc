// A whole reader run over a DataFile patched by the input (see
// PatchDataFile): the virtual PC with the test host, MIDAS.CFG on No Sound,
// tiny modules, and a fixed script that opens a section, an article, turns
// its pages, picks a tune from the tune list and walks through the other
// sections. Between two inputs no DataFile is open and the screen outside
// the text area and the page-number area is the title picture, except
// under the cursor. Whatever the file holds, the run ends in order (exit 0)
// or with a DataFile error (exit 3), back in text mode with nothing left
// open.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "frontend/common/shown_text_record.h"
#include "fuzz_support.h"
#include "platform/sound_kit_xmp.h"
#include "platform/virtual_pc.h"
#include "platform_interface/mouse_driver.h"
#include "reader.h"
#include "reader/issue_fixture.h"
#include "reader_state.h"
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
    testing::IssueContents contents;
    std::vector<std::string> pictured = Lines(40, "linia");
    pictured[3] = "tekst picture007 dalej";
    pictured[5] = std::string(36, '.') + "picture0";  // the marker runs past the line's end
    contents.sections[0] = {
        {"Krotki", Lines(2, "a")}, {"Dlugi", pictured}, {"Strona", Lines(18, "b")}};
    contents.sections[2] = {{"Jeden", Lines(19, "c")}};
    for (int i = 0; i < 18; ++i)
      contents.sections[3].push_back({"Wpis " + std::to_string(i), {"x"}});
    return testing::BuildDataFile(contents);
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

// Between two inputs the screen outside the text area and the page-number
// area is the title picture, except under the cursor.
class ScreenCheck {
 public:
  ScreenCheck(const std::vector<uint8_t>& file, const Reader& reader) : reader_(reader) {
    constexpr size_t kTitle = 40000, kTitleBytes = 307200;
    if (file.size() >= kTitle + kTitleBytes)
      title_.assign(file.begin() + kTitle, file.begin() + kTitle + kTitleBytes);
  }
  void operator()(const VirtualPc& pc) const {
    FUZZ_EXPECT(pc.open_files() == 0);
    if (title_.empty() || !pc.graphics_mode()) return;
    ReaderState& s = const_cast<Reader&>(reader_).state();
    const int cx = s.input.PreviousPointer.x, cy = s.input.PreviousPointer.y;
    const uint8_t* vram = pc.video_memory();
    for (int y = 0; y < 480; ++y) {
      // The row's columns that are compared: [0, 640) less the areas that
      // lie on this row.
      int skip[3][2], n = 0;
      if (y >= 150 && y <= 435) skip[n][0] = 210, skip[n++][1] = 608;
      if (y >= 135 && y <= 152) skip[n][0] = 220, skip[n++][1] = 345;
      if (y >= cy && y <= cy + 20) skip[n][0] = cx, skip[n++][1] = cx + 17;
      int x = 0;
      while (x < 640) {
        int end = 640;
        for (int k = 0; k < n; ++k) {
          if (x >= skip[k][0] && x <= skip[k][1]) end = -1 - skip[k][1];  // x is skipped
          if (end >= 0 && skip[k][0] > x) end = std::min(end, skip[k][0]);
        }
        if (end < 0) {
          x = -end;  // the column after the area
          continue;
        }
        FUZZ_EXPECT(std::memcmp(vram + y * 640 + x, title_.data() + y * 640 + x, end - x) == 0);
        x = end;
      }
    }
  }

 private:
  const Reader& reader_;
  std::vector<uint8_t> title_;
};

class Script {
 public:
  Script(testing::TestHost& host, const ScreenCheck& check) : host_(host), check_(check) {}
  void Do(std::function<void(VirtualPc&)> input) {
    host_.Queue([this, input](VirtualPc& pc) {
      check_(pc);
      input(pc);
    });
  }
  void Key(uint8_t make) {
    Do([make](VirtualPc& pc) { pc.PressKey(make, 0); });
    Do([make](VirtualPc& pc) { pc.ReleaseKey(make); });
  }
  void Move(int x, int y) {
    Do([x, y](VirtualPc& pc) { pc.MovePointer(x, y); });
  }
  void ClickAt(int x, int y) {
    Move(x, y);
    Do([](VirtualPc& pc) { pc.SetButtons(platform::kMouseLeft); });
    Do([](VirtualPc& pc) { pc.SetButtons(0); });
  }

 private:
  testing::TestHost& host_;
  const ScreenCheck& check_;
};

constexpr uint8_t kUp = 0x48, kDown = 0x50, kRight = 0x4D, kEnter = 0x1C, kEsc = 0x01;

void QueueScript(Script& script) {
  script.Move(10, 10);
  script.Key(kEnter);  // section 1
  script.Key(kDown);
  script.Key(kEnter);  // its second article
  script.Key(kRight);
  script.ClickAt(560, 456);  // button 7: the last page
  script.ClickAt(250, 456);  // button 3: the first page
  script.ClickAt(75, 460);   // button 1: the tune list over the article
  script.Key(kDown);
  script.Key(kEnter);  // m2.dat
  script.Key(kEsc);
  script.Key(kEsc);
  script.Move(10, 10);
  for (int section = 2; section <= 4; ++section) {
    script.Key(kDown);
    script.Key(kEnter);
    script.Key(kDown);
    script.Key(kEnter);  // the first entry's article, if any
    script.Key(kRight);
    script.Key(kEsc);
    script.Key(kUp);
    script.Key(kEsc);
  }
  script.Do([](VirtualPc&) {});  // the last check
}

}  // namespace
}  // namespace foliant::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foliant;
  fuzz::Setup();
  const fuzz::Folder& dir = fuzz::Folder::Of("reader_run");
  const std::vector<uint8_t> file = fuzz::PatchDataFile(fuzz::BaseFile(), data, size);
  dir.Write("issue.dat", file);

  foliant::testing::TestHost host;
  frontend::ShownTextRecord shown;
  platform::PcConfig config;
  config.program_path = dir.File("issue.dat");
  config.current_directory = dir.path();
  platform::VirtualPc pc(host, config);
  pc.set_sound_kit(platform::MakeXmpSoundKit({&host, &pc.trace(), dir.path()}));
  Reader reader(pc.platform(), shown);
  const fuzz::ScreenCheck check(file, reader);
  fuzz::Script script(host, check);
  fuzz::QueueScript(script);

  const int code = reader.RunToExit();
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
