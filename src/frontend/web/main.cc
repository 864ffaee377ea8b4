// The reader on a web page: `main ISSUE` reads the issue file ISSUE of the
// page's in-memory file system, with its tunes and MIDAS.CFG beside it
// (the page writes a default MIDAS.CFG when none came with the issue).
// The page calls main after its start gesture and hears of the end
// through Module.foliant.ended(code).
#include <emscripten.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "frontend/web/web_host.h"
#include "platform/exit_codes.h"
#include "platform/midas_cfg.h"
#include "platform/sound_kit_xmp.h"
#include "platform/virtual_pc.h"
#include "reader.h"

EM_JS(void, foliant_ended, (int code), { Module.foliant.ended(code); });

namespace fs = std::filesystem;
namespace platform = foliant::platform;

namespace {

// What a browser's audio output takes everywhere: 44,100 Hz, stereo,
// 16-bit, through the Sound Blaster driver.
void WriteDefaultMidasCfg(const fs::path& path) {
  platform::KitConfig config;
  config.device = platform::kDeviceSb;
  config.mixing_rate = 44100;
  config.output_mode = platform::kModeStereo | platform::kMode16Bit;
  const auto bytes = platform::EncodeMidasCfg(config);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

int Run(const fs::path& issue) {
  std::error_code ec;
  if (!fs::is_regular_file(issue, ec)) {
    std::fprintf(stderr, "foliant: %s: no such issue file\n", issue.string().c_str());
    return foliant::exit_code::kNoInput;
  }
  const fs::path dir = issue.parent_path();
  if (!fs::exists(dir / platform::kMidasCfgName, ec))
    WriteDefaultMidasCfg(dir / platform::kMidasCfgName);

  platform::PcConfig config;
  config.program_path = issue.string();
  config.current_directory = dir.string();
  foliant::frontend::WebHost host;
  int code = 0;
  {
    platform::VirtualPc pc(host, config);
    pc.set_sound_kit(platform::MakeXmpSoundKit({&host, &pc.trace(), config.current_directory}));
    try {
      platform::Platform p = pc.platform();
      foliant::Reader reader(p);
      reader.Run();
      std::fprintf(stderr, "foliant: the program returned without an exit code\n");
      code = foliant::exit_code::kSoftware;
    } catch (const platform::ProgramExit& e) {
      code = e.code;
    } catch (const platform::HostClosed&) {
      code = 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "foliant: internal error: %s\n", e.what());
      code = foliant::exit_code::kSoftware;
    }
    host.PresentLast(pc);
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: foliant ISSUE\n");
    foliant_ended(foliant::exit_code::kUsage);
    return foliant::exit_code::kUsage;
  }
  const int code = Run(fs::path(argv[1]));
  foliant_ended(code);
  return code;
}
