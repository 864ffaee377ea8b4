// What a front end does with the virtual PC's screen: turn it into RGB
// pixels for the host (graphics through the DAC, or the text screen as a
// VGA draws it) and tell whether it changed since the last frame.
#include <vector>

#include "frontend/common/screen_render.h"
#include "support/bench_issue.h"
#include "support/bench_main.h"

namespace foliant::bench {
namespace {

void GraphicsFrame(benchmark::State& state) {
  TitleScreen title(BestIssue());
  std::vector<uint8_t> rgb(frontend::kFrameBytes);
  const frontend::ScreenState screen = frontend::ScreenOf(*title.pc);
  if (!screen.graphics) state.SkipWithError("the PC is not in graphics mode");
  for (auto _ : state) {
    frontend::RenderScreen(screen, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * frontend::kFrameBytes);
}

// The text screen as the start-up's collapse effect shows it: 80 x 25
// cells of text, register 9 at half height.
void TextFrame(benchmark::State& state) {
  std::vector<uint16_t> text(80 * 25);
  for (size_t i = 0; i < text.size(); ++i) text[i] = uint16_t(0x0700 | (0x20 + i % 95));
  frontend::ScreenState screen;
  screen.graphics = false;
  screen.text = text.data();
  screen.max_scan_line = 7;
  std::vector<uint8_t> rgb(frontend::kFrameBytes);
  for (auto _ : state) {
    frontend::RenderScreen(screen, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  }
}

// What the window's idle does before it sleeps: compare the screen with the
// last frame shown.
void UnchangedCheck(benchmark::State& state) {
  TitleScreen title(BestIssue());
  frontend::ScreenSnapshot shown;
  shown.Take(*title.pc);
  for (auto _ : state) {
    const bool differs = shown.Differs(*title.pc);
    benchmark::DoNotOptimize(differs);
    if (differs) {
      state.SkipWithError("the snapshot differs from the screen it was taken of");
      break;
    }
  }
}

void Register() {
  const std::string frame = MemcpyBaseline(frontend::kFrameBytes);
  benchmark::RegisterBenchmark("GraphicsFrame", GraphicsFrame)->Unit(benchmark::kMicrosecond);
  AddFigure({"Video memory through the DAC into a host frame (640x480 RGB)", "GraphicsFrame", frame,
             Clock::kReal, 0, "RenderScreen; baseline: memcpy of the 921,600-byte frame"});
  benchmark::RegisterBenchmark("TextFrame", TextFrame)->Unit(benchmark::kMicrosecond);
  AddFigure({"Text screen into a host frame (720x400 drawn, scaled to 640x480)", "TextFrame", frame,
             Clock::kReal, 0, "RenderScreen in text mode; baseline: memcpy of the frame"});
  benchmark::RegisterBenchmark("UnchangedCheck", UnchangedCheck)->Unit(benchmark::kMicrosecond);
  AddFigure({"Screen-change check of an idle window (unchanged screen)", "UnchangedCheck",
             MemcpyBaseline(platform::kScreenBytes + 768), Clock::kReal, 0,
             "ScreenSnapshot::Differs; baseline: memcpy of video memory and DAC"});
}

}  // namespace
}  // namespace foliant::bench

int main(int argc, char** argv) {
  foliant::bench::Register();
  return foliant::bench::Main(argc, argv);
}
