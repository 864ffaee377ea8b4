#include "platform/video_card.h"

#include <algorithm>
#include <cstring>

#include "platform_interface/ports.h"

namespace foliant::platform {

namespace {

constexpr uint32_t kVideoMemoryBanks = 8;
constexpr uint16_t kTextCell = 0x0720;  // a space in light grey on black
constexpr uint8_t kTextMaxScanLine = 0x4F;
// Mode 101h shows every pixel row once: one scan line per row (bit 6 is
// bit 9 of the line compare register, as in mode 3).
constexpr uint8_t kGraphicsMaxScanLine = 0x40;
// The CRT controller registers 0 to 24 as the BIOS programs them for the
// 80x25 colour text mode.
constexpr std::array<uint8_t, 25> kTextModeCrt = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};

constexpr uint16_t kVbeOk = 0x004F;
constexpr uint16_t kVbeFailed = 0x014F;

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

VideoCard::VideoCard(const PcConfig& config, Host& host, Trace& trace, PcBus& bus)
    : config_(config),
      host_(host),
      trace_(trace),
      bus_(bus),
      vram_(kVideoMemoryBanks * kWindowSize),
      scratch_(kWindowSize) {
  video_mode_ = config_.initial_video_mode;
  ResetCrt(true);
  ClearTextScreen();
}

// --- retrace ------------------------------------------------------------------

uint64_t VideoCard::NextRetraceEdge() const {
  const uint64_t now = host_.NowMicros();
  const uint64_t phase = now % kRetracePeriodUs;
  const uint64_t period_start = now - phase;
  return phase < kRetraceLengthUs ? period_start + kRetraceLengthUs
                                  : period_start + kRetracePeriodUs;
}

bool VideoCard::in_retrace() const {
  return host_.NowMicros() % kRetracePeriodUs < kRetraceLengthUs;
}

uint8_t VideoCard::ReadInputStatus() {
  bus_.ThrowIfCloseRequested();
  const auto read_status = [this] {
    // Bit 0 (display disabled) is set during the vertical retrace too.
    return static_cast<uint8_t>(in_retrace() ? (kRetraceBit | 0x01) : 0x00);
  };
  uint8_t value = read_status();
  if (status_read_.Same(value)) {
    if (bus_.QuietRead(IdleReason::kClock, NextRetraceEdge())) {
      value = read_status();
      status_read_.Same(value);
    }
  } else {
    bus_.InputArrived();
  }
  return value;
}

// --- CRT controller -------------------------------------------------------------

void VideoCard::WriteCrtData(uint8_t value) {
  if (crt_index_ < crt_.size()) crt_[crt_index_] = value;
}

uint8_t VideoCard::ReadCrtData() const {
  return crt_index_ < crt_.size() ? crt_[crt_index_] : 0xFF;
}

void VideoCard::ResetCrt(bool text_mode) {
  crt_ = kTextModeCrt;
  crt_[kCrtMaximumScanLine] = text_mode ? kTextMaxScanLine : kGraphicsMaxScanLine;
}

// --- video memory -----------------------------------------------------------------

uint8_t* VideoCard::Window() {
  if (bank_a_ >= kVideoMemoryBanks) return scratch_.data();
  return vram_.data() + kWindowSize * bank_a_;
}

bool VideoCard::wrote_outside_video_memory() const {
  const auto nonzero = [](uint8_t b) { return b != 0; };
  return std::any_of(vram_.begin() + kScreenBytes, vram_.end(), nonzero) ||
         std::any_of(scratch_.begin(), scratch_.end(), nonzero);
}

// --- the video BIOS -----------------------------------------------------------------

void VideoCard::ClearTextScreen() {
  text_.fill(kTextCell);
  cursor_row_ = 0;
  cursor_col_ = 0;
}

uint8_t VideoCard::CurrentMode() { return video_mode_ > 0xFF ? 0xFF : video_mode_; }

void VideoCard::SetMode(uint8_t mode) {
  trace_.Add("set_mode", {mode});
  const bool clear = (mode & 0x80) == 0;
  mode &= 0x7F;
  video_mode_ = mode;
  bank_a_ = bank_b_ = 0;
  if (IsTextMode(mode)) {
    ResetCrt(true);
    if (clear) text_.fill(kTextCell);
  } else {
    ResetCrt(false);
    if (clear) std::fill(vram_.begin(), vram_.begin() + kScreenBytes, 0);
  }
  cursor_row_ = 0;
  cursor_col_ = 0;
}

uint16_t VideoCard::VbeModeInfo(uint16_t mode, uint8_t* info256) {
  uint16_t ax = 0x4F01;  // a BIOS without VBE leaves AX as it was
  if (config_.vbe) {
    if ((mode & 0x1FF) == kVesaMode101) {
      ax = static_cast<uint16_t>(config_.vbe_completion << 8 | kVbeSupported);
      std::memset(info256, 0, 256);
      // Attributes: supported (bit 0, as configured), optional fields
      // present, colour, graphics.
      Put16(info256 + 0, config_.mode_101 ? 0x001B : 0x001A);
      info256[2] = 0x07;            // window A: exists, readable, writable
      info256[3] = 0x07;            // window B likewise
      Put16(info256 + 4, 64);       // granularity in KB
      Put16(info256 + 6, 64);       // window size in KB
      Put16(info256 + 8, 0xA000);   // window A segment
      Put16(info256 + 10, 0xA000);  // window B segment
      Put16(info256 + 16, 640);     // bytes per scan line
      Put16(info256 + 18, 640);     // width
      Put16(info256 + 20, 480);     // height
      info256[22] = 8;              // character cell width
      info256[23] = 16;             // character cell height
      info256[24] = 1;              // planes
      info256[25] = 8;              // bits per pixel
      info256[26] = 1;              // banks
      info256[27] = 4;              // memory model: packed pixel
      info256[29] = 0;              // image pages beyond the first
      info256[30] = 1;              // reserved, 1 by the VBE 1.2 rules
    } else {
      ax = kVbeFailed;
    }
  }
  trace_.Add("vbe_info", {mode, ax});
  return ax;
}

uint16_t VideoCard::VbeSetMode(uint16_t mode) {
  uint16_t ax = 0x4F02;
  if (config_.vbe) {
    if ((mode & 0x1FF) == kVesaMode101 && config_.mode_101) {
      video_mode_ = kVesaMode101;
      bank_a_ = bank_b_ = 0;
      ResetCrt(false);
      // Bit 15 set keeps the memory. Only the screen's bytes are cleared:
      // anything the program wrote past them stays for
      // wrote_outside_video_memory to find.
      if ((mode & 0x8000) == 0) std::fill(vram_.begin(), vram_.begin() + kScreenBytes, 0);
      ax = kVbeOk;
    } else {
      ax = kVbeFailed;
    }
  }
  trace_.Add("vbe_set_mode", {mode, ax});
  return ax;
}

uint16_t VideoCard::VbeSetWindow(uint8_t window, uint16_t position) {
  trace_.Add("bank", {window, position});
  if (!config_.vbe) return 0x4F05;
  if (window == 0) {
    bank_a_ = position;
  } else if (window == 1) {
    bank_b_ = position;
  } else {
    return kVbeFailed;
  }
  return kVbeOk;
}

uint16_t VideoCard::Vbe4FFF(uint8_t dl) {
  trace_.Add("vbe_4fff", {dl});
  return config_.vbe ? kVbeOk : 0x4FFF;
}

void VideoCard::SetDacBlock(uint8_t first, uint16_t count, const uint8_t* rgb) {
  if (trace_.enabled()) {
    std::vector<int64_t> args{first, count};
    args.insert(args.end(), rgb, rgb + 3 * static_cast<size_t>(count));
    trace_.Add("dac", std::move(args));
  }
  for (uint32_t i = 0; i < count; ++i) {
    // The DAC's index register counts on and wraps past entry 255.
    const size_t entry = (first + i) & 0xFF;
    for (int c = 0; c < 3; ++c) dac_[3 * entry + c] = rgb[3 * i + c] & 0x3F;
  }
}

// --- the text screen as the console -----------------------------------------------

void VideoCard::ScrollText() {
  std::copy(text_.begin() + kTextColumns, text_.end(), text_.begin());
  std::fill(text_.end() - kTextColumns, text_.end(), kTextCell);
}

void VideoCard::PutConsoleChar(uint8_t c) {
  if (c == '\r') {
    cursor_col_ = 0;
    return;
  }
  if (c == '\n' || cursor_col_ >= kTextColumns) {
    // A line feed, or a character past the last column, which wraps.
    if (c != '\n') cursor_col_ = 0;
    if (++cursor_row_ >= kTextRows) {
      ScrollText();
      cursor_row_ = kTextRows - 1;
    }
    if (c == '\n') return;
  }
  text_[cursor_row_ * kTextColumns + cursor_col_] = static_cast<uint16_t>(0x0700 | c);
  ++cursor_col_;
}

}  // namespace foliant::platform
