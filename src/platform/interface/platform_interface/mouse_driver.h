// The mouse driver (interrupt 33h), functions 0, 1, 3, 7 and 8.
#pragma once
#include <cstdint>

namespace foliant::platform {

inline constexpr uint16_t kMouseInstalled = 0xFFFF;  // AX of function 0
inline constexpr uint16_t kMouseLeft = 1, kMouseRight = 2, kMouseMiddle = 4;

struct MouseStatus {
  uint16_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  uint16_t x = 0;
  uint16_t y = 0;
};

class MouseDriver {
 public:
  virtual ~MouseDriver() = default;
  // Function 0: reset and detect. Returns kMouseInstalled or 0.
  virtual uint16_t Reset() = 0;
  // Function 1: show the driver's own pointer.
  virtual void ShowPointer() = 0;
  // Function 3: position and button status.
  virtual MouseStatus Status() = 0;
  // Functions 7 and 8: limits that clamp the position.
  virtual void SetHorizontalLimits(uint16_t min, uint16_t max) = 0;
  virtual void SetVerticalLimits(uint16_t min, uint16_t max) = 0;
};

}  // namespace foliant::platform
