// The power of a sound above a frequency, for tests of what a resampler
// leaves above the band of its source. Include it as
// "support/band_power.h".
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace foliant::testing {

// The mean power of `samples` (every `stride`-th from `first`, `count` of
// them, at `rate`) above `from_hz`, in dB of full scale: Hann-windowed
// blocks, their spectrum summed from that frequency up.
inline double PowerAboveDb(const std::vector<int16_t>& samples, size_t first, size_t stride,
                           size_t count, int rate, double from_hz) {
  constexpr size_t kBlock = 1024;
  const double pi = std::acos(-1.0);
  std::vector<double> window(kBlock), cosine(kBlock), sine(kBlock);
  double window_power = 0;
  for (size_t n = 0; n < kBlock; ++n) {
    window[n] = 0.5 - 0.5 * std::cos(2 * pi * double(n) / kBlock);
    window_power += window[n] * window[n];
    cosine[n] = std::cos(2 * pi * double(n) / kBlock);
    sine[n] = std::sin(2 * pi * double(n) / kBlock);
  }
  const auto low_bin = size_t(std::ceil(from_hz * kBlock / rate));
  double power = 0;
  size_t blocks = 0;
  std::vector<double> block(kBlock);
  for (size_t b = 0; (b + 1) * kBlock <= count; ++b, ++blocks) {
    for (size_t n = 0; n < kBlock; ++n) {
      block[n] = window[n] * samples[first + (b * kBlock + n) * stride] / 32768.0;
    }
    for (size_t k = low_bin; k < kBlock / 2; ++k) {
      double re = 0, im = 0;
      for (size_t n = 0; n < kBlock; ++n) {
        re += block[n] * cosine[k * n % kBlock];
        im -= block[n] * sine[k * n % kBlock];
      }
      power += 2 * (re * re + im * im) / kBlock / window_power;
    }
  }
  return blocks ? 10 * std::log10(power / double(blocks) + 1e-30) : 0;
}

}  // namespace foliant::testing
