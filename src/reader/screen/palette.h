// The palette: the WorkingPalette and the two ways colours reach the DAC.
#pragma once
#include <array>
#include <cstdint>

#include "platform_interface/video_bios.h"

namespace foliant::screen {

using Colour = std::array<uint8_t, 3>;  // 6-bit red, green, blue

class Palette {
 public:
  explicit Palette(platform::VideoBios& video) : video_(video) {}

  // One DAC entry. The WorkingPalette is not changed.
  void SetDacEntry(uint8_t index, const Colour& colour);
  // All 256 entries from the WorkingPalette.
  void LoadWorkingPalette();

  std::array<uint8_t, 768> WorkingPalette{};
  Colour HighlightColour{};
  Colour NormalColour{};

 private:
  platform::VideoBios& video_;
};

}  // namespace foliant::screen
