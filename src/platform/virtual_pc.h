// The virtual PC: the board that holds the emulated devices (the video
// card: video memory and the VESA window, the DAC, the text screen with its
// CRT registers and retrace; the keyboard: port 60h and the BIOS buffer;
// the mouse driver; DOS: files, console and heap; the sound kit) and
// presents them behind the small interfaces of platform.h. It knows
// nothing of screens or menus.
//
// Idle: every input read (port 60h, 3DAh, the BIOS buffer, mouse function
// 3) that finds nothing new counts as a quiet read; a run of kQuietReads
// quiet reads with no input fed in between hands control to the host
// (Host::Idle), which presents the screen and blocks, or applies the next
// script step. So the program polls exactly as written while the process
// sleeps.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/host.h"
#include "platform/keyboard_controller.h"
#include "platform/mouse_device.h"
#include "platform/pc_bus.h"
#include "platform/trace.h"
#include "platform/video_card.h"
#include "platform_interface/platform.h"

namespace foliant::platform {

class VirtualPc final : public IoPorts,
                        public VideoBios,
                        public KeyboardBios,
                        public MouseDriver,
                        public Dos,
                        private PcBus {
 public:
  VirtualPc(Host& host, PcConfig config);
  ~VirtualPc() override;
  VirtualPc(const VirtualPc&) = delete;
  VirtualPc& operator=(const VirtualPc&) = delete;

  Platform platform();
  Trace& trace() { return trace_; }
  const PcConfig& config() const { return config_; }
  Host& host() { return host_; }

  // --- fed by the front end ------------------------------------------
  // A press or a typematic repeat: port 60h shows the make code and, for
  // keys that make a keystroke, the BIOS buffer gets scan << 8 | ascii
  // (dropped when the buffer is full).
  void PressKey(uint8_t make_code, uint8_t ascii) { keyboard_.PressKey(make_code, ascii); }
  // A release: port 60h shows the break code (make code + 80h).
  void ReleaseKey(uint8_t make_code) { keyboard_.ReleaseKey(make_code); }
  // Pointer position in screen pixels, clamped to the driver's limits.
  void MovePointer(int x, int y) { mouse_.MovePointer(x, y); }
  void SetButtons(uint16_t buttons) { mouse_.SetButtons(buttons); }
  // Safe from any thread or a signal handler.
  void RaiseBreak() { keyboard_.RaiseBreak(); }
  void RequestClose() { close_requested_.store(true); }
  bool close_requested() const { return close_requested_.load(); }
  // True once the program has read port 60h since the last PressKey, and
  // read the mouse status since the last SetButtons / MovePointer.
  bool key_seen() const { return keyboard_.key_seen(); }
  bool mouse_seen() const { return mouse_.mouse_seen(); }

  // --- read by the front end -------------------------------------------
  const uint8_t* video_memory() const { return video_.memory(); }
  // Bytes of the window's range beyond the 307,200 of the screen (bank 4
  // past its end, banks above 4); the program never writes there.
  bool wrote_outside_video_memory() const { return video_.wrote_outside_video_memory(); }
  const uint8_t* dac() const { return video_.dac(); }  // 256 x 3, 6-bit
  bool graphics_mode() const { return video_.video_mode() == 0x101; }
  uint16_t video_mode() const { return video_.video_mode(); }
  // 80 x 25 cells: character in the low byte, attribute in the high byte.
  const uint16_t* text_screen() const { return video_.text_screen(); }
  uint8_t max_scan_line() const { return video_.crt_register(kCrtMaximumScanLine); }
  uint8_t crt_register(uint8_t index) const { return video_.crt_register(index); }
  int bios_buffer_count() const { return keyboard_.bios_buffer_count(); }
  uint16_t bank() const { return video_.bank(); }
  bool mouse_pointer_shown() const { return mouse_.pointer_shown(); }
  MouseStatus mouse_state() const { return mouse_.state(); }
  uint64_t heap_in_use() const { return dos_.heap_in_use(); }
  int open_files() const { return dos_.open_files(); }
  bool in_retrace() const { return video_.in_retrace(); }

  // Installs the sound kit (the front end's main builds it on this PC's
  // host and trace); Platform::kit refers to it.
  void set_sound_kit(std::unique_ptr<SoundKit> kit);
  SoundKit* sound_kit() { return kit_.get(); }

  // IoPorts: port 60h goes to the keyboard, 3D4h, 3D5h and 3DAh to the
  // video card.
  void Out(uint16_t port, uint8_t value) override;
  uint8_t In(uint16_t port) override;
  // VideoBios
  uint8_t CurrentMode() override { return video_.CurrentMode(); }
  void SetMode(uint8_t mode) override { video_.SetMode(mode); }
  uint16_t VbeModeInfo(uint16_t mode, uint8_t* info256) override {
    return video_.VbeModeInfo(mode, info256);
  }
  uint16_t VbeSetMode(uint16_t mode) override { return video_.VbeSetMode(mode); }
  uint16_t VbeSetWindow(uint8_t window, uint16_t position) override {
    return video_.VbeSetWindow(window, position);
  }
  uint16_t Vbe4FFF(uint8_t dl) override { return video_.Vbe4FFF(dl); }
  void SetDacBlock(uint8_t first, uint16_t count, const uint8_t* rgb) override {
    video_.SetDacBlock(first, count, rgb);
  }
  uint8_t* Window() override { return video_.Window(); }
  // KeyboardBios
  bool KeyAvailable() override { return keyboard_.KeyAvailable(); }
  uint16_t ReadKey() override { return keyboard_.ReadKey(); }
  bool TakeBreak() override { return keyboard_.TakeBreak(); }
  // MouseDriver
  uint16_t Reset() override { return mouse_.Reset(); }
  void ShowPointer() override { mouse_.ShowPointer(); }
  MouseStatus Status() override { return mouse_.Status(); }
  void SetHorizontalLimits(uint16_t min, uint16_t max) override {
    mouse_.SetHorizontalLimits(min, max);
  }
  void SetVerticalLimits(uint16_t min, uint16_t max) override {
    mouse_.SetVerticalLimits(min, max);
  }
  // Dos. Open takes regular files only (a folder gives EISDIR, a FIFO or a
  // device EACCES) and never blocks; Read throws HostClosed once the host
  // asked to close.
  std::string ProgramPath() override { return dos_.ProgramPath(); }
  int Open(const std::string& path, int* handle) override { return dos_.Open(path, handle); }
  int Seek(int handle, uint32_t offset) override { return dos_.Seek(handle, offset); }
  int Read(int handle, uint8_t* dst, uint32_t count, uint32_t* got) override {
    return dos_.Read(handle, dst, count, got);
  }
  int Close(int handle) override { return dos_.Close(handle); }
  void WriteLine(std::string_view line) override { dos_.WriteLine(line); }
  uint8_t* GetMem(uint32_t size) override { return dos_.GetMem(size); }
  void FreeMem(uint8_t* block, uint32_t size) override { dos_.FreeMem(block, size); }
  [[noreturn]] void Exit(int code) override { dos_.Exit(code); }

  // The cursor of the text screen (row, column), where console output goes.
  int text_cursor_row() const { return video_.text_cursor_row(); }
  int text_cursor_column() const { return video_.text_cursor_column(); }

 private:
  // Tests reach the devices' memory through it (tests/support/pc_test_port.h).
  friend class VirtualPcTestPort;

  // PcBus
  void InputArrived() override { quiet_reads_ = 0; }
  bool QuietRead(IdleReason reason, uint64_t deadline_us) override;
  void ThrowIfCloseRequested() override;

  void TraceIn(uint16_t port, uint8_t value);

  Host& host_;
  PcConfig config_;
  Trace trace_;
  std::unique_ptr<SoundKit> kit_;

  VideoCard video_;
  KeyboardController keyboard_;
  MouseDevice mouse_;
  DosServices dos_;

  std::map<uint16_t, uint8_t> traced_in_;  // the last "in" value traced, by port
  int quiet_reads_ = 0;
  std::atomic<bool> close_requested_{false};
};

}  // namespace foliant::platform
