/*
 * Passes one colour from the caller, or all 768 WorkingPalette bytes, to the video BIOS.
 */
#include "screen/palette.h"

namespace foliant::screen {

void Palette::SetDacEntry(uint8_t index, const Colour& colour) {
  video_.SetDacBlock(index, 1, colour.data());
}

void Palette::LoadWorkingPalette() { video_.SetDacBlock(0, 256, WorkingPalette.data()); }

}  // namespace foliant::screen
