// The BIOS keyboard services (interrupt 16h) and the console break key.
#pragma once
#include <cstdint>

namespace foliant::platform {

class KeyboardBios {
 public:
  virtual ~KeyboardBios() = default;
  // AH=01h: is a keystroke waiting in the BIOS buffer?
  virtual bool KeyAvailable() = 0;
  // AH=00h: take the next keystroke (scan code << 8 | character); 0 when
  // the buffer is empty (the reader only reads after KeyAvailable).
  virtual uint16_t ReadKey() = 0;
  // The console break key (Ctrl+Break, or Ctrl+C in a terminal) is
  // reported here at the next read of the buffer: true once per press.
  virtual bool TakeBreak() = 0;
};

}  // namespace foliant::platform
