/*
 * Converts the sound setup between a KitConfig, its 14-byte file form and readable text. Reading
 * goes from file to bytes to DecodeMidasCfg, which checks only the size; CheckKitConfig separately
 * judges whether the values can be applied, so an unusable setup can still be loaded, described
 * and written back. Writing encodes the values as they are, without that check. The functions
 * share no state, and failures come back as false or as text.
 */
#include "platform/midas_cfg.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host_files/folders.h"
#include "host_files/input_file.h"
#include "host_files/output_file.h"
#include "host_files/user_folders.h"

namespace foliant::platform {

namespace {

// Low byte first whatever the host's byte order: 44100 (AC44h) is stored as 44 AC, and -1, cast to
// FFFFh, as FF FF.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Hexadecimal first, as ports are usually written, then decimal: 544 gives "220h (544)".
std::string PortText(int port) {
  if (port == -1) return "-1 (the device's own)";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%Xh (%d)", static_cast<unsigned>(port), port);
  return buf;
}

std::string NumberOrOwn(int value) {
  if (value == -1) return "-1 (the device's own)";
  return std::to_string(value);
}

}  // namespace

std::array<uint8_t, kMidasCfgSize> EncodeMidasCfg(const KitConfig& c) {
  std::array<uint8_t, kMidasCfgSize> out{};
  // The order here is the file layout: value i lands at byte 2 * i, and DecodeMidasCfg reads the
  // same offsets, so a change must be made in both.
  const uint16_t values[7] = {
      static_cast<uint16_t>(c.device),     static_cast<uint16_t>(c.card_type),
      static_cast<uint16_t>(c.port),       static_cast<uint16_t>(c.irq),
      static_cast<uint16_t>(c.dma),        c.mixing_rate,
      static_cast<uint16_t>(c.output_mode)};
  for (int i = 0; i < 7; ++i) Put16(&out[2 * i], values[i]);
  return out;
}

bool DecodeMidasCfg(const uint8_t* data, size_t size, KitConfig* config, std::string* error) {
  // Checked before any byte is read, since the last value takes bytes 12 and 13. On failure
  // *config keeps what it held, and `error` may be null.
  if (size != kMidasCfgSize) {
    if (error) {
      *error = "a configuration file is 14 bytes long, this one has " + std::to_string(size);
    }
    return false;
  }
  KitConfig c;
  // The cast to int16_t brings FFFFh back as -1, which the device's range check and the "device's
  // own" texts rely on.
  c.device = static_cast<int16_t>(Get16(data + 0));
  c.card_type = static_cast<int16_t>(Get16(data + 2));
  c.port = static_cast<int16_t>(Get16(data + 4));
  c.irq = static_cast<int16_t>(Get16(data + 6));
  c.dma = static_cast<int16_t>(Get16(data + 8));
  // No signed cast here: the bytes 44 AC must give 44100, not -21436.
  c.mixing_rate = Get16(data + 10);
  c.output_mode = static_cast<int16_t>(Get16(data + 12));
  *config = c;
  return true;
}

bool IsValidOutputMode(int mode) {
  if (mode == kModeBest) return true;
  // Refuses unknown bits and also negative numbers, whose high bits are set.
  if (mode & ~0xF) return false;
  // Each pair excludes itself, but one bit alone is enough: 5 (mono, 8-bit) and 4 pass, 3 and 12
  // do not.
  const bool both_channels = (mode & kModeMono) && (mode & kModeStereo);
  const bool both_sizes = (mode & kMode8Bit) && (mode & kMode16Bit);
  return !both_channels && !both_sizes;
}

OutputFormat ResolveOutputMode(int mode) {
  // Starting from stereo and 16-bit, only the two lower choices need a test: 4 gives stereo,
  // 8-bit. The mode must have passed IsValidOutputMode, as contradictory bits are not noticed
  // here.
  OutputFormat f{2, 16};
  if (mode & kModeMono) f.channels = 1;
  if (mode & kMode8Bit) f.bits = 8;
  return f;
}

// Reports the first problem only, in the order device, rate, output mode.
std::string CheckKitConfig(const KitConfig& c) {
  if (c.device < kDeviceDetect || c.device > kDeviceNoSound) {
    return "sound device " + std::to_string(c.device) + " is not one of -1 to 4";
  }
  if (c.mixing_rate < kMinMixingRate || c.mixing_rate > kMaxMixingRate) {
    return "mixing rate " + std::to_string(c.mixing_rate) + " Hz is outside " +
           std::to_string(kMinMixingRate) + " to " + std::to_string(kMaxMixingRate) + " Hz";
  }
  if (!IsValidOutputMode(c.output_mode)) {
    return "output mode " + std::to_string(c.output_mode) +
           " is not 0 or a combination of 1 mono or 2 stereo with 4 8-bit or 8 16-bit";
  }
  return {};
}

const char* DeviceName(int device) {
  switch (device) {
    case kDeviceDetect:
      return "detect";
    case kDeviceGus:
      return "Gravis UltraSound";
    case kDevicePas:
      return "Pro Audio Spectrum";
    case kDeviceWss:
      return "Windows Sound System";
    case kDeviceSb:
      return "Sound Blaster";
    case kDeviceNoSound:
      return "No Sound";
    default:
      return "unknown";
  }
}

std::string DescribeOutputMode(int mode) {
  // Tested first so that ResolveOutputMode sees valid modes only.
  if (!IsValidOutputMode(mode)) return "invalid";
  const OutputFormat f = ResolveOutputMode(mode);
  std::string text =
      std::string(f.channels == 1 ? "mono" : "stereo") + ", " + (f.bits == 8 ? "8-bit" : "16-bit");
  // Modes 0 and 10 resolve to the same format, but only 0 is labelled "best".
  if (mode == kModeBest) return "best (" + text + ")";
  return text;
}

std::string DescribeKitConfig(const KitConfig& c) {
  std::string out;
  out += "Sound device: " + std::to_string(c.device) + " " + DeviceName(c.device);
  if (c.device == kDeviceDetect) {
    out += " (the host's audio output, or No Sound when there is none)";
  } else if (c.device >= kDeviceGus && c.device <= kDeviceSb) {
    out += " (plays through the host's audio output)";
  } else if (c.device == kDeviceNoSound) {
    out += " (silent)";
  }
  out += "\n";
  out += "Card type: " + NumberOrOwn(c.card_type) + "\n";
  out += "I/O port: " + PortText(c.port) + ", kept but not used here\n";
  out += "IRQ: " + NumberOrOwn(c.irq) + ", kept but not used here\n";
  out += "DMA channel: " + NumberOrOwn(c.dma) + ", kept but not used here\n";
  out += "Mixing rate: " + std::to_string(c.mixing_rate) + " Hz\n";
  out += "Output mode: " + std::to_string(c.output_mode) + " " + DescribeOutputMode(c.output_mode) +
         "\n";
  // A device such as 7 is still listed above, as "7 unknown", and this line then says why it
  // cannot be used.
  const std::string problem = CheckKitConfig(c);
  if (!problem.empty()) out += "Not usable on this platform: " + problem + "\n";
  return out;
}

bool ReadMidasCfgFile(const std::string& path, KitConfig* config, std::string* error) {
  std::vector<uint8_t> bytes;
  const host_files::FileRead read = host_files::ReadRegularFile(path, kMidasCfgSize, &bytes);
  // Tested before ok() so that an overlong file gets the message about its length. The read is
  // limited to 14 bytes, so the actual size is not given.
  if (read.longer) {
    if (error) *error = path + ": a configuration file is 14 bytes long, this one is longer";
    return false;
  }
  if (!read.ok()) {
    if (error) *error = host_files::InputMessage(path, read);
    return false;
  }
  std::string why;
  // Catches files that are too short: 10 bytes end in "this one has 10", with the path put in
  // front.
  if (!DecodeMidasCfg(bytes.data(), bytes.size(), config, &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  return true;
}

// A file other programs read and msetup rewrites: rw-r--r--, synced.
// `make_folder`: the missing folders above it are made first, never
// through a link.
bool WriteMidasCfgFile(const std::string& path, const KitConfig& config, std::string* error,
                       bool make_folder) {
  host_files::MadeFolders folders;
  if (make_folder) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent path; "." stands for the current folder.
    if (folder.empty()) folder = ".";
    std::string why;
    if (!folders.Make(folder, &why)) {
      if (error) *error = why;
      return false;
    }
  }
  const auto bytes = EncodeMidasCfg(config);
  const bool written = host_files::WriteFileBeside(
      path, bytes, {.mode = 0644, .less_umask = false, .sync = true}, error);
  // Keep is reached only once the file is written; a failed write leaves the function without it.
  if (written) folders.Keep();
  return written;
}

std::string UserMidasCfgPath() {
  const std::string folder = host_files::UserFolderPath(host_files::UserFolder::kConfig);
  // An empty folder must stay an empty path: joining it with the name would give a bare MIDAS.CFG,
  // which means the current folder's file.
  return folder.empty() ? "" : (std::filesystem::path(folder) / kMidasCfgName).string();
}

}  // namespace foliant::platform
