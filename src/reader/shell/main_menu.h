// The title screen's menu: four sections and the exit item, lit by palette.
#pragma once
#include <cstdint>

#include "input/input_polling.h"
#include "reader_state.h"

namespace foliant::shell {

// Unlights the current item and lights item n (two DAC writes).
void SelectItem(ReaderState& s, uint8_t n);
[[noreturn]] void MenuLoop(ReaderState& s);

extern const input::PollRules kMenuRules;

}  // namespace foliant::shell
