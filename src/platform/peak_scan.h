// Whether a module, played on and on as the sound kit plays it, ever mixes
// a sample at full scale (32767 or -32768 in libxmp's 16-bit output): the
// limiter needs its second, half-level libxmp context only for a module
// that does.
#pragma once
#include <xmp.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace foliant::platform {

enum class PeakVerdict : int {
  kPending,           // not known yet
  kReachesFullScale,  // some sample is at full scale
  kStaysBelow,        // proven: no sample ever is
  kUnproven,          // neither shown: the scan gave up, or cannot tell
};

// Mixes `module` as the kit mixes it (a fresh libxmp context at `rate` Hz
// with libxmp's format `flags`, from the song's start, looping) pass after
// pass. Full scale in any sample: kReachesFullScale. Two passes in a row
// alike in every sample and in every channel's state at every frame:
// libxmp plays each later pass from the same state, so none reaches it
// either: kStaysBelow. A module that never settles so (its passes keep
// changing, or are very long) is kUnproven, and so is one that libxmp does
// not load, and any scan that `stop` ends.
PeakVerdict ScanPeaks(const std::vector<uint8_t>& module, int rate, int flags,
                      const std::atomic<bool>& stop);

// True when the loaded module sets a random vibrato or tremolo waveform.
// libxmp draws those from the C library's rand(), which every context of
// the process shares, so such a module is not the same from pass to pass,
// and another context mixing beside it changes what it draws.
bool UsesRandomWaveform(xmp_context loaded);

// ScanPeaks on a thread of its own; `done` is called there with the
// verdict. Destroying it ends the scan early (`done` then gets kUnproven)
// and waits for the thread.
class PeakScan {
 public:
  PeakScan(std::vector<uint8_t> module, int rate, int flags, std::function<void(PeakVerdict)> done);
  ~PeakScan();
  PeakScan(const PeakScan&) = delete;
  PeakScan& operator=(const PeakScan&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace foliant::platform
