// The list of the tunes; choosing one replaces the music.
#pragma once
#include "music/music.h"
#include "reader_state.h"

namespace foliant::reading {

using music::TuneFileNames;

void TuneList(ReaderState& s);

}  // namespace foliant::reading
