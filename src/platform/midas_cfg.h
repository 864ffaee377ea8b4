// MIDAS.CFG, the sound kit's configuration: seven signed 16-bit
// little-endian values (device, card type, I/O port, IRQ, DMA channel,
// mixing rate, output mode), 14 bytes in all. The kit reads it at start-up;
// msetup writes it. docs/midas-cfg.md describes the format and what this
// platform does with each value.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform_interface/sound_kit.h"

namespace foliant::platform {

inline constexpr size_t kMidasCfgSize = 14;
// The largest file msetup and the web page read as MIDAS.CFG: anything
// larger is no configuration and is refused before it is read.
inline constexpr size_t kMaxMidasCfgFileBytes = 4096;

// Sound devices (value 1).
inline constexpr int kDeviceDetect = -1;
inline constexpr int kDeviceGus = 0;
inline constexpr int kDevicePas = 1;
inline constexpr int kDeviceWss = 2;
inline constexpr int kDeviceSb = 3;
inline constexpr int kDeviceNoSound = 4;

// Output mode bits (value 7); 0 asks for the best the device can do.
inline constexpr int kModeBest = 0;
inline constexpr int kModeMono = 1;
inline constexpr int kModeStereo = 2;
inline constexpr int kMode8Bit = 4;
inline constexpr int kMode16Bit = 8;

// The mixing rates this platform plays: libxmp's mixer takes 4,000 to
// 49,170 Hz; 48,000 is the highest rate an audio device commonly offers.
inline constexpr int kMinMixingRate = 4000;
inline constexpr int kMaxMixingRate = 48000;

std::array<uint8_t, kMidasCfgSize> EncodeMidasCfg(const KitConfig& config);
// Fails (with a message in *error) unless `size` is exactly 14. The values
// are taken as they are; CheckKitConfig tells whether they can be applied.
bool DecodeMidasCfg(const uint8_t* data, size_t size, KitConfig* config, std::string* error);

// Empty when this platform can apply `config`, else what is wrong with it.
// Checks the device, the mixing rate and the output mode; the card type,
// port, IRQ and DMA channel are kept but never applied, so any value goes.
std::string CheckKitConfig(const KitConfig& config);
bool IsValidOutputMode(int mode);

struct OutputFormat {
  int channels;  // 1 or 2
  int bits;      // 8 or 16
};
// What a valid output mode asks for: a mode that names only the channels
// or only the sample size takes the best for the other (stereo, 16-bit).
OutputFormat ResolveOutputMode(int mode);

// "Gravis UltraSound", ..., "No Sound", "detect"; "unknown" otherwise.
const char* DeviceName(int device);
// "best (stereo, 16-bit)", "mono, 8-bit", ...; "invalid" for a bad mode.
std::string DescribeOutputMode(int mode);
// The seven values in words, one a line, with a last line naming what this
// platform cannot apply, if anything.
std::string DescribeKitConfig(const KitConfig& config);

// A whole file: fails with a message if it cannot be read or is not 14
// bytes long.
bool ReadMidasCfgFile(const std::string& path, KitConfig* config, std::string* error);
// Writes through a temporary file in the same folder and renames it over
// `path`, so a reader sees the old file or the new one, never half of one.
// `make_folder`: the folder is made first when it is not there.
bool WriteMidasCfgFile(const std::string& path, const KitConfig& config, std::string* error,
                       bool make_folder = false);

// The per-user sound setup, for an issue with none beside it (msetup
// --user writes it): $XDG_CONFIG_HOME/foliant/MIDAS.CFG when that variable
// is an absolute path, else $HOME/.config/foliant/MIDAS.CFG; "" when
// neither is set.
std::string UserMidasCfgPath();

}  // namespace foliant::platform
