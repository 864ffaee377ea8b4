/*
 * Drives the sound kit in a fixed order and turns each error code into a thrown Failure, so a
 * failing step skips those after it. StartKit leaves a module loaded for PlayLoaded, and StopMusic
 * closes the kit, which is why ChangeTune must initialise it again.
 */
#include "music/music.h"

#include <string>

#include "shell/failure.h"

namespace foliant::music {

void Music::Check(int code) {
  if (code != platform::kKitOk) {
    throw Failure{Failure::Kind::kKit, code,
                  std::string("MIDAS Error: ") + platform::KitErrorMessage(code)};
  }
}

void Music::CheckClose(int code) {
  if (code != platform::kKitOk) {
    throw Failure{
        Failure::Kind::kKit, code,
        std::string("FATAL MIDAS uninitialization failure: ") + platform::KitErrorMessage(code)};
  }
}

bool Music::ConfigExists() {
  int exists = 0;
  Check(kit_.FileExists(kConfigFileName, &exists));
  return exists == 1;
}

void Music::StartKit() {
  // Set before the first call, so KitInUse still answers true when a later step throws.
  kit_in_use_ = true;
  Check(kit_.SetDefaults());
  Check(kit_.LoadConfig(kConfigFileName));
  Check(kit_.Init());
  Check(kit_.LoadModule(kFirstTune, &ModuleHandle));
}

void Music::PlayLoaded() {
  Check(kit_.PlayModule(ModuleHandle));
  MusicPlaying = true;
}

void Music::StopMusic() {
  if (!MusicPlaying) return;
  // Cleared first: if a call below throws, another StopMusic returns at once and does not repeat
  // the kit calls.
  MusicPlaying = false;
  Check(kit_.StopModule(ModuleHandle));
  Check(kit_.FreeModule(ModuleHandle));
  CheckClose(kit_.Close());
  kit_in_use_ = false;
}

void Music::ChangeTune(const char* name) {
  StopMusic();
  kit_in_use_ = true;
  Check(kit_.Init());
  Check(kit_.LoadModule(name, &ModuleHandle));
  Check(kit_.PlayModule(ModuleHandle));
  MusicPlaying = true;
}

}  // namespace foliant::music
