// Video BIOS (interrupt 10h) and its VESA BIOS Extensions, as far as the
// reader calls them, and the 64 KB graphics window at segment A000h.
#pragma once
#include <cstdint>

namespace foliant::platform {

inline constexpr uint16_t kVesaMode101 = 0x101;  // 640x480, 256 colours
inline constexpr uint32_t kWindowSize = 65536;
inline constexpr uint8_t kVbeSupported = 0x4F;  // AL after a supported VBE call

class VideoBios {
 public:
  virtual ~VideoBios() = default;
  // AH=0Fh: the current video mode.
  virtual uint8_t CurrentMode() = 0;
  // AH=00h: set a standard mode (the reader only asks for text mode 3).
  virtual void SetMode(uint8_t mode) = 0;
  // AX=4F01h: fills the 256-byte ModeInfoBlock of `mode`. Returns AX:
  // AL = 4Fh when the function is supported, AH = completion status.
  virtual uint16_t VbeModeInfo(uint16_t mode, uint8_t* info256) = 0;
  // AX=4F02h: set a VESA mode. Bit 15 of `mode` clear clears video memory.
  virtual uint16_t VbeSetMode(uint16_t mode) = 0;
  // AX=4F05h, BH=0: position window 0 (A) or 1 (B) at `position` (in
  // units of the 64 KB granularity).
  virtual uint16_t VbeSetWindow(uint8_t window, uint16_t position) = 0;
  // AX=4FFFh with DL: accepted, has no effect.
  virtual uint16_t Vbe4FFF(uint8_t dl) = 0;
  // AX=1012h: load `count` DAC registers from `first` on, three 6-bit
  // components (red, green, blue) each.
  virtual void SetDacBlock(uint8_t first, uint16_t count, const uint8_t* rgb) = 0;
  // The 64 KB window at A000h: kWindowSize bytes that show the bank that
  // window A is positioned at. Copies and DOS reads write straight into it.
  virtual uint8_t* Window() = 0;
};

}  // namespace foliant::platform
