#include "platform/keyboard_controller.h"

#include "platform_interface/ports.h"

namespace foliant::platform {

namespace {

// The keys that only change the shift state: Ctrl, both Shifts, Alt, Caps
// Lock, Num Lock, Scroll Lock.
bool IsModifierKey(uint8_t make_code) {
  switch (make_code) {
    case 0x1D:
    case 0x2A:
    case 0x36:
    case 0x38:
    case 0x3A:
    case 0x45:
    case 0x46:
      return true;
    default:
      return false;
  }
}

}  // namespace

void KeyboardController::PressKey(uint8_t make_code, uint8_t ascii) {
  port60_ = make_code;
  key_seen_ = false;
  if (!IsModifierKey(make_code) && static_cast<int>(bios_buffer_.size()) < kBiosBufferSize) {
    bios_buffer_.push_back(static_cast<uint16_t>(make_code << 8 | ascii));
  }
  bus_.InputArrived();
}

void KeyboardController::ReleaseKey(uint8_t make_code) {
  port60_ = static_cast<uint8_t>(make_code | 0x80);
  bus_.InputArrived();
}

uint8_t KeyboardController::ReadDataPort() {
  bus_.ThrowIfCloseRequested();
  uint8_t value = port60_;
  if (port60_read_.Same(value)) {
    if (bus_.QuietRead(IdleReason::kInput, 0)) {
      value = port60_;  // the host may have fed a key while idle
      port60_read_.Same(value);
    }
  } else {
    bus_.InputArrived();
  }
  key_seen_ = true;
  return value;
}

void KeyboardController::WriteDataPort(uint8_t) {
  // The keyboard takes the byte as a command it does not know and answers
  // with a resend request.
  port60_ = kKeyboardAnswer;
}

bool KeyboardController::KeyAvailable() {
  bus_.ThrowIfCloseRequested();
  bool available = !bios_buffer_.empty();
  if (key_available_read_.Same(available) && !available) {
    if (bus_.QuietRead(IdleReason::kInput, 0)) {
      available = !bios_buffer_.empty();
      key_available_read_.Same(available);
    }
  } else {
    bus_.InputArrived();
  }
  return available;
}

uint16_t KeyboardController::ReadKey() {
  uint16_t key = 0;
  if (!bios_buffer_.empty()) {
    key = bios_buffer_.front();
    bios_buffer_.pop_front();
  }
  trace_.Add("key_read", {key});
  return key;
}

bool KeyboardController::TakeBreak() {
  if (!break_pending_.exchange(false)) return false;
  break_counted_ = false;
  trace_.Add("break");
  return true;
}

bool KeyboardController::BreakNews() {
  if (!break_pending_.load() || break_counted_) return false;
  break_counted_ = true;
  return true;
}

}  // namespace foliant::platform
