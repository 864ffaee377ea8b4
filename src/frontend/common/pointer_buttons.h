// The mouse buttons a front end holds down, as the PC is told them.
#pragma once
#include <cstdint>

#include "platform/host.h"

namespace foliant::frontend {

class PointerButtons {
 public:
  // `bits` go down or up, and the PC hears of the buttons held.
  void Set(platform::VirtualPc& pc, uint16_t bits, bool down);

 private:
  uint16_t held_ = 0;
};

}  // namespace foliant::frontend
