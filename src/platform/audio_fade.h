// The faded end of stopped music: a stop does not cut the sound off
// mid-waveform (which clicks) but lets the music run on for a short tail
// that fades to silence. The sound kit makes the tail as it stops; a host
// that had mixed ahead of what it played makes the same tail from the
// samples it still holds.
#pragma once
#include <cstddef>
#include <cstdint>

namespace foliant::platform {

inline constexpr int kTailMilliseconds = 10;

// The frames of a tail at `rate` Hz.
inline size_t TailFramesAt(int rate) {
  return static_cast<size_t>(rate) * kTailMilliseconds / 1000;
}

// Fades `frames` interleaved frames of `channels` samples from full level
// to silence: frame f keeps (frames - f) / frames of its level, rounded
// towards zero.
inline void FadeOut(int16_t* samples, size_t frames, size_t channels) {
  for (size_t f = 0; f < frames; ++f) {
    for (size_t c = 0; c < channels; ++c) {
      int16_t& v = samples[f * channels + c];
      v = static_cast<int16_t>(int64_t{v} * static_cast<int64_t>(frames - f) /
                               static_cast<int64_t>(frames));
    }
  }
}

}  // namespace foliant::platform
