// The PC's I/O port space as the reader uses it: the keyboard controller's
// data port 60h, the VGA CRT controller (3D4h index, 3D5h data) and the VGA
// input status register 3DAh.
#pragma once
#include <cstdint>

namespace foliant::platform {

inline constexpr uint16_t kKeyboardDataPort = 0x60;
inline constexpr uint16_t kCrtIndexPort = 0x3D4;
inline constexpr uint16_t kCrtDataPort = 0x3D5;
inline constexpr uint16_t kInputStatusPort = 0x3DA;
inline constexpr uint8_t kRetraceBit = 0x08;  // bit 3 of 3DAh
inline constexpr uint8_t kCrtMaximumScanLine = 9;

class IoPorts {
 public:
  virtual ~IoPorts() = default;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  virtual uint8_t In(uint16_t port) = 0;
};

}  // namespace foliant::platform
