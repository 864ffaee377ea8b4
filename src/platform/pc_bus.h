// What the devices of the virtual PC share on their board: the PC's
// configuration, its fixed sizes and timings, and the bus through which a
// device's input read reaches the board's idle hand-over to the host.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos_folder.h"
#include "platform/host.h"

namespace foliant::platform {

inline constexpr uint32_t kScreenBytes = 307200;  // 640 x 480
inline constexpr int kTextColumns = 80, kTextRows = 25;
inline constexpr uint32_t kRetracePeriodUs = 14286;  // 70 Hz
inline constexpr uint32_t kRetraceLengthUs = 64;     // two scan lines
inline constexpr int kBiosBufferSize = 15;
inline constexpr uint8_t kKeyboardAnswer = 0xFE;  // answer to a written byte
inline constexpr int kQuietReads = 8;

struct PcConfig {
  bool mouse = true;               // a mouse driver is installed
  bool vbe = true;                 // AL = 4Fh for VBE calls
  uint8_t vbe_completion = 0x00;   // AH of 4F01h
  bool mode_101 = true;            // bit 0 of the mode attributes
  uint8_t initial_video_mode = 3;  // the mode the program finds at start
  std::string program_path;        // what Dos::ProgramPath reports
  std::string current_directory;   // where bare file names are found
  // An archive's folder of the issue, held in memory: its files come
  // before the current directory's, and the DataFile can be one of them.
  std::shared_ptr<const MemoryFolder> memory_folder = nullptr;
  uint64_t heap_bytes = 640 * 1024;  // what the heap can give in all
};

// The value an input source returned at its previous read.
struct LastRead {
  bool valid = false;
  uint32_t value = 0;

  // Records `v` as the source's latest read; true when it equals the
  // previous one.
  bool Same(uint32_t v) {
    const bool same = valid && value == v;
    valid = true;
    value = v;
    return same;
  }
};

// The board's side of an input read (port 60h, 3DAh, the BIOS buffer,
// mouse function 3).
class PcBus {
 public:
  // The read found something new: the quiet count starts again.
  virtual void InputArrived() = 0;
  // Counts a quiet read; at kQuietReads in a row hands over to the host and
  // returns true (the caller then reads its source again).
  virtual bool QuietRead(IdleReason reason, uint64_t deadline_us) = 0;
  // Throws HostClosed once the host asked the program to end.
  virtual void ThrowIfCloseRequested() = 0;

 protected:
  ~PcBus() = default;
};

}  // namespace foliant::platform
