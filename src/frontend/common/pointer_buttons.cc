/*
 * Folds each press or release into one held mask and sends the PC that whole mask.
 */
#include "frontend/common/pointer_buttons.h"

#include "platform/virtual_pc.h"

namespace foliant::frontend {

void PointerButtons::Set(platform::VirtualPc& pc, uint16_t bits, bool down) {
  held_ = down ? static_cast<uint16_t>(held_ | bits) : static_cast<uint16_t>(held_ & ~bits);
  pc.SetButtons(held_);
}

}  // namespace foliant::frontend
