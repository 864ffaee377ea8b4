/*
 * Models the mouse from both sides: the front end feeds positions and buttons, and the program
 * reads them through the driver calls. Changes and repeated equal reads are reported to the bus,
 * which decides when the host gets its turn. With no mouse configured, the driver calls leave the
 * state alone and Status returns zeros.
 */
#include "platform/mouse_device.h"

#include <algorithm>

namespace foliant::platform {

void MouseDevice::MovePointer(int x, int y) {
  const uint16_t old_x = mouse_x_, old_y = mouse_y_;
  mouse_x_ = static_cast<uint16_t>(std::clamp<int>(x, min_x_, max_x_));
  mouse_y_ = static_cast<uint16_t>(std::clamp<int>(y, min_y_, max_y_));
  // Without a driver nobody reads the pointer, so there is nothing to wait
  // for.
  if (config_.mouse) mouse_seen_ = false;
  // Compared after clamping, so pushing against a limit is not news.
  if (mouse_x_ != old_x || mouse_y_ != old_y) bus_.InputArrived();
}

void MouseDevice::SetButtons(uint16_t buttons) {
  buttons &= kMouseLeft | kMouseRight | kMouseMiddle;
  if (config_.mouse) mouse_seen_ = false;
  if (buttons != buttons_) bus_.InputArrived();
  buttons_ = buttons;
}

// Returns 0 without a mouse; otherwise restores the default limits, centres the pointer and hides
// it.
uint16_t MouseDevice::Reset() {
  uint16_t ax = 0;
  if (config_.mouse) {
    ax = kMouseInstalled;
    min_x_ = 0, max_x_ = 639;
    min_y_ = 0, max_y_ = 479;
    mouse_x_ = 320, mouse_y_ = 240;
    buttons_ = 0;
    mouse_shown_ = false;
  }
  trace_.Add("mouse_reset", {ax});
  return ax;
}

void MouseDevice::ShowPointer() {
  trace_.Add("mouse_show");
  if (config_.mouse) mouse_shown_ = true;
}

MouseStatus MouseDevice::Status() {
  bus_.ThrowIfCloseRequested();
  const auto read_status = [this] {
    return config_.mouse ? MouseStatus{buttons_, mouse_x_, mouse_y_} : MouseStatus{};
  };
  // Folds the status into one number for LastRead; at the default limits x and y occupy separate
  // bits.
  const auto pack = [](const MouseStatus& s) {
    return static_cast<uint32_t>(s.buttons) << 20 ^ static_cast<uint32_t>(s.x) << 10 ^ s.y;
  };
  MouseStatus status = read_status();
  if (mouse_read_.Same(pack(status))) {
    // True means the host has had its turn and may have moved the mouse, so the status is read
    // again and recorded as the latest.
    if (bus_.QuietRead(IdleReason::kInput, 0)) {
      status = read_status();
      mouse_read_.Same(pack(status));
    }
  } else {
    bus_.InputArrived();
  }
  if (config_.mouse) mouse_seen_ = true;
  // Traces the first status and then only changes, so a polling loop adds no repeats.
  if (!status_traced_ || status.buttons != last_status_.buttons || status.x != last_status_.x ||
      status.y != last_status_.y) {
    trace_.Add("mouse_status", {status.buttons, status.x, status.y});
    status_traced_ = true;
    last_status_ = status;
  }
  return status;
}

// Needs min <= max, which both limit setters ensure by sorting their arguments.
void MouseDevice::ClampPointer() {
  mouse_x_ = std::clamp(mouse_x_, min_x_, max_x_);
  mouse_y_ = std::clamp(mouse_y_, min_y_, max_y_);
}

void MouseDevice::SetHorizontalLimits(uint16_t min, uint16_t max) {
  trace_.Add("mouse_limits_x", {min, max});
  if (!config_.mouse) return;
  // The driver takes the limits in either order.
  min_x_ = std::min(min, max);
  max_x_ = std::max(min, max);
  // Pulls the pointer inside at once: limits 500 and 100 become 100 to 500, and an x of 50 moves
  // to 100.
  ClampPointer();
}

void MouseDevice::SetVerticalLimits(uint16_t min, uint16_t max) {
  trace_.Add("mouse_limits_y", {min, max});
  if (!config_.mouse) return;
  min_y_ = std::min(min, max);
  max_y_ = std::max(min, max);
  ClampPointer();
}

}  // namespace foliant::platform
