// The background music: the music state, StopMusic, the order in which the
// reader calls the sound kit, and the kit's error report.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform_interface/sound_kit.h"

namespace foliant::music {

inline constexpr const char* kConfigFileName = platform::kMidasCfgName;
// The module files in the current folder, tune 1 to 3.
inline constexpr std::array<const char*, 3> TuneFileNames = {"m1.dat", "m2.dat", "m3.dat"};
inline constexpr const char* kFirstTune = TuneFileNames[0];

// The kit's error report: the line for an error code met while working,
// and for one met while closing.
std::string KitErrorLine(int code);
std::string KitFatalLine(int code);

class Music {
 public:
  explicit Music(platform::SoundKit& kit) : kit_(kit) {}

  // 1 when the kit finds MIDAS.CFG, 0 when not.
  bool ConfigExists();
  // Set defaults, read MIDAS.CFG, initialise, load m1.dat (not played yet).
  void StartKit();
  // Play the loaded module; MusicPlaying := true.
  void PlayLoaded();
  // If playing: clear MusicPlaying, then stop, free and close.
  void StopMusic();
  // A tune change: through a closed kit, initialise, load and play `name`.
  void ChangeTune(const char* name);

  // Whether the kit may hold something that an end must close: from the
  // start of StartKit or of a tune change until StopMusic has closed it.
  bool KitInUse() const { return kit_in_use_; }

  bool MusicPlaying = false;
  platform::ModuleHandle ModuleHandle = 0;

  platform::SoundKit& kit() { return kit_; }

 private:
  // A non-zero code ends the program through the kit's error report.
  void Check(int code);
  // The same for the kit's Close, whose report is the fatal one.
  void CheckKitClose(int code);

  platform::SoundKit& kit_;
  bool kit_in_use_ = false;
};

}  // namespace foliant::music
