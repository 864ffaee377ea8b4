// The video card: video memory and the VESA window, the DAC, the text
// screen with the CRT controller's registers, and the vertical retrace.
#pragma once
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "platform/pc_bus.h"
#include "platform/trace.h"
#include "platform_interface/video_bios.h"

namespace foliant::platform {

class VideoCard {
 public:
  VideoCard(const PcConfig& config, Host& host, Trace& trace, PcBus& bus);

  // The video BIOS.
  uint8_t CurrentMode();
  void SetMode(uint8_t mode);
  uint16_t VbeModeInfo(uint16_t mode, uint8_t* info256);
  uint16_t VbeSetMode(uint16_t mode);
  uint16_t VbeSetWindow(uint8_t window, uint16_t position);
  uint16_t Vbe4FFF(uint8_t dl);
  void SetDacBlock(uint8_t first, uint16_t count, const uint8_t* rgb);
  uint8_t* Window();

  // The ports 3D4h, 3D5h and 3DAh.
  void WriteCrtIndex(uint8_t value) { crt_index_ = value; }
  void WriteCrtData(uint8_t value);
  uint8_t ReadCrtIndex() const { return crt_index_; }
  uint8_t ReadCrtData() const;
  uint8_t ReadInputStatus();

  // Console output on the text screen, at its cursor.
  void PutConsoleChar(uint8_t c);

  const uint8_t* memory() const { return vram_.data(); }
  std::span<uint8_t> memory() { return vram_; }
  bool wrote_outside_video_memory() const;
  const uint8_t* dac() const { return dac_.data(); }
  uint16_t video_mode() const { return video_mode_; }
  const uint16_t* text_screen() const { return text_.data(); }
  uint8_t crt_register(uint8_t index) const { return crt_[index]; }
  uint16_t bank() const { return bank_a_; }
  bool in_retrace() const;
  int text_cursor_row() const { return cursor_row_; }
  int text_cursor_column() const { return cursor_col_; }

 private:
  void ClearTextScreen();
  void ResetCrt(bool text_mode);
  void ScrollText();
  uint64_t NextRetraceEdge() const;

  const PcConfig& config_;
  Host& host_;
  Trace& trace_;
  PcBus& bus_;

  // Zeroed bytes from calloc, not written: the pages that nothing writes
  // (the banks past the screen, most often) take no memory.
  class ZeroedBytes {
   public:
    explicit ZeroedBytes(size_t size)
        : bytes_(static_cast<uint8_t*>(std::calloc(size, 1))), size_(size) {
      if (!bytes_) throw std::bad_alloc();
    }
    uint8_t* data() const { return bytes_.get(); }
    uint8_t* begin() const { return bytes_.get(); }
    uint8_t* end() const { return bytes_.get() + size_; }
    operator std::span<uint8_t>() const { return {bytes_.get(), size_}; }

   private:
    struct Free {
      void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_;
  };

  ZeroedBytes vram_;     // 8 banks of 64 KB; the screen is the first 307,200
  ZeroedBytes scratch_;  // what the window shows for a bank past video memory
  std::array<uint8_t, 768> dac_{};
  std::array<uint16_t, kTextColumns * kTextRows> text_{};
  std::array<uint8_t, 25> crt_{};
  uint8_t crt_index_ = 0;
  uint16_t video_mode_ = 3;
  uint16_t bank_a_ = 0, bank_b_ = 0;
  int cursor_row_ = 0, cursor_col_ = 0;
  LastRead status_read_;
};

}  // namespace foliant::platform
