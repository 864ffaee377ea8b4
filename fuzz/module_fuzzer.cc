// A module file through the kit's LoadModule: the input is "m1.dat". The
// kit runs on No Sound as the reader would with such a MIDAS.CFG; a module
// the kit takes is then also played through the test host's audio device
// for a moment, so the player meets it too. Every answer is a kit code,
// and closing leaves nothing open.
#include <cstdint>

#include "fuzz_support.h"
#include "platform/midas_cfg.h"
#include "platform/sound_kit_xmp.h"
#include "platform/trace.h"
#include "support/test_host.h"

namespace {

using namespace foliant::platform;

// Loads m1.dat on the kit configured by `cfg`; plays it when it loads.
// Returns the kit's answer to LoadModule.
int LoadAndPlay(const char* cfg, foliant::testing::TestHost& host, size_t pull) {
  const auto& dir = foliant::fuzz::Folder::Of("module");
  Trace trace;
  auto kit = MakeXmpSoundKit({&host, &trace, dir.path()});
  FUZZ_EXPECT(kit->SetDefaults() == kKitOk);
  FUZZ_EXPECT(kit->LoadConfig(cfg) == kKitOk);
  FUZZ_EXPECT(kit->Init() == kKitOk);
  ModuleHandle handle = 0;
  const int loaded = kit->LoadModule("m1.dat", &handle);
  FUZZ_EXPECT(loaded == kKitOk || loaded == kKitInvalidModule || loaded == kKitOutOfMemory);
  if (loaded == kKitOk) {
    FUZZ_EXPECT(kit->PlayModule(handle) == kKitOk);
    if (pull > 0) (void)host.Pull(pull);
    FUZZ_EXPECT(kit->StopModule(handle) == kKitOk);
    FUZZ_EXPECT(kit->FreeModule(handle) == kKitOk);
  }
  FUZZ_EXPECT(kit->Close() == kKitOk);
  FUZZ_EXPECT(kit->CloseWhateverIsOpen() == kKitOk);
  return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foliant;
  const fuzz::Folder& dir = fuzz::Folder::Of("module");
  static const bool setup = [&] {
    dir.Write("nosound.cfg", fuzz::ConfigBytes(4));
    dir.Write("card.cfg", fuzz::ConfigBytes(3, 22050, 0));
    return true;
  }();
  (void)setup;
  dir.Write("m1.dat", std::span<const uint8_t>(data, size));

  foliant::testing::TestHost host;
  const int silent = LoadAndPlay("nosound.cfg", host, 0);
  FUZZ_EXPECT(!host.audio_open());
  if (silent == kKitOk) {
    // About a tenth of a second at 22,050 Hz, stereo, 16-bit.
    FUZZ_EXPECT(LoadAndPlay("card.cfg", host, 8820) == kKitOk);
    FUZZ_EXPECT(!host.audio_open());
  }
  return 0;
}
