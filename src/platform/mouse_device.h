// The mouse and its driver (interrupt 33h): the pointer, the buttons and
// the limits.
#pragma once
#include <cstdint>

#include "platform/pc_bus.h"
#include "platform/trace.h"
#include "platform_interface/mouse_driver.h"

namespace foliant::platform {

class MouseDevice {
 public:
  MouseDevice(const PcConfig& config, Trace& trace, PcBus& bus)
      : config_(config), trace_(trace), bus_(bus) {}

  // Fed by the front end: see VirtualPc.
  void MovePointer(int x, int y);
  void SetButtons(uint16_t buttons);

  // The driver.
  uint16_t Reset();
  void ShowPointer();
  MouseStatus Status();
  void SetHorizontalLimits(uint16_t min, uint16_t max);
  void SetVerticalLimits(uint16_t min, uint16_t max);

  bool mouse_seen() const { return mouse_seen_; }
  bool pointer_shown() const { return mouse_shown_; }
  MouseStatus state() const { return {buttons_, mouse_x_, mouse_y_}; }

 private:
  void ClampPointer();

  const PcConfig& config_;
  Trace& trace_;
  PcBus& bus_;
  bool mouse_seen_ = true;
  bool mouse_shown_ = false;
  uint16_t mouse_x_ = 320, mouse_y_ = 240, buttons_ = 0;
  uint16_t min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 479;
  LastRead mouse_read_;
  MouseStatus last_status_{};
  bool status_traced_ = false;
};

}  // namespace foliant::platform
