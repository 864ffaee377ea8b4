/*
 * Plays one tune at a time through the sound kit and turns a kit error code into a thrown Failure.
 * StartKit loads the first tune, PlayLoaded starts it, and ChangeTune replaces it, reusing
 * ModuleHandle.
 */
#include "music/music.h"

#include <string>

#include "failure.h"

namespace foliant::music {

std::string KitErrorLine(int code) {
  return std::string("MIDAS Error: ") + platform::KitErrorMessage(code);
}

std::string KitFatalLine(int code) {
  return std::string("FATAL MIDAS uninitialization failure: ") + platform::KitErrorMessage(code);
}

void Music::Check(int code) {
  if (code != platform::kKitOk) throw Failure{Failure::Kind::kKit, KitErrorLine(code), code};
}

void Music::CheckKitClose(int code) {
  if (code != platform::kKitOk) throw Failure{Failure::Kind::kKit, KitFatalLine(code), code};
}

bool Music::ConfigExists() {
  int exists = 0;
  Check(kit_.FileExists(kConfigFileName, &exists));
  return exists == 1;
}

void Music::StartKit() {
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
  // Cleared before the kit calls, so a later StopMusic does not repeat them if one throws;
  // kit_in_use_ then stays true.
  MusicPlaying = false;
  Check(kit_.StopModule(ModuleHandle));
  Check(kit_.FreeModule(ModuleHandle));
  CheckKitClose(kit_.Close());
  kit_in_use_ = false;
}

void Music::ChangeTune(const char* name) {
  StopMusic();
  kit_in_use_ = true;
  // StopMusic closes the kit along with a playing tune, hence the new Init; defaults and
  // configuration are not loaded again.
  Check(kit_.Init());
  Check(kit_.LoadModule(name, &ModuleHandle));
  Check(kit_.PlayModule(ModuleHandle));
  MusicPlaying = true;
}

}  // namespace foliant::music
