/*
 * Answers the virtual PC's idle and audio calls, advancing only its own microsecond counter.
 */
#include "support/bench_host.h"

#include <algorithm>

namespace foliant::bench {

void BenchHost::Idle(platform::VirtualPc& pc, platform::IdleReason reason, uint64_t deadline_us) {
  if (reason == platform::IdleReason::kClock) {
    ++clock_idles;
    // max keeps time from running backwards when the deadline has already passed.
    now_us_ = std::max(now_us_, deadline_us);
    return;
  }
  ++input_idles;
  now_us_ += 1000;
  if (on_input) on_input(pc);
}

bool BenchHost::OpenAudio(const platform::AudioFormat& format, platform::AudioSource* source) {
  audio_format = format;
  audio = source;
  return true;
}

}  // namespace foliant::bench
