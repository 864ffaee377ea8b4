// The reader's work outside drawing: opening a 20-page article from the
// DataFile on disk, loading a contents list with and without an end
// marker, one idle pass of the title screen's poll, one cursor move, and
// the whole start-up up to the first idle poll of the title screen.
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "input/input_polling.h"
#include "kit/kit_fixture.h"
#include "platform/sound_kit_xmp.h"
#include "reader.h"
#include "reading/article_reader.h"
#include "reading/list_screen.h"
#include "shell/main_menu.h"
#include "support/bench_issue.h"
#include "support/bench_main.h"

namespace foliant::bench {
namespace {

void OpenArticle(benchmark::State& state) {
  TitleScreen title(FixtureIssue(), /*mouse=*/false);
  reading::ArticlePages pages{};
  for (auto _ : state) {
    const uint8_t count = reading::LoadArticle(*title.state, LongArticle(), pages);
    reading::BlankPictureMarkers(pages, count);
    benchmark::DoNotOptimize(pages.data());
    if (count != 20) {
      state.SkipWithError("the article did not make 20 pages");
      break;
    }
  }
}

// The fixture issue with every record a list entry "0000..." except
// record 18, an end marker, and the file stretched to 1 GB: a list from
// record 0 ends at its marker after 18 entries; one from record 100 meets
// no marker before the end of the file.
const IssueDir& IssueWithoutEndMarkers() {
  static platform::testing::ScratchDir scratch;
  static const IssueDir issue = [] {
    IssueDir copy;
    copy.dir = FixtureIssue().dir;  // its MIDAS.CFG and tunes
    copy.data_file = scratch.File("issue.dat");
    std::filesystem::copy_file(FixtureIssue().data_file, copy.data_file);
    std::fstream file(copy.data_file, std::ios::in | std::ios::out | std::ios::binary);
    for (uint32_t n = 0; n < issue::kRecordCount; ++n) {
      issue::TextRecord record{};
      record.fill(' ');
      std::memcpy(record.data(), n == 18 ? "d2d" : "0000Wpis bez konca", n == 18 ? 3 : 18);
      issue::ScrambleRecord(record.data());
      file.seekp(issue::RecordOffset(uint16_t(n)));
      file.write(reinterpret_cast<const char*>(record.data()), issue::kRecordBytes);
    }
    file.close();
    std::filesystem::resize_file(copy.data_file, uint64_t{1} << 30);
    return copy;
  }();
  return issue;
}

// A contents list's loading: one open, one seek, 44-byte reads, the close.
void LoadList(benchmark::State& state, uint16_t first) {
  TitleScreen title(IssueWithoutEndMarkers(), /*mouse=*/false);
  reading::ListLines lines(*title.state, reading::ListGeometry{15, 18});
  reading::ContentsEntries entries{};
  for (auto _ : state) {
    lines.Load(first, &entries);
    benchmark::DoNotOptimize(entries.data());
    if (lines.EntryCount != 18) {
      state.SkipWithError("the list did not hold 18 entries");
      break;
    }
  }
}

// The title screen's poll with nothing happening: the port read, the BIOS
// buffer check, the mouse read and the hit test; the pointer rests.
void IdlePollPass(benchmark::State& state) {
  TitleScreen title(BestIssue());
  ReaderState& s = *title.state;
  input::PollState poll;
  poll.selected = 1;
  poll.target = 1;
  s.input.StartKeyboard(poll);
  s.input.WaitNewKey();
  for (auto _ : state) {
    if (s.input.PollPass(shell::kMenuRules, poll) != input::PollResult::kNothing ||
        poll.PendingKey != input::kNone) {
      state.SkipWithError("an idle pass found a key");
      break;
    }
  }
}

// The pointer moved by one pixel: erase the cursor, save the background at
// the new place, compose the cursor over it and draw it.
void CursorMove(benchmark::State& state) {
  TitleScreen title(BestIssue());
  input::Mouse& mouse = title.state->mouse;
  uint16_t x = 300, y = 200;
  for (auto _ : state) {
    const uint16_t nx = x == 300 ? 301 : 300, ny = y == 200 ? 201 : 200;
    mouse.Erase(x, y);
    mouse.SaveAndDraw(nx, ny);
    x = nx;
    y = ny;
    benchmark::ClobberMemory();
  }
}

struct FirstPoll {};

// From an empty virtual PC to the title screen waiting for input: the
// checks, the collapse effect (its 28 retrace waits take no time here),
// the mode switch, the kit with m1.dat, the DataFile's blocks, the title
// picture, the mouse, the backgrounds, the palette and the first passes of
// the menu's poll. The run ends at the first idle for input.
void StartUp(benchmark::State& state) {
  const IssueDir& issue = BestIssue();
  platform::PcConfig config;
  config.program_path = issue.data_file;
  config.current_directory = issue.dir;
  for (auto _ : state) {
    BenchHost host;
    frontend::ShownTextRecord shown;
    host.on_input = [](platform::VirtualPc&) { throw FirstPoll{}; };
    auto pc = std::make_unique<platform::VirtualPc>(host, config);
    pc->set_sound_kit(platform::MakeXmpSoundKit({&host, &pc->trace(), issue.dir}));
    auto reader = std::make_unique<Reader>(pc->platform(), shown);
    bool reached = false;
    try {
      reader->Run();
    } catch (const FirstPoll&) {
      reached = pc->graphics_mode() && reader->state().text.backgrounds_saved();
    } catch (const platform::ProgramExit& exit) {
      state.SkipWithError(("the reader ended with code " + std::to_string(exit.code)).c_str());
      break;
    }
    if (!reached) {
      state.SkipWithError("the first idle came before the title screen");
      break;
    }
    state.PauseTiming();
    reader.reset();
    pc.reset();
    state.ResumeTiming();
  }
}

void Register() {
  benchmark::RegisterBenchmark("OpenArticle", OpenArticle)->Unit(benchmark::kMicrosecond);
  AddFigure({"Opening an article of 20 pages (LoadArticle from the DataFile on disk, markers)",
             "OpenArticle", "", Clock::kReal, 0, "warm page cache"});
  benchmark::RegisterBenchmark("LoadListEnded", LoadList, uint16_t{0})
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("LoadListWithoutEnd", LoadList, uint16_t{100})
      ->Unit(benchmark::kMicrosecond);
  AddFigure({"Loading a contents list of 18 entries ended by its marker (19 records read)",
             "LoadListEnded", "", Clock::kReal, 0, "the floor of the next row"});
  AddFigure({"Loading a contents list of 18 entries from an issue of 1 GB without end markers",
             "LoadListWithoutEnd", "", Clock::kReal, 0,
             "19 records read, as with the marker; warm page cache"});
  benchmark::RegisterBenchmark("IdlePollPass", IdlePollPass);
  AddFigure(
      {"Idle poll pass (PollPass with the menu rules)", "IdlePollPass", "", Clock::kCpu, 0, ""});
  benchmark::RegisterBenchmark("CursorMove", CursorMove);
  AddFigure({"Cursor move (erase, save, compose, draw)", "CursorMove", MemcpyBaseline(4 * 18 * 21),
             Clock::kCpu, 0, "baseline: memcpy of the four 18x21 rectangles"});
  benchmark::RegisterBenchmark("StartUp", StartUp)->Unit(benchmark::kMillisecond);
  const IssueDir& issue = BestIssue();
  AddFigure({"Start-up to the first idle poll of the title screen (headless, no retrace waits)",
             "StartUp", "", Clock::kReal, 0, issue.sample ? "sample issue" : FallbackNote(issue)});
}

}  // namespace
}  // namespace foliant::bench

int main(int argc, char** argv) {
  foliant::bench::Register();
  return foliant::bench::Main(argc, argv);
}
