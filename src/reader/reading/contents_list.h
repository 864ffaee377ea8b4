// A section's contents list in the text area.
#pragma once
#include <cstdint>

#include "reader_state.h"

namespace foliant::reading {

void ContentsList(ReaderState& s, uint16_t startRecord);

}  // namespace foliant::reading
