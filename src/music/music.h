// The background music: the music state, StopMusic, the order in which the
// reader calls the sound kit, and the kit's error report.
#pragma once
#include <cstdint>

#include "platform/sound_kit.h"

namespace foliant::music {

inline constexpr const char* kConfigFileName = "MIDAS.CFG";
inline constexpr const char* kFirstTune = "m1.dat";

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
  void CheckClose(int code);

  platform::SoundKit& kit_;
  bool kit_in_use_ = false;
};

}  // namespace foliant::music
