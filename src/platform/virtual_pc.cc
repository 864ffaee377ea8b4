#include "platform/virtual_pc.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/regular_file.h"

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
// DOS gives a program 20 handles, the first five taken by the standard
// devices.
constexpr int kFirstHandle = 5;
constexpr int kHandleCount = 20;

constexpr uint16_t kVbeOk = 0x004F;
constexpr uint16_t kVbeFailed = 0x014F;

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

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

VirtualPc::VirtualPc(Host& host, PcConfig config)
    : host_(host),
      config_(std::move(config)),
      vram_(kVideoMemoryBanks * kWindowSize, 0),
      scratch_(kWindowSize, 0) {
  video_mode_ = config_.initial_video_mode;
  ResetCrt(true);
  ClearTextScreen();
}

VirtualPc::~VirtualPc() {
  for (auto& [handle, file] : files_) ::close(file.fd);
}

Platform VirtualPc::platform() {
  if (!kit_) throw std::logic_error("VirtualPc::platform: no sound kit installed");
  return Platform{*this, *this, *this, *this, *this, *kit_};
}

void VirtualPc::set_sound_kit(std::unique_ptr<SoundKit> kit) { kit_ = std::move(kit); }

// --- idle ---------------------------------------------------------------

bool VirtualPc::SameAsLast(LastRead& last, uint32_t value) {
  const bool same = last.valid && last.value == value;
  last.valid = true;
  last.value = value;
  return same;
}

void VirtualPc::InputArrived() { quiet_reads_ = 0; }

bool VirtualPc::QuietRead(IdleReason reason, uint64_t deadline_us) {
  // A break key raised since the last read is news too (it arrives from a
  // signal handler, which must not touch the count itself); it resets the
  // count once, so a program that never reads the buffer still idles.
  if (break_pending_.load() && !break_counted_) {
    break_counted_ = true;
    quiet_reads_ = 0;
    return false;
  }
  if (++quiet_reads_ < kQuietReads) return false;
  quiet_reads_ = 0;
  host_.Idle(*this, reason, deadline_us);
  CheckClose();
  return true;
}

void VirtualPc::CheckClose() {
  if (close_requested_.load()) throw HostClosed{};
}

uint64_t VirtualPc::NextRetraceEdge() const {
  const uint64_t now = host_.NowMicros();
  const uint64_t phase = now % kRetracePeriodUs;
  const uint64_t period_start = now - phase;
  return phase < kRetraceLengthUs ? period_start + kRetraceLengthUs
                                  : period_start + kRetracePeriodUs;
}

bool VirtualPc::in_retrace() const {
  return host_.NowMicros() % kRetracePeriodUs < kRetraceLengthUs;
}

// --- fed by the front end -------------------------------------------------

void VirtualPc::PressKey(uint8_t make_code, uint8_t ascii) {
  port60_ = make_code;
  key_seen_ = false;
  if (!IsModifierKey(make_code) && static_cast<int>(bios_buffer_.size()) < kBiosBufferSize) {
    bios_buffer_.push_back(static_cast<uint16_t>(make_code << 8 | ascii));
  }
  InputArrived();
}

void VirtualPc::ReleaseKey(uint8_t make_code) {
  port60_ = static_cast<uint8_t>(make_code | 0x80);
  InputArrived();
}

void VirtualPc::MovePointer(int x, int y) {
  const uint16_t old_x = mouse_x_, old_y = mouse_y_;
  mouse_x_ = static_cast<uint16_t>(std::clamp<int>(x, min_x_, max_x_));
  mouse_y_ = static_cast<uint16_t>(std::clamp<int>(y, min_y_, max_y_));
  // Without a driver nobody reads the pointer, so there is nothing to wait
  // for.
  if (config_.mouse) mouse_seen_ = false;
  if (mouse_x_ != old_x || mouse_y_ != old_y) InputArrived();
}

void VirtualPc::SetButtons(uint16_t buttons) {
  buttons &= kMouseLeft | kMouseRight | kMouseMiddle;
  if (config_.mouse) mouse_seen_ = false;
  if (buttons != buttons_) InputArrived();
  buttons_ = buttons;
}

// --- video memory -----------------------------------------------------------

uint8_t* VirtualPc::Window() {
  if (bank_a_ >= kVideoMemoryBanks) return scratch_.data();
  return vram_.data() + kWindowSize * bank_a_;
}

bool VirtualPc::wrote_outside_video_memory() const {
  const auto nonzero = [](uint8_t b) { return b != 0; };
  return std::any_of(vram_.begin() + kScreenBytes, vram_.end(), nonzero) ||
         std::any_of(scratch_.begin(), scratch_.end(), nonzero);
}

// --- IoPorts ----------------------------------------------------------------

void VirtualPc::Out(uint16_t port, uint8_t value) {
  trace_.Add("out", {port, value});
  switch (port) {
    case kKeyboardDataPort:
      // The keyboard takes the byte as a command it does not know and
      // answers with a resend request.
      port60_ = kKeyboardAnswer;
      break;
    case kCrtIndexPort:
      crt_index_ = value;
      break;
    case kCrtDataPort:
      if (crt_index_ < crt_.size()) crt_[crt_index_] = value;
      break;
    default:
      break;
  }
}

