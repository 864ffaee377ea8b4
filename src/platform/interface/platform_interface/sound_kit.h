// The sound kit: a sound-device and module-player kit with the operations
// the reader calls. Every operation but FileExists returns a kit error code
// (0 = OK); the reader turns a non-zero code into the kit's error report.
#pragma once
#include <cstdint>

namespace foliant::platform {

using ModuleHandle = int32_t;

// The kit's configuration file, looked up in the current folder.
inline constexpr char kMidasCfgName[] = "MIDAS.CFG";

// The kit's error codes that this platform produces (the full table of
// messages is KitErrorMessage).
enum KitError : int {
  kKitOk = 0,
  kKitUndefined = 1,
  kKitOutOfMemory = 2,
  kKitUnableToOpenFile = 13,
  kKitUnableToReadFile = 14,
  kKitInvalidModule = 15,
  kKitHardwareFailure = 21,
  kKitInvalidArguments = 22,
  kKitFileNotFound = 23,
  kKitUnexpectedEof = 29,
};

// The seven values of MIDAS.CFG, in file order.
struct KitConfig {
  int16_t device = -1;  // 0 GUS, 1 PAS, 2 WSS, 3 SB, 4 No Sound, -1 detect
  int16_t card_type = -1;
  int16_t port = -1;
  int16_t irq = -1;
  int16_t dma = -1;
  // The file holds signed 16-bit values; a rate above 32,767 is read back
  // as its unsigned value.
  uint16_t mixing_rate = 44100;
  int16_t output_mode = 0;  // 1 mono, 2 stereo, 4 8-bit, 8 16-bit; 0 best
};

const char* KitErrorMessage(int code);

class SoundKit {
 public:
  virtual ~SoundKit() = default;
  // Sets *exists to 1 if the file can be opened for reading, else 0.
  virtual int FileExists(const char* name, int* exists) = 0;
  virtual int SetDefaults() = 0;
  virtual int LoadConfig(const char* name) = 0;
  virtual int Init() = 0;
  virtual int LoadModule(const char* name, ModuleHandle* handle) = 0;
  virtual int PlayModule(ModuleHandle handle) = 0;
  virtual int StopModule(ModuleHandle handle) = 0;
  virtual int FreeModule(ModuleHandle handle) = 0;
  virtual int Close() = 0;
  // The error report's clean-up: stops, frees and closes whatever is open.
  // Returns the first error met while closing (0 if none).
  virtual int CloseWhateverIsOpen() = 0;
};

}  // namespace foliant::platform
