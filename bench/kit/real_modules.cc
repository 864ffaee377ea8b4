// foliant-bench-modules: the limiter's choice on real modules. Each
// ProTracker module of the given folders is played through the kit for
// its first minutes, once as the kit plays it and once with the second
// context mixed throughout (its scan awaited before it plays, as at the
// music's own pace); the two must be the same byte for byte, and
// the second context must have run on only where libxmp's own mix of the
// module reaches full scale.
//
//   foliant-bench-modules --table FILE [--seconds N] DIR...
#include <xmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/kit_fixture.h"
#include "platform/peak_scan.h"
#include "platform/sound_kit_xmp.h"
#include "support/bench_host.h"
#include "support/figure_number.h"

namespace {

namespace fs = std::filesystem;
using foliant::platform::KitMixStats;
using foliant::platform::PeakVerdict;

constexpr int kRate = 44100;
constexpr size_t kPiece = 4096 * 4;  // the window's buffer

struct Played {
  bool loaded = false;
  std::vector<uint8_t> out;
  KitMixStats stats;
};

// The module played through the kit for `seconds`; with `always`, its
// second context runs throughout.
void Play(const fs::path& module, int seconds, bool always, Played* p) {
  foliant::platform::testing::ScratchDir dir;
  dir.Write("MIDAS.CFG", foliant::platform::testing::CfgBytes(3, kRate, 2 | 8));
  fs::copy_file(module, dir.File("tune.dat"));
  foliant::bench::BenchHost host;
  foliant::platform::KitEnvironment env{&host, nullptr, dir.path()};
  env.stats = &p->stats;
  env.headroom_always = always;
  auto kit = foliant::platform::MakeXmpSoundKit(env);
  foliant::platform::ModuleHandle h = 0;
  if (kit->LoadConfig("MIDAS.CFG") || kit->Init() || kit->LoadModule("tune.dat", &h)) return;
  // The device pulls back to back here, far faster than the music's own
  // pace, at which the scan ends in the first second: it is awaited.
  while (p->stats.verdict.load() == int(PeakVerdict::kPending))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (kit->PlayModule(h) || !host.audio) return;
  p->loaded = true;
  p->out.resize(size_t(seconds) * kRate * 4);
  for (size_t at = 0; at < p->out.size(); at += kPiece)
    host.audio->Render(p->out.data() + at, std::min(kPiece, p->out.size() - at));
  kit->StopModule(h);
  kit->FreeModule(h);
  kit->Close();
}

// Whether libxmp alone, as the kit plays it, mixes a sample at full scale
// in the first `seconds`.
bool ReachesFullScale(const fs::path& module, int seconds) {
  std::ifstream in(module, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  xmp_context ctx = xmp_create_context();
  bool full = false;
  if (xmp_load_module_from_memory(ctx, bytes.data(), long(bytes.size())) == 0) {
    xmp_start_player(ctx, kRate, 0);
    std::vector<int16_t> pcm(4096 * 2);
    for (long done = 0; done < long(seconds) * kRate && !full; done += 4096) {
      xmp_play_buffer(ctx, pcm.data(), int(pcm.size() * 2), 0);
      for (int16_t s : pcm) full = full || s == INT16_MAX || s == INT16_MIN;
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
  }
  xmp_free_context(ctx);
  return full;
}

const char* VerdictName(int v) {
  switch (PeakVerdict(v)) {
    case PeakVerdict::kReachesFullScale:
      return "reaches full scale";
    case PeakVerdict::kStaysBelow:
      return "proven below full scale";
    case PeakVerdict::kUnproven:
      return "unproven";
    default:
      return "pending";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string table;
  int seconds = 180;
  std::vector<fs::path> dirs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--table") == 0 && i + 1 < argc) {
      table = argv[++i];
    } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::max(1, std::atoi(argv[++i]));
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: foliant-bench-modules --table FILE [--seconds N] DIR...\n");
      return std::strcmp(argv[i], "--help") == 0 ? 0 : 64;
    } else {
      dirs.emplace_back(argv[i]);
    }
  }
  if (table.empty() || dirs.empty()) {
    std::fprintf(stderr, "usage: foliant-bench-modules --table FILE [--seconds N] DIR...\n");
    return 64;
  }
  std::vector<fs::path> modules;
  for (const fs::path& d : dirs) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(d, ec)) {
      std::string ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (e.is_regular_file() && ext == ".mod") modules.push_back(e.path());
    }
  }
  std::sort(modules.begin(), modules.end());
  std::ofstream rows(table, std::ios::app);
  int same = 0, played = 0, right = 0, one_context = 0;
  for (const fs::path& m : modules) {
    Played kit, reference;
    Play(m, seconds, false, &kit);
    Play(m, seconds, true, &reference);
    if (!kit.loaded || !reference.loaded) continue;
    ++played;
    const bool identical = kit.out == reference.out;
    const bool full = ReachesFullScale(m, seconds);
    const uint64_t mixed = kit.stats.samples, headroom = kit.stats.headroom_samples;
    // The second context runs on for a module that reaches full scale
    // (all of it), and stops for one that does not, unless its scan could
    // not prove it.
    const int verdict = kit.stats.verdict;
    const bool as_it_should = full ? headroom == mixed && verdict != int(PeakVerdict::kStaysBelow)
                                   : verdict != int(PeakVerdict::kReachesFullScale);
    same += identical;
    right += as_it_should;
    one_context += headroom < mixed;
    rows << "Kit on " << m.filename().string() << ": samples the second context mixed\t"
         << foliant::bench::FigureNumber(100.0 * double(headroom) / double(mixed ? mixed : 1))
         << "\t%\t\t\t" << VerdictName(verdict) << "; libxmp's mix "
         << (full ? "reaches" : "never reaches") << " full scale in " << seconds << " s; "
         << (identical ? "byte-identical to" : "DIFFERS from")
         << " the kit with two contexts always\n";
  }
  rows << "Kit on real modules: byte-identical to two contexts always\t" << same << "\tof "
       << played << "\t\t\t" << right << " with the second context as their peaks ask, "
       << one_context << " played on one context\n";
  return rows && same == played && right == played ? 0 : 1;
}