void VirtualPc::TraceIn(uint16_t port, uint8_t value) {
  auto it = traced_in_.find(port);
  if (it != traced_in_.end() && it->second == value) return;
  traced_in_[port] = value;
  trace_.Add("in", {port, value});
}

uint8_t VirtualPc::In(uint16_t port) {
  uint8_t value = 0xFF;
  switch (port) {
    case kKeyboardDataPort: {
      CheckClose();
      value = port60_;
      if (SameAsLast(port60_read_, value)) {
        if (QuietRead(IdleReason::kInput, 0)) {
          value = port60_;  // the host may have fed a key while idle
          SameAsLast(port60_read_, value);
        }
      } else {
        InputArrived();
      }
      key_seen_ = true;
      break;
    }
    case kInputStatusPort: {
      CheckClose();
      const auto read_status = [this] {
        // Bit 0 (display disabled) is set during the vertical retrace too.
        return static_cast<uint8_t>(in_retrace() ? (kRetraceBit | 0x01) : 0x00);
      };
      value = read_status();
      if (SameAsLast(status_read_, value)) {
        if (QuietRead(IdleReason::kClock, NextRetraceEdge())) {
          value = read_status();
          SameAsLast(status_read_, value);
        }
      } else {
        InputArrived();
      }
      break;
    }
    case kCrtDataPort:
      value = crt_index_ < crt_.size() ? crt_[crt_index_] : 0xFF;
      break;
    case kCrtIndexPort:
      value = crt_index_;
      break;
    default:
      break;
  }
  TraceIn(port, value);
  return value;
}

// --- VideoBios ----------------------------------------------------------------

void VirtualPc::ResetCrt(bool text_mode) {
  crt_ = kTextModeCrt;
  crt_[kCrtMaximumScanLine] = text_mode ? kTextMaxScanLine : kGraphicsMaxScanLine;
}

void VirtualPc::ClearTextScreen() {
  text_.fill(kTextCell);
  cursor_row_ = 0;
  cursor_col_ = 0;
}

uint8_t VirtualPc::CurrentMode() { return video_mode_ > 0xFF ? 0xFF : video_mode_; }

