// The sound kit's mixing cost: one of the sample issue's tunes played
// through the kit over libxmp and pulled from it as the audio device would
// pull it, 1,024 frames at a time, at 44,100 Hz stereo 16-bit.
#include <filesystem>
#include <vector>

#include "kit/kit_fixture.h"
#include "platform/sound_kit_xmp.h"
#include "support/bench_issue.h"
#include "support/bench_main.h"

namespace foliant::bench {
namespace {

constexpr int kSeconds = 10;
constexpr int kRate = 44100;
constexpr size_t kChunkFrames = 1024, kFrameBytes = 4;
constexpr const char* kTune = "m1.dat";

void Mixing(benchmark::State& state) {
  const std::string tune = SampleTune(kTune);
  if (tune.empty()) {
    state.SkipWithError("the sample issue's m1.dat is not built");
    return;
  }
  platform::testing::ScratchDir dir;
  // Sound Blaster, detected port, IRQ and DMA, 44,100 Hz, stereo (2) and
  // 16-bit (8).
  dir.Write("MIDAS.CFG", platform::testing::CfgBytes(3, kRate, 2 | 8));
  std::filesystem::copy_file(tune, dir.File(kTune));
  BenchHost host;
  platform::Trace trace;
  std::unique_ptr<platform::SoundKit> kit = platform::MakeXmpSoundKit({&host, &trace, dir.path()});
  platform::ModuleHandle handle = 0;
  if (kit->SetDefaults() || kit->LoadConfig("MIDAS.CFG") || kit->Init() ||
      kit->LoadModule(kTune, &handle)) {
    state.SkipWithError("the kit did not load the tune");
    return;
  }
  std::vector<uint8_t> chunk(kChunkFrames * kFrameBytes);
  const size_t chunks = size_t(kSeconds) * kRate / kChunkFrames;
  for (auto _ : state) {
    state.PauseTiming();
    kit->PlayModule(handle);  // from the song's start
    state.ResumeTiming();
    if (!host.audio || host.audio_format.rate != kRate || host.audio_format.channels != 2 ||
        host.audio_format.bits != 16) {
      state.SkipWithError("the kit did not open a 44,100 Hz stereo 16-bit device");
      break;
    }
    bool sound = false;
    for (size_t i = 0; i < chunks; ++i) {
      host.audio->Render(chunk.data(), chunk.size());
      sound = sound || chunk[kChunkFrames * 2] != 0 || chunk[kChunkFrames * 2 + 1] != 0;
    }
    state.PauseTiming();
    kit->StopModule(handle);
    state.ResumeTiming();
    if (!sound) {
      state.SkipWithError("the tune rendered as silence");
      break;
    }
  }
  kit->FreeModule(handle);
  kit->Close();
}

void Register() {
  benchmark::RegisterBenchmark("Mixing", Mixing)->Unit(benchmark::kMillisecond);
  AddFigure({"Sound kit mixing m1.dat at 44,100 Hz stereo 16-bit (" + std::to_string(kSeconds) +
                 " s rendered)",
             "Mixing", "", Clock::kCpu, kSeconds, "CPU time of the render divided by its length"});
}

}  // namespace
}  // namespace foliant::bench

int main(int argc, char** argv) {
  foliant::bench::Register();
  return foliant::bench::Main(argc, argv);
}
