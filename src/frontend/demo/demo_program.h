// The platform demo: text lines, the text screen's collapse, then 640x480
// with 256 colours drawn through the VESA window and the DAC. The arrow
// keys move a box, space beeps, the left button paints under the pointer,
// the right button clears; Esc ends with code 0, the break key with 255.
#pragma once
#include "platform/virtual_pc.h"

namespace foliant::frontend {

inline constexpr int kDemoBoxSize = 24;
inline constexpr int kDemoCursorSize = 8;

// The colour of the background at (x, y): a 16 x 16 grid of palette cells.
inline uint8_t DemoBackground(int x, int y) { return static_cast<uint8_t>((y / 30) * 16 + x / 40); }

// Runs the demo; ends by throwing platform::ProgramExit.
[[noreturn]] void RunDemo(platform::VirtualPc& pc);

}  // namespace foliant::frontend
