#include "tune_check.h"

#include "platform/sound_kit_xmp.h"
#include "platform_interface/sound_kit.h"

namespace foliant::issue_tool {

int LoadTuneAsReaderDoes(const std::filesystem::path& folder, const std::string& name,
                         std::shared_ptr<const platform::MemoryFolder> memory) {
  // The kit's defaults (detect, 44,100 Hz) with no host: it runs as No
  // Sound, so only the module itself decides.
  const auto kit = platform::MakeXmpSoundKit(
      {.current_directory = folder.string(), .memory_folder = std::move(memory)});
  int code = kit->SetDefaults();
  if (code == platform::kKitOk) code = kit->Init();
  if (code != platform::kKitOk) return code;
  platform::ModuleHandle handle = 0;
  code = kit->LoadModule(name.c_str(), &handle);
  kit->CloseWhateverIsOpen();
  return code;
}

std::string KitErrorText(int code) { return platform::KitErrorMessage(code); }

}  // namespace foliant::issue_tool
