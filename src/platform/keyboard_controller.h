// The keyboard: its controller's data port 60h, the BIOS keyboard buffer
// and the console break key.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>

#include "platform/pc_bus.h"
#include "platform/trace.h"

namespace foliant::platform {

class KeyboardController {
 public:
  KeyboardController(Trace& trace, PcBus& bus) : trace_(trace), bus_(bus) {}

  // Fed by the front end: see VirtualPc.
  void PressKey(uint8_t make_code, uint8_t ascii);
  void ReleaseKey(uint8_t make_code);
  void RaiseBreak() { break_pending_.store(true); }

  // Port 60h.
  uint8_t ReadDataPort();
  void WriteDataPort(uint8_t value);

  // The keyboard BIOS.
  bool KeyAvailable();
  uint16_t ReadKey();
  bool TakeBreak();

  // A break key raised since the last read is news too (it arrives from a
  // signal handler, which must not touch the quiet count itself): true once
  // for each break, until TakeBreak takes it.
  bool BreakNews();

  bool key_seen() const { return key_seen_; }
  int bios_buffer_count() const { return static_cast<int>(bios_buffer_.size()); }

 private:
  Trace& trace_;
  PcBus& bus_;
  uint8_t port60_ = 0;
  LastRead port60_read_, key_available_read_;
  bool key_seen_ = true;
  std::deque<uint16_t> bios_buffer_;
  std::atomic<bool> break_pending_{false};
  bool break_counted_ = false;  // the pending break has reset the quiet count
};

}  // namespace foliant::platform
