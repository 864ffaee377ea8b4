// The sound kit of this platform: a small context over libxmp with the
// kit's operations and its state machine (closed, initialised, module
// loaded, playing). Audio goes to the host's audio device.
#pragma once
#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/sound_kit.h"
#include "platform/trace.h"

namespace foliant::platform {

struct KitEnvironment {
  Host* host = nullptr;
  Trace* trace = nullptr;
  std::string current_directory;  // bare names are found here
};

std::unique_ptr<SoundKit> MakeXmpSoundKit(KitEnvironment env);

}  // namespace foliant::platform
