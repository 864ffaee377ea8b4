// A section's contents list in the text area.
#pragma once
#include <cstdint>

#include "reader_state.h"

namespace foliant::reading {

struct ContentsEntry {
  uint16_t number;  // the first record of the entry's article
};

void ContentsList(ReaderState& s, uint16_t startRecord);

}  // namespace foliant::reading
