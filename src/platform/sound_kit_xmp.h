// The sound kit of this platform: a small context over libxmp with the
// kit's operations and its state machine (closed, initialised, module
// loaded, playing). Audio goes to the host's audio device.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos_folder.h"
#include "platform/host.h"
#include "platform/trace.h"
#include "platform_interface/sound_kit.h"

namespace foliant::platform {

// The kit's last failing call, for the front end to say what to do about
// it. Not traced: it changes nothing the program sees.
struct KitLastError {
  int code = 0;           // 0: no call has failed
  std::string operation;  // "LoadConfig", "Init", "LoadModule", ...
  std::string name;       // the file's name as the program gave it ("" for none)
  std::string path;       // where the kit looked for it
};

// How the kit mixes, for tests and benchmarks: written on the audio
// thread and by the scan of each loaded module.
struct KitMixStats {
  std::atomic<uint64_t> samples{0};           // mixed for the device
  std::atomic<uint64_t> headroom_samples{0};  // of them, mixed by the second context too
  // The loaded module's: kPending (0) until its scan ends, then
  // kReachesFullScale (1), kStaysBelow (2) or kUnproven (3).
  std::atomic<int> verdict{0};
};

struct KitEnvironment {
  Host* host = nullptr;
  Trace* trace = nullptr;
  std::string current_directory;       // bare names are found here
  KitLastError* last_error = nullptr;  // filled at each failing call (none: not kept)
  KitMixStats* stats = nullptr;        // none: not kept
  // For comparisons: the second context is mixed for every module, as
  // if no scan ever proved one safe.
  bool headroom_always = false;
  // An archive's folder of the issue, in memory: found before the
  // current directory's files.
  std::shared_ptr<const MemoryFolder> memory_folder = nullptr;
  // The sound setup read for a bare MIDAS.CFG instead of the one of
  // `current_directory` and `memory_folder`, which have none (a per-user
  // one; "": none).
  std::string setup_file = "";
};

std::unique_ptr<SoundKit> MakeXmpSoundKit(KitEnvironment env);

}  // namespace foliant::platform
