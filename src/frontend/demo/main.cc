// foliant_demo: the platform demo in a window or headless, with the same
// front-end options as foliant.
#include <CLI/CLI.hpp>
#include <filesystem>

#include "frontend/app/run.h"
#include "frontend/demo/demo_program.h"

int main(int argc, char** argv) {
  CLI::App app{
      "The Foliant platform demo: the virtual PC's screen, keys, mouse and audio\n"
      "through the window or the headless front end."};
  app.set_version_flag("--version", std::string("foliant_demo ") + FOLIANT_VERSION);
  foliant::frontend::FrontendOptions options;
  foliant::frontend::AddFrontendOptions(app, &options);
  app.footer(foliant::frontend::kExitCodesHelp);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? foliant::exit_code::kOk : foliant::exit_code::kUsage;
  }
  foliant::platform::PcConfig config;
  std::error_code ec;
  config.current_directory = std::filesystem::current_path(ec).string();
  config.program_path = (std::filesystem::path(config.current_directory) / "DEMO.EXE").string();
  // The demo shows no text of a reader's: its record stays empty.
  return foliant::frontend::RunFrontend(options, config, foliant::frontend::RunDemo,
                                        foliant::frontend::ShownTextRecord{}, nullptr,
                                        "Foliant platform demo");
}
