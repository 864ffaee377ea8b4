// foliant: the reader of one issue of the disk magazine, in a window or
// headless. `foliant [OPTIONS] [DATAFILE]`; without a DATAFILE it reads the
// bundled sample issue.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "frontend/app/run.h"
#include "platform/sound_kit_xmp.h"
#include "reader.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  CLI::App app{
      "Foliant reads an issue of the disk magazine: the issue file (DATAFILE), with its\n"
      "tunes m1.dat to m3.dat and the sound setup MIDAS.CFG in the current folder.\n"
      "Without a DATAFILE it reads the bundled sample issue."};
  app.set_version_flag("--version", std::string("foliant ") + FOLIANT_VERSION);
  foliant::frontend::FrontendOptions options;
  std::string datafile;
  app.add_option("DATAFILE", datafile, "the issue file (an issue can also be run as a program)");
  foliant::frontend::AddFrontendOptions(app, &options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : foliant::frontend::kExitUsage;
  }

  foliant::platform::PcConfig config;
  std::error_code ec;
  if (datafile.empty()) {
    // The sample: where FOLIANT_SAMPLE_DIR says, else installed beside the
    // program (PREFIX/share/foliant/sample-issue), else in the build tree.
    const char* env = std::getenv("FOLIANT_SAMPLE_DIR");
    fs::path dir = env && *env ? fs::path(env) : fs::path(FOLIANT_SAMPLE_DIR);
    if (!(env && *env)) {
      const fs::path installed =
          fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "share" / "foliant" /
          "sample-issue";
      if (!ec && fs::is_regular_file(installed / "sample.issue", ec)) dir = installed;
    }
    const fs::path issue = dir / "sample.issue";
    if (!fs::is_regular_file(issue, ec)) {
      std::fprintf(stderr,
                   "foliant: the sample issue %s is not there (build the project, or set "
                   "FOLIANT_SAMPLE_DIR); or name an issue file\n",
                   issue.string().c_str());
      return foliant::frontend::kExitFailure;
    }
    config.program_path = fs::absolute(issue, ec).lexically_normal().string();
    config.current_directory = fs::absolute(dir, ec).lexically_normal().string();
  } else {
    if (!fs::is_regular_file(datafile, ec)) {
      std::fprintf(stderr, "foliant: %s: no such issue file\n", datafile.c_str());
      return foliant::frontend::kExitFailure;
    }
    config.program_path = fs::absolute(datafile, ec).lexically_normal().string();
    config.current_directory = fs::current_path(ec).string();
  }

  const std::string current_directory = config.current_directory;
  const auto make_kit = [&](foliant::platform::Host& host, foliant::platform::VirtualPc& pc) {
    return foliant::platform::MakeXmpSoundKit({&host, &pc.trace(), current_directory});
  };
  const auto program = [](foliant::platform::VirtualPc& pc) {
    foliant::platform::Platform platform = pc.platform();
    foliant::Reader reader(platform);
    reader.Run();
  };
  const std::string title = "Foliant - " + fs::path(config.program_path).filename().string();
  return foliant::frontend::RunFrontend(options, config, program, make_kit, title);
}
