// The virtual PC: one object that owns the emulated hardware state (video
// memory and the VESA window, the DAC, the text screen with its CRT
// register 9 and retrace, the keyboard port and BIOS buffer, the mouse, the
// DOS files, console and heap, the sound kit) behind the small interfaces
// of platform.h. It knows nothing of screens or menus.
//
// Idle: every input read (port 60h, 3DAh, the BIOS buffer, mouse function
// 3) that finds nothing new counts as a quiet read; a run of kQuietReads
// quiet reads with no input fed in between hands control to the host
// (Host::Idle), which presents the screen and blocks, or applies the next
// script step. So the program polls exactly as written while the process
// sleeps.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/platform.h"
#include "platform/trace.h"

namespace foliant::platform {

inline constexpr uint32_t kScreenBytes = 307200;  // 640 x 480
inline constexpr int kTextColumns = 80, kTextRows = 25;
inline constexpr uint32_t kRetracePeriodUs = 14286;  // 70 Hz
inline constexpr uint32_t kRetraceLengthUs = 64;     // two scan lines
inline constexpr int kBiosBufferSize = 15;
inline constexpr uint8_t kKeyboardAnswer = 0xFE;  // answer to a written byte
inline constexpr int kQuietReads = 8;

struct PcConfig {
  bool mouse = true;                 // a mouse driver is installed
  bool vbe = true;                   // AL = 4Fh for VBE calls
  uint8_t vbe_completion = 0x00;     // AH of 4F01h
  bool mode_101 = true;              // bit 0 of the mode attributes
  uint8_t initial_video_mode = 3;    // the mode the program finds at start
  std::string program_path;          // what Dos::ProgramPath reports
  std::string current_directory;     // where bare file names are found
  uint64_t heap_bytes = 640 * 1024;  // what the heap can give in all
};

class VirtualPc final : public IoPorts,
                        public VideoBios,
                        public KeyboardBios,
                        public MouseDriver,
                        public Dos {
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
  void PressKey(uint8_t make_code, uint8_t ascii);
  // A release: port 60h shows the break code (make code + 80h).
  void ReleaseKey(uint8_t make_code);
  // Pointer position in screen pixels, clamped to the driver's limits.
  void MovePointer(int x, int y);
  void SetButtons(uint16_t buttons);
  // Safe from any thread or a signal handler.
  void RaiseBreak() { break_pending_.store(true); }
  void RequestClose() { close_requested_.store(true); }
  bool close_requested() const { return close_requested_.load(); }
  // True once the program has read port 60h since the last PressKey, and
  // read the mouse status since the last SetButtons / MovePointer.
  bool key_seen() const { return key_seen_; }
  bool mouse_seen() const { return mouse_seen_; }

  // --- read by the front end -------------------------------------------
  const uint8_t* video_memory() const { return vram_.data(); }
  // Bytes of the window's range beyond the 307,200 of the screen (bank 4
  // past its end, banks above 4); the program never writes there.
  bool wrote_outside_video_memory() const;
  const uint8_t* dac() const { return dac_.data(); }  // 256 x 3, 6-bit
  bool graphics_mode() const { return video_mode_ == 0x101; }
  uint16_t video_mode() const { return video_mode_; }
  // 80 x 25 cells: character in the low byte, attribute in the high byte.
  const uint16_t* text_screen() const { return text_.data(); }
  uint8_t max_scan_line() const { return crt_[kCrtMaximumScanLine]; }
  uint8_t crt_register(uint8_t index) const { return crt_[index]; }
  int bios_buffer_count() const { return static_cast<int>(bios_buffer_.size()); }
  uint16_t bank() const { return bank_a_; }
  bool mouse_pointer_shown() const { return mouse_shown_; }
  MouseStatus mouse_state() const { return {buttons_, mouse_x_, mouse_y_}; }
  uint64_t heap_in_use() const { return heap_in_use_; }
  int open_files() const { return static_cast<int>(files_.size()); }
  bool in_retrace() const;

  // Installs the sound kit (the front end's main builds it on this PC's
  // host and trace); Platform::kit refers to it.
  void set_sound_kit(std::unique_ptr<SoundKit> kit);
  SoundKit* sound_kit() { return kit_.get(); }

  // IoPorts
  void Out(uint16_t port, uint8_t value) override;
  uint8_t In(uint16_t port) override;
  // VideoBios
  uint8_t CurrentMode() override;
  void SetMode(uint8_t mode) override;
  uint16_t VbeModeInfo(uint16_t mode, uint8_t* info256) override;
  uint16_t VbeSetMode(uint16_t mode) override;
  uint16_t VbeSetWindow(uint8_t window, uint16_t position) override;
  uint16_t Vbe4FFF(uint8_t dl) override;
  void SetDacBlock(uint8_t first, uint16_t count, const uint8_t* rgb) override;
  uint8_t* Window() override;
  // KeyboardBios
  bool KeyAvailable() override;
  uint16_t ReadKey() override;
  bool TakeBreak() override;
  // MouseDriver
  uint16_t Reset() override;
  void ShowPointer() override;
  MouseStatus Status() override;
  void SetHorizontalLimits(uint16_t min, uint16_t max) override;
  void SetVerticalLimits(uint16_t min, uint16_t max) override;
  // Dos. Open takes regular files only (a folder gives EISDIR, a FIFO or a
  // device EACCES) and never blocks; Read throws HostClosed once the host
  // asked to close.
  std::string ProgramPath() override;
  int Open(const std::string& path, int* handle) override;
  int Seek(int handle, uint32_t offset) override;
  int Read(int handle, uint8_t* dst, uint32_t count, uint32_t* got) override;
  int Close(int handle) override;
  void WriteLine(std::string_view line) override;
  uint8_t* GetMem(uint32_t size) override;
  void FreeMem(uint8_t* block, uint32_t size) override;
  [[noreturn]] void Exit(int code) override;

  // The cursor of the text screen (row, column), where console output goes.
  int text_cursor_row() const { return cursor_row_; }
  int text_cursor_column() const { return cursor_col_; }

 private:
  // Tests reach the devices' memory through it (tests/support/pc_test_port.h).
  friend class VirtualPcTestPort;

  // The value an input source returned at its previous read.
  struct LastRead {
    bool valid = false;
    uint32_t value = 0;
  };

  // Records `value` as the source's latest read; true when it equals the
  // previous one.
  static bool SameAsLast(LastRead& last, uint32_t value);
  void InputArrived();  // resets the quiet count
  // Counts a quiet read; at kQuietReads in a row hands over to the host and
  // returns true (the caller then reads its source again).
  bool QuietRead(IdleReason reason, uint64_t deadline_us);
  void CheckClose();  // throws HostClosed when asked to
  void ClearTextScreen();
  void ResetCrt(bool text_mode);
  void PutConsoleChar(uint8_t c);
  void ScrollText();
  void ClampPointer();
  uint64_t NextRetraceEdge() const;
  void TraceIn(uint16_t port, uint8_t value);
  std::string Resolve(const std::string& path) const;

  Host& host_;
  PcConfig config_;
  Trace trace_;
  std::unique_ptr<SoundKit> kit_;

  std::vector<uint8_t> vram_;     // 8 banks of 64 KB; the screen is the first 307,200
  std::vector<uint8_t> scratch_;  // what the window shows for a bank past video memory
  std::array<uint8_t, 768> dac_{};
  std::array<uint16_t, kTextColumns * kTextRows> text_{};
  std::array<uint8_t, 25> crt_{};
  uint8_t crt_index_ = 0;
  uint16_t video_mode_ = 3;
  uint16_t bank_a_ = 0, bank_b_ = 0;
  int cursor_row_ = 0, cursor_col_ = 0;

  uint8_t port60_ = 0;
  LastRead port60_read_, status_read_, key_available_read_, mouse_read_;
  std::map<uint16_t, uint8_t> traced_in_;  // the last "in" value traced, by port
  bool key_seen_ = true, mouse_seen_ = true;
  std::deque<uint16_t> bios_buffer_;
  std::atomic<bool> break_pending_{false};
  bool break_counted_ = false;  // the pending break has reset the quiet count
  std::atomic<bool> close_requested_{false};

  bool mouse_shown_ = false;
  uint16_t mouse_x_ = 320, mouse_y_ = 240, buttons_ = 0;
  uint16_t min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 479;
  MouseStatus last_status_{};
  bool status_traced_ = false;

  int quiet_reads_ = 0;
  struct OpenFile {
    int fd;
    std::string path;
  };
  std::map<int, OpenFile> files_;
  struct HeapBlock {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size;
  };
  std::map<const uint8_t*, HeapBlock> heap_;
  uint64_t heap_in_use_ = 0;
};

}  // namespace foliant::platform