void VirtualPc::SetMode(uint8_t mode) {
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

uint16_t VirtualPc::VbeModeInfo(uint16_t mode, uint8_t* info256) {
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

uint16_t VirtualPc::VbeSetMode(uint16_t mode) {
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

uint16_t VirtualPc::VbeSetWindow(uint8_t window, uint16_t position) {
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

uint16_t VirtualPc::Vbe4FFF(uint8_t dl) {
  trace_.Add("vbe_4fff", {dl});
  return config_.vbe ? kVbeOk : 0x4FFF;
}

void VirtualPc::SetDacBlock(uint8_t first, uint16_t count, const uint8_t* rgb) {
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

// --- KeyboardBios -------------------------------------------------------------

bool VirtualPc::KeyAvailable() {
  CheckClose();
  bool available = !bios_buffer_.empty();
  if (SameAsLast(key_available_read_, available) && !available) {
    if (QuietRead(IdleReason::kInput, 0)) {
      available = !bios_buffer_.empty();
      SameAsLast(key_available_read_, available);
    }
  } else {
    InputArrived();
  }
  return available;
}

uint16_t VirtualPc::ReadKey() {
  uint16_t key = 0;
  if (!bios_buffer_.empty()) {
    key = bios_buffer_.front();
    bios_buffer_.pop_front();
  }
  trace_.Add("key_read", {key});
  return key;
}

bool VirtualPc::TakeBreak() {
  if (!break_pending_.exchange(false)) return false;
  break_counted_ = false;
  trace_.Add("break");
  return true;
}

// --- MouseDriver ----------------------------------------------------------------

uint16_t VirtualPc::Reset() {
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

void VirtualPc::ShowPointer() {
  trace_.Add("mouse_show");
  if (config_.mouse) mouse_shown_ = true;
}

MouseStatus VirtualPc::Status() {
  CheckClose();
  const auto read_status = [this] {
    return config_.mouse ? MouseStatus{buttons_, mouse_x_, mouse_y_} : MouseStatus{};
  };
  const auto pack = [](const MouseStatus& s) {
    return static_cast<uint32_t>(s.buttons) << 20 ^ static_cast<uint32_t>(s.x) << 10 ^ s.y;
  };
  MouseStatus status = read_status();
  if (SameAsLast(mouse_read_, pack(status))) {
    if (QuietRead(IdleReason::kInput, 0)) {
      status = read_status();
      SameAsLast(mouse_read_, pack(status));
    }
  } else {
    InputArrived();
  }
  if (config_.mouse) mouse_seen_ = true;
  if (!status_traced_ || status.buttons != last_status_.buttons || status.x != last_status_.x ||
      status.y != last_status_.y) {
    trace_.Add("mouse_status", {status.buttons, status.x, status.y});
    status_traced_ = true;
    last_status_ = status;
  }
  return status;
}

void VirtualPc::ClampPointer() {
  mouse_x_ = std::clamp(mouse_x_, min_x_, max_x_);
  mouse_y_ = std::clamp(mouse_y_, min_y_, max_y_);
}

void VirtualPc::SetHorizontalLimits(uint16_t min, uint16_t max) {
  trace_.Add("mouse_limits_x", {min, max});
  if (!config_.mouse) return;
  // The driver takes the limits in either order.
  min_x_ = std::min(min, max);
  max_x_ = std::max(min, max);
  ClampPointer();
}

void VirtualPc::SetVerticalLimits(uint16_t min, uint16_t max) {
  trace_.Add("mouse_limits_y", {min, max});
  if (!config_.mouse) return;
  min_y_ = std::min(min, max);
  max_y_ = std::max(min, max);
  ClampPointer();
}

// --- Dos ------------------------------------------------------------------------

std::string VirtualPc::ProgramPath() { return config_.program_path; }

std::string VirtualPc::Resolve(const std::string& path) const {
  if (path.empty() || path.front() == '/' || config_.current_directory.empty()) return path;
  std::string resolved = config_.current_directory;
  if (resolved.back() != '/') resolved += '/';
  return resolved + path;
}

int VirtualPc::Open(const std::string& path, int* handle) {
  *handle = -1;
  int error = 0;
  int free_handle = kFirstHandle;
  while (files_.count(free_handle) > 0) ++free_handle;
  if (free_handle >= kHandleCount) {
    error = EMFILE;
  } else {
    // DOS opens no folders or devices as files here: a FIFO would block
    // the open for good and a device would read without end.
    const OpenedFile opened = OpenRegularFile(Resolve(path));
    if (opened.fd < 0) {
      error = opened.error;
    } else {
      files_[free_handle] = OpenFile{opened.fd, path};
      *handle = free_handle;
    }
  }
  trace_.Add("open", {*handle, error}, path);
  return error;
}

int VirtualPc::Seek(int handle, uint32_t offset) {
  int error = 0;
  auto it = files_.find(handle);
  if (it == files_.end()) {
    error = EBADF;
  } else if (::lseek(it->second.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    error = errno;
  }
  trace_.Add("seek", {handle, offset, error});
  return error;
}

int VirtualPc::Read(int handle, uint8_t* dst, uint32_t count, uint32_t* got) {
  *got = 0;
  // A close of the host is seen between reads too, not only at an input
  // read, so no read of a long file outlasts it.
  CheckClose();
  int error = 0;
  auto it = files_.find(handle);
  if (it == files_.end()) {
    error = EBADF;
  } else {
    while (*got < count) {
      const ssize_t n = ::read(it->second.fd, dst + *got, count - *got);
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      if (n == 0) break;  // end of the file
      *got += static_cast<uint32_t>(n);
    }
  }
  trace_.Add("read", {handle, count, *got, error});
  return error;
}

int VirtualPc::Close(int handle) {
  int error = 0;
  auto it = files_.find(handle);
  if (it == files_.end()) {
    error = EBADF;
  } else {
    if (::close(it->second.fd) != 0) error = errno;
    files_.erase(it);
  }
  trace_.Add("close", {handle, error});
  return error;
}

void VirtualPc::ScrollText() {
  std::copy(text_.begin() + kTextColumns, text_.end(), text_.begin());
  std::fill(text_.end() - kTextColumns, text_.end(), kTextCell);
}

void VirtualPc::PutConsoleChar(uint8_t c) {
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

void VirtualPc::WriteLine(std::string_view line) {
  trace_.Add("console", {}, line);
  for (char c : line) PutConsoleChar(static_cast<uint8_t>(c));
  PutConsoleChar('\r');
  PutConsoleChar('\n');
  host_.ConsoleLine(line);
}

uint8_t* VirtualPc::GetMem(uint32_t size) {
  if (heap_in_use_ + size > config_.heap_bytes) {
    trace_.Add("heap_get", {size, 0});
    return nullptr;
  }
  // Zeroed, so that a run does not depend on what the host's allocator
  // left in the block.
  auto bytes = std::make_unique<uint8_t[]>(std::max<uint32_t>(size, 1));
  uint8_t* block = bytes.get();
  heap_[block] = HeapBlock{std::move(bytes), size};
  heap_in_use_ += size;
  trace_.Add("heap_get", {size, 1});
  return block;
}

void VirtualPc::FreeMem(uint8_t* block, uint32_t size) {
  trace_.Add("heap_free", {size});
  if (block == nullptr) return;
  auto it = heap_.find(block);
  // The run time's "invalid pointer operation": a fault of the program,
  // never of its input.
  if (it == heap_.end()) throw std::invalid_argument("FreeMem: not a block of this heap");
  if (it->second.size != size) throw std::invalid_argument("FreeMem: size differs from GetMem");
  heap_in_use_ -= size;
  heap_.erase(it);
}

void VirtualPc::Exit(int code) {
  trace_.Add("exit", {code});
  throw ProgramExit{code};
}

}  // namespace foliant::platform
