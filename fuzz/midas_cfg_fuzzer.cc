// MIDAS.CFG: the input is the file. The decoder, the check and the words
// msetup prints, then the kit itself: load the file, initialise (a card
// device opens the test host's audio), load and play a tiny module, pull
// some audio and close. The kit takes the file exactly when it is 14 bytes
// the check accepts, and leaves no audio device open.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/midas_cfg.h"
#include "platform/sound_kit_xmp.h"
#include "platform/trace.h"
#include "support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foliant;
  using namespace foliant::platform;
  const fuzz::Folder& dir = fuzz::Folder::Of("midas_cfg");
  static const bool setup = [&] {
    dir.Write("m1.dat", fuzz::TinyModule());
    return true;
  }();
  (void)setup;

  KitConfig config;
  std::string error;
  const bool decoded = DecodeMidasCfg(data, size, &config, &error);
  FUZZ_EXPECT(decoded == (size == kMidasCfgSize));
  FUZZ_EXPECT(decoded || !error.empty());
  bool usable = false;
  if (decoded) {
    const auto again = EncodeMidasCfg(config);
    FUZZ_EXPECT(std::equal(again.begin(), again.end(), data));
    usable = CheckKitConfig(config).empty();
    (void)DescribeKitConfig(config);
    (void)DescribeOutputMode(config.output_mode);
    if (usable) {
      const OutputFormat f = ResolveOutputMode(config.output_mode);
      FUZZ_EXPECT((f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16));
    }
  }

  dir.Write("MIDAS.CFG", std::span<const uint8_t>(data, size));
  foliant::testing::TestHost host;
  Trace trace;
  {
    auto kit = MakeXmpSoundKit({&host, &trace, dir.path()});
    FUZZ_EXPECT(kit->SetDefaults() == kKitOk);
    const int loaded = kit->LoadConfig(kMidasCfgName);
    FUZZ_EXPECT((loaded == kKitOk) == usable);
    if (loaded == kKitOk) {
      FUZZ_EXPECT(kit->Init() == kKitOk);
      ModuleHandle handle = 0;
      FUZZ_EXPECT(kit->LoadModule("m1.dat", &handle) == kKitOk);
      FUZZ_EXPECT(kit->PlayModule(handle) == kKitOk);
      FUZZ_EXPECT(host.audio_open() ==
                  (config.device >= kDeviceDetect && config.device <= kDeviceSb));
      if (host.audio_open()) {
        const AudioFormat& f = host.audio_format();
        FUZZ_EXPECT(f.rate == config.mixing_rate);
        (void)host.Pull(size_t(4096 / (f.channels * f.bits / 8)) * (f.channels * f.bits / 8));
      }
      FUZZ_EXPECT(kit->StopModule(handle) == kKitOk);
      FUZZ_EXPECT(kit->FreeModule(handle) == kKitOk);
      FUZZ_EXPECT(kit->Close() == kKitOk);
    }
    FUZZ_EXPECT(kit->CloseWhateverIsOpen() == kKitOk);
  }
  FUZZ_EXPECT(!host.audio_open());
  return 0;
}
