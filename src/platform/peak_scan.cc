// The scan behind the limiter's choice of one or two libxmp contexts.
#include "platform/peak_scan.h"

#include <cstring>
#include <utility>

namespace foliant::platform {

namespace {

// A scan gives up after this many passes that are not alike, or this much
// music in all (a few seconds of one core at most).
constexpr int kMaxPasses = 16;
constexpr int64_t kMaxScanSeconds = 3600;

// libxmp's numbers for the ProTracker family's extended effect (Exy), and
// of the waveform commands among them: E4x for vibrato, E7x for tremolo,
// where x & 3 == 3 is the random wave.
constexpr uint8_t kExtendedEffect = 0x0E;
constexpr int kVibratoWaveform = 0x4, kTremoloWaveform = 0x7, kRandomWave = 3;

bool SetsRandomWave(uint8_t effect, uint8_t param) {
  if (effect != kExtendedEffect) return false;
  const int command = param >> 4;
  return (command == kVibratoWaveform || command == kTremoloWaveform) && (param & 3) == kRandomWave;
}

// A running digest of a pass: every sample and, at every frame, where the
// song is and what each channel plays.
class Digest {
 public:
  void Add(uint64_t v) {
    h_ = (h_ + v) * 0x9E3779B97F4A7C15ull;
    h_ ^= h_ >> 29;
  }
  void AddFrame(const xmp_frame_info& fi, int channels) {
    for (int v : {fi.pos, fi.pattern, fi.row, fi.frame, fi.speed, fi.bpm, fi.buffer_size})
      Add(static_cast<uint32_t>(v));
    for (int c = 0; c < channels && c < XMP_MAX_CHANNELS; ++c) {
      const xmp_channel_info& ci = fi.channel_info[c];
      Add(ci.period);
      Add(ci.position);
      Add(static_cast<uint16_t>(ci.pitchbend));
      Add(uint64_t{ci.note} | uint64_t{ci.instrument} << 8 | uint64_t{ci.sample} << 16 |
          uint64_t{ci.volume} << 24 | uint64_t{ci.pan} << 32);
    }
  }
  bool operator==(const Digest&) const = default;
  uint64_t samples = 0;

 private:
  uint64_t h_ = 0x243F6A8885A308D3ull;
};

// The same scan over a loaded, started context.
PeakVerdict ScanPlayer(xmp_context ctx, int rate, int flags, const std::atomic<bool>& stop) {
  xmp_module_info info{};
  xmp_get_module_info(ctx, &info);
  const int channels = info.mod ? info.mod->chn : 0;
  const int per_frame = flags & XMP_FORMAT_MONO ? 1 : 2;
  const uint64_t max_samples = uint64_t(kMaxScanSeconds) * uint64_t(rate) * uint64_t(per_frame);
  uint64_t scanned = 0;
  Digest last, pass;
  int passes = 0;  // the passes finished
  while (!stop.load(std::memory_order_relaxed)) {
    // A song that has ended plays silence from then on.
    if (xmp_play_frame(ctx) != 0) return PeakVerdict::kStaysBelow;
    xmp_frame_info fi{};
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > passes) {  // this frame starts the next pass
      if (passes > 0 && pass == last) return PeakVerdict::kStaysBelow;
      if (++passes >= kMaxPasses) return PeakVerdict::kUnproven;
      last = pass;
      pass = Digest{};
    }
    pass.AddFrame(fi, channels);
    const auto* s = static_cast<const int16_t*>(fi.buffer);
    const int n = fi.buffer_size / static_cast<int>(sizeof(int16_t));
    for (int i = 0; i < n; ++i) {
      if (s[i] == INT16_MAX || s[i] == INT16_MIN) return PeakVerdict::kReachesFullScale;
      pass.Add(static_cast<uint16_t>(s[i]));
    }
    pass.samples += static_cast<uint64_t>(n);
    scanned += static_cast<uint64_t>(n);
    if (scanned > max_samples) return PeakVerdict::kUnproven;
  }
  return PeakVerdict::kUnproven;
}

// ScanPeaks, with `loaded` called once the context holds the module (the
// bytes are not needed after that).
PeakVerdict LoadAndScan(const std::vector<uint8_t>& module, int rate, int flags,
                        const std::atomic<bool>& stop, const std::function<void()>& loaded) {
  xmp_context ctx = xmp_create_context();
  if (!ctx) return PeakVerdict::kUnproven;
  PeakVerdict verdict = PeakVerdict::kUnproven;
  const int load =
      xmp_load_module_from_memory(ctx, module.data(), static_cast<long>(module.size()));
  if (loaded) loaded();
  if (load == 0) {
    if (xmp_start_player(ctx, rate, flags) == 0) {
      verdict = ScanPlayer(ctx, rate, flags, stop);
      xmp_end_player(ctx);
    }
    xmp_release_module(ctx);
  }
  xmp_free_context(ctx);
  return verdict;
}

}  // namespace

PeakVerdict ScanPeaks(const std::vector<uint8_t>& module, int rate, int flags,
                      const std::atomic<bool>& stop) {
  return LoadAndScan(module, rate, flags, stop, nullptr);
}

bool UsesRandomWaveform(xmp_context loaded) {
  xmp_module_info info{};
  xmp_get_module_info(loaded, &info);
  const xmp_module* mod = info.mod;
  if (!mod || !mod->xxt) return false;
  for (int t = 0; t < mod->trk; ++t) {
    const xmp_track* track = mod->xxt[t];
    if (!track) continue;
    const xmp_event* events = track->event;  // `rows` of them
    for (int r = 0; r < track->rows; ++r) {
      const xmp_event& e = events[r];
      if (SetsRandomWave(e.fxt, e.fxp) || SetsRandomWave(e.f2t, e.f2p)) return true;
    }
  }
  return false;
}

// The thread lets go of the module's bytes as soon as its context holds
// the module: they would otherwise stay for the whole scan beside the
// kit's two contexts (the file's size at the window's peak).
PeakScan::PeakScan(std::vector<uint8_t> module, int rate, int flags,
                   std::function<void(PeakVerdict)> done)
    : thread_([this, module = std::move(module), rate, flags, done = std::move(done)]() mutable {
        done(LoadAndScan(module, rate, flags, stop_,
                         [&module] { std::vector<uint8_t>().swap(module); }));
      }) {}

PeakScan::~PeakScan() {
  stop_.store(true);
  thread_.join();
}

}  // namespace foliant::platform
