/*
 * Joins the emulated devices into one machine. A port access is sent to the keyboard or the video
 * card and recorded in the trace, writes before the device sees them and reads once the value is
 * known. Devices call back through the bus when a poll finds nothing new, and a long enough run of
 * such polls gives the host its turn. A sound kit has to be installed before platform() is called.
 */
#include "platform/virtual_pc.h"

#include <stdexcept>
#include <utility>

namespace foliant::platform {

// config_ and trace_ are declared ahead of the devices, so they exist before the devices receive
// them. quiet_reads_ and close_requested_ come later, so no device constructor may call the bus.
VirtualPc::VirtualPc(Host& host, PcConfig config)
    : host_(host),
      config_(std::move(config)),
      video_(config_, host_, trace_, *this),
      keyboard_(trace_, *this),
      mouse_(config_, trace_, *this),
      dos_(config_, host_, trace_, *this, video_) {}

VirtualPc::~VirtualPc() = default;

Platform VirtualPc::platform() {
  if (!kit_) throw std::logic_error("VirtualPc::platform: no sound kit installed");
  return Platform{*this, *this, *this, *this, *this, *kit_};
}

void VirtualPc::set_sound_kit(std::unique_ptr<SoundKit> kit) { kit_ = std::move(kit); }

// --- idle ---------------------------------------------------------------

bool VirtualPc::QuietRead(IdleReason reason, uint64_t deadline_us) {
  // A break key raised since the last read resets the count once, so a
  // program that never reads the buffer still idles.
  if (keyboard_.BreakNews()) {
    quiet_reads_ = 0;
    return false;
  }
  if (++quiet_reads_ < kQuietReads) return false;
  quiet_reads_ = 0;
  trace_.Flush();
  host_.Idle(*this, reason, deadline_us);
  ThrowIfCloseRequested();
  // True tells the device that time has passed and its value should be read again, as
  // ReadInputStatus does.
  return true;
}

void VirtualPc::ThrowIfCloseRequested() {
  if (close_requested_.load()) throw HostClosed{};
}

// --- IoPorts ----------------------------------------------------------------

void VirtualPc::Out(uint16_t port, uint8_t value) {
  trace_.Add("out", {port, value});
  switch (port) {
    case kKeyboardDataPort:
      keyboard_.WriteDataPort(value);
      break;
    case kCrtIndexPort:
      video_.WriteCrtIndex(value);
      break;
    case kCrtDataPort:
      video_.WriteCrtData(value);
      break;
    default:
      break;
  }
}

void VirtualPc::TraceIn(uint16_t port, uint8_t value) {
  // Polling loops would flood the trace, so a port's value is recorded only when it changes: 1Eh,
  // 1Eh, 9Eh gives two events.
  auto it = traced_in_.find(port);
  if (it != traced_in_.end() && it->second == value) return;
  traced_in_[port] = value;
  trace_.Add("in", {port, value});
}

uint8_t VirtualPc::In(uint16_t port) {
  uint8_t value = 0xFF;
  switch (port) {
    case kKeyboardDataPort:
      value = keyboard_.ReadDataPort();
      break;
    case kInputStatusPort:
      value = video_.ReadInputStatus();
      break;
    case kCrtDataPort:
      value = video_.ReadCrtData();
      break;
    case kCrtIndexPort:
      value = video_.ReadCrtIndex();
      break;
    default:
      break;
  }
  TraceIn(port, value);
  return value;
}

}  // namespace foliant::platform
