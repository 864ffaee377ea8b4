// Runs a program on the virtual PC with one of the two front ends: the
// window (SDL2) or the headless script runner. Both the foliant command and
// the platform demo start here.
#pragma once
#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/common/pc_keys.h"
#include "frontend/common/shown_text_record.h"
#include "host_files/output_rule.h"
#include "platform/exit_codes.h"
#include "platform/sound_kit.h"
#include "platform/virtual_pc.h"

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

// How a run ended, for the program's advice.
struct RunEnd {
  int code = 0;                            // the exit code
  std::vector<std::string> console_lines;  // the program's console lines, as written
};
// What to do after such an end. `text` is one line ("" for nothing to
// say): the front end writes it to stderr after the program's own lines,
// and into the message box of a window started from the desktop. That box
// may offer to mend the end: `question` asks, a button labelled `remedy`
// answers, and then `mend` runs (it starts the program again, or says on
// stderr why it could not); none when `remedy` is empty.
struct EndAdvice {
  std::string text = "";
  std::string question = "";
  std::string remedy = "";
  std::function<void()> mend = nullptr;
};
using Advice = std::function<EndAdvice(const RunEnd& end)>;

// Adds --headless, --script, --shots, --audio-out, --trace, --no-mouse,
// --fullscreen, --scale, --renderer and --from-desktop.
void AddFrontendOptions(CLI::App& app, FrontendOptions* options);

// The program: runs until it throws platform::ProgramExit.
using Program = std::function<void(platform::VirtualPc& pc)>;
// Builds the sound kit on the PC's host and trace (none: no kit).
using KitMaker = std::function<std::unique_ptr<platform::SoundKit>(platform::Host& host,
                                                                   platform::VirtualPc& pc)>;

// The exit codes of the command line, for --help.
extern const char* const kExitCodesHelp;

// `shown`: the text the program shows (a reader tells it), which the host
// reads for the clipboard and speech; the caller keeps it.
// Returns the exit code (platform/exit_codes.h): the program's, or the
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
