// Runs a program on the virtual PC with one of the two native front ends:
// the window (SDL2) or the headless script runner. Around the run that
// every front end shares (frontend/common/program_run.h) it adds the
// command line's options, the outputs they name and the terminal's
// signals. Both the foliant command and the platform demo start here.
#pragma once
#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/common/pc_keys.h"
#include "frontend/common/program_run.h"
#include "frontend/common/shown_text_record.h"
#include "host_files/output_rule.h"
#include "platform/virtual_pc.h"
#include "platform_interface/exit_codes.h"
#include "platform_interface/sound_kit.h"

namespace foliant::frontend {

// The rule of what an output may replace, shared with the tools.
using host_files::OutputKind;
using host_files::RefuseOutput;
using host_files::RunInput;

struct FrontendOptions {
  bool headless = false;
  std::string script;        // headless: the steps
  std::string shots_dir;     // headless: where `shot` writes (default: the current folder)
  std::string audio_out;     // headless: the audio device's output as a WAV
  std::string trace;         // the trace as JSON lines
  bool no_mouse = false;     // no mouse driver
  bool fullscreen = false;   // window
  int scale = 0;             // window: pixels per screen pixel (0: 2 where it fits)
  std::string renderer;      // window: "software" or "gl" (empty: $FOLIANT_RENDERER, else software)
  bool echo_console = true;  // console lines to stdout
  // window: started from the desktop (its menu entry, a file manager), where
  // no terminal shows the last words: they go into a message box too.
  bool from_desktop = false;
  // Keys fed to the program as a person would type them, one each time it
  // waits for input, before anything else (the script's steps, the
  // window's events).
  std::vector<const PcKey*> opening_keys;
};

// Adds --headless, --script, --shots, --audio-out, --trace, --no-mouse,
// --fullscreen, --scale, --renderer and --from-desktop.
void AddFrontendOptions(CLI::App& app, FrontendOptions* options);

// The exit codes of the command line, for --help.
extern const char* const kExitCodesHelp;

// `shown`: the text the program shows (a reader tells it), which the host
// reads for the clipboard and speech; the caller keeps it.
// Returns the exit code (platform_interface/exit_codes.h): the program's, or the
// front end's when the run could not start (a script that cannot be read,
// 66, or is malformed, 65; an output that would replace a file it must
// not, 73; no display, 69) or an output could not be written (73).
// `inputs` are the files the run reads besides the script (the issue, its
// tunes and sound setup): no output replaces them.
int RunFrontend(const FrontendOptions& options, platform::PcConfig config, const Program& program,
                const ShownTextRecord& shown, const KitMaker& make_kit, const std::string& title,
                const std::vector<RunInput>& inputs = {}, const Advice& advice = {});

// Why `path`, given as the issue, cannot be read as one ("" when it can):
// missing, a dangling link, a folder, a FIFO, a device or unreadable.
std::string CheckIssueFile(const std::string& path);

}  // namespace foliant::frontend
