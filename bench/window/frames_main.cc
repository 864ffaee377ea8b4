// foliant-bench-frames --table FILE [--scale N]: the main thread's CPU time
// per changed frame in the window (SdlHost: the changed rows converted
// into the texture, copied scaled, presented), beside the minimal SDL2
// program's frame at the same scale, in the same run, on $DISPLAY.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/sdl/sdl_host.h"
#include "platform/virtual_pc.h"
#include "window/floor.h"

namespace {

constexpr int kFrames = 200, kBatches = 5;

double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The median over kBatches of the CPU per frame of kFrames frames;
// `change` (what the program does to the screen) is not counted.
template <typename Change, typename Frame>
double PerFrame(Change change, Frame frame) {
  std::vector<double> batches;
  unsigned n = 1;
  for (int b = 0; b < kBatches; ++b) {
    double spent = 0;
    for (int i = 0; i < kFrames; ++i) {
      change(n);
      const double start = ThreadMs();
      frame(n++);
      spent += ThreadMs() - start;
    }
    batches.push_back(spent / kFrames);
  }
  std::sort(batches.begin(), batches.end());
  return batches[kBatches / 2];
}

// The host that the virtual PC of the measure runs on: the window.
struct Quiet final : foliant::platform::Host {
  foliant::frontend::SdlHost* window = nullptr;
  uint64_t NowMicros() override { return window->NowMicros(); }
  void Idle(foliant::platform::VirtualPc&, foliant::platform::IdleReason, uint64_t) override {}
  void ConsoleLine(std::string_view) override {}
  bool OpenAudio(const foliant::platform::AudioFormat&, foliant::platform::AudioSource*) override {
    return false;
  }
  void CloseAudio() override {}
  bool HasAudioDevice() override { return false; }
};

// Fills screen rows [first, end) of the PC's video memory, through the
// banks, with a pattern that differs for each n.
void Paint(foliant::platform::VirtualPc& pc, int first, int end, unsigned n) {
  const uint32_t from = static_cast<uint32_t>(first) * 640, to = static_cast<uint32_t>(end) * 640;
  for (uint32_t at = from; at < to;) {
    const uint16_t bank = static_cast<uint16_t>(at >> 16);
    pc.VbeSetWindow(0, bank);
    uint8_t* window = pc.Window();
    const uint32_t stop = std::min<uint32_t>(to, (uint32_t{bank} + 1) << 16);
    for (; at < stop; ++at) window[at & 0xFFFF] = static_cast<uint8_t>(at + n);
  }
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, v < 10 ? "%.2f" : "%.1f", v);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string table;
  int scale = 2;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--table=", 8) == 0) {
      table = argv[i] + 8;
    } else if (std::strcmp(argv[i], "--table") == 0 && i + 1 < argc) {
      table = argv[++i];
    } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: foliant-bench-frames --table FILE [--scale N]\n");
      return 64;
    }
  }
  std::ofstream out;
  if (!table.empty()) out.open(table, std::ios::app);
  std::ostream& rows = table.empty() ? static_cast<std::ostream&>(std::cout) : out;

  foliant::bench::Floor floor;
  if (!foliant::bench::OpenFloor(scale, false, &floor)) {
    std::fprintf(stderr, "foliant-bench-frames: %s\n", SDL_GetError());
    return 69;
  }
  const double floor_ms =
      PerFrame([](unsigned) {}, [&](unsigned n) { foliant::bench::FloorFrame(floor, n); });
  foliant::bench::CloseFloor(&floor);

  foliant::frontend::WindowSettings settings;
  settings.scale = scale;
  std::string error;
  const foliant::frontend::ShownTextRecord shown;  // no reader: no text is shown
  auto window = foliant::frontend::SdlHost::Open(settings, shown, &error);
  if (!window) {
    std::fprintf(stderr, "foliant-bench-frames: %s\n", error.c_str());
    return 69;
  }
  Quiet host;
  host.window = window.get();
  foliant::platform::PcConfig config;
  config.mouse = false;
  foliant::platform::VirtualPc pc(host, config);
  pc.VbeSetMode(0x101);
  std::vector<uint8_t> grey(768);
  for (int i = 0; i < 768; ++i) grey[i] = static_cast<uint8_t>((i / 3) >> 2);
  pc.SetDacBlock(0, 256, grey.data());
  const auto present = [&](unsigned) { window->PresentNow(pc); };
  const std::string scaled = " at scale " + std::to_string(scale);
  const auto row = [&](const std::string& figure, double ms, const std::string& note) {
    rows << figure << '\t' << Number(ms) << "\tms CPU\t" << Number(floor_ms) << " ms\t"
         << Number(ms / floor_ms) << '\t' << note << '\n';
  };
  row("CPU per changed frame in the window (whole screen)" + scaled,
      PerFrame([&](unsigned n) { Paint(pc, 0, 480, n); }, present),
      "main thread, the program's drawing not counted; floor: the minimal SDL2 program's frame, "
      "its whole texture written");
  // A page turn changes the text area, rows 150 to 476.
  row("CPU per changed frame in the window (a page turn's rows 150-476)" + scaled,
      PerFrame([&](unsigned n) { Paint(pc, 150, 476, n); }, present),
      "main thread; floor as above");
  // A palette change converts the whole screen again.
  row("CPU per changed frame in the window (a DAC change)" + scaled,
      PerFrame(
          [&](unsigned n) {
            grey[0] = static_cast<uint8_t>(n & 0x3F);
            pc.SetDacBlock(0, 1, grey.data());
          },
          present),
      "main thread; floor as above");
  window->Finish();
  return 0;
}
