// The sample issue's three background tunes, composed: ProTracker M.K.
// modules for m1.dat, m2.dat and m3.dat.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace foliant::sample {

std::array<std::vector<uint8_t>, 3> SampleTunes();

}  // namespace foliant::sample
