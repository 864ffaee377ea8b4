// foliant: the reader of one issue of the disk magazine, in a window or
// headless. `foliant [OPTIONS] [DATAFILE]`; without a DATAFILE it reads the
// bundled sample issue.
#include <strings.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "frontend/app/run.h"
#include "platform/sound_kit_xmp.h"
#include "shell/reader.h"

namespace fs = std::filesystem;
namespace exit_code = foliant::exit_code;

namespace {

// The files of the run's folder that the reader and its sound kit read
// (their names in any case): no output replaces them.
std::vector<foliant::frontend::RunInput> RunFolderInputs(const fs::path& dir) {
  std::vector<foliant::frontend::RunInput> inputs;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (strcasecmp(name.c_str(), "MIDAS.CFG") == 0) {
      inputs.push_back({it->path().string(), "the sound setup"});
    } else {
      for (const char* tune : {"m1.dat", "m2.dat", "m3.dat"}) {
        if (strcasecmp(name.c_str(), tune) == 0) inputs.push_back({it->path().string(), "a tune"});
      }
    }
  }
  return inputs;
}

// This program links no window libraries, so that a headless run does not
// load SDL and all that SDL pulls in: a window run is handed to
// foliant-window beside it, the same reader with the window (the process
// stays the same, its arguments too). --help and --version stay here.
void HandWindowRunOver(char** argv) {
#if !FOLIANT_WINDOW
  for (char** arg = argv + 1; *arg && std::string_view(*arg) != "--"; ++arg) {
    const std::string_view a = *arg;
    if (a == "--headless" || a == "--help" || a == "-h" || a == "--version") return;
  }
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  const fs::path program = self.parent_path() / "foliant-window";
  if (access(program.c_str(), X_OK) == 0) execv(program.c_str(), argv);
#else
  (void)argv;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  HandWindowRunOver(argv);
  CLI::App app{
      "Foliant reads an issue of the disk magazine: the issue file (DATAFILE), with its\n"
      "tunes m1.dat to m3.dat and the sound setup MIDAS.CFG in the current folder.\n"
      "Without a DATAFILE it reads the bundled sample issue."};
  app.set_version_flag("--version", std::string("foliant ") + FOLIANT_VERSION);
  foliant::frontend::FrontendOptions options;
  std::string datafile;
  app.add_option("DATAFILE", datafile,
                 "the issue file (after --, a name that starts with '-'); an issue can also be "
                 "run as a program");
  foliant::frontend::AddFrontendOptions(app, &options);
  app.footer(foliant::frontend::kExitCodesHelp);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? exit_code::kOk : exit_code::kUsage;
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
      return exit_code::kNoInput;
    }
    config.program_path = fs::absolute(issue, ec).lexically_normal().string();
    config.current_directory = fs::absolute(dir, ec).lexically_normal().string();
  } else {
    if (const std::string why = foliant::frontend::CheckIssueFile(datafile); !why.empty()) {
      std::fprintf(stderr, "foliant: %s\n", why.c_str());
      return exit_code::kNoInput;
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
  std::vector<foliant::frontend::RunInput> inputs = RunFolderInputs(current_directory);
  inputs.push_back({config.program_path, "the issue"});
  try {
    return foliant::frontend::RunFrontend(options, config, program, make_kit, title, inputs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "foliant: internal error: %s\n", e.what());
    return exit_code::kSoftware;
  }
}
