// The list of the tunes; choosing one replaces the music.
#pragma once
#include <array>

#include "reader_state.h"

namespace foliant::reading {

inline constexpr std::array<const char*, 3> TuneFileNames = {"m1.dat", "m2.dat", "m3.dat"};

void TuneList(ReaderState& s);

}  // namespace foliant::reading
