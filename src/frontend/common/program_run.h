// One run of a program on the virtual PC, the same for every front end:
// the PC over the front end's host, the sound kit, the opening walk, the
// trace as it is recorded, the ladder of the program's ends and the line
// of advice after one. The front end brings its host and what only it has
// (a command line, signals, outputs, a web page) through RunSettings.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/pc_keys.h"
#include "platform/host.h"
#include "platform/virtual_pc.h"
#include "platform_interface/sound_kit.h"

namespace foliant::frontend {

// The program: runs until it throws platform::ProgramExit.
using Program = std::function<void(platform::VirtualPc& pc)>;
// Builds the sound kit on the PC's host and trace (none: no kit).
using KitMaker = std::function<std::unique_ptr<platform::SoundKit>(platform::Host& host,
                                                                   platform::VirtualPc& pc)>;

// How a run ended, for the program's advice.
struct RunEnd {
  int code = 0;                            // the exit code
  std::vector<std::string> console_lines;  // the program's last console lines, as written
};
// What to do after such an end. `text` is one line ("" for nothing to
// say): the run says it after the program's own lines, and a window
// started from the desktop shows it in its message box. That box may
// offer to mend the end: `question` asks, a button labelled `remedy`
// answers, and then `mend` runs (it starts the program again, or says on
// stderr why it could not); none when `remedy` is empty.
struct EndAdvice {
  std::string text = "";
  std::string question = "";
  std::string remedy = "";
  std::function<void()> mend = nullptr;
};
using Advice = std::function<EndAdvice(const RunEnd& end)>;

// What a front end gives a run besides its host; each may be left out.
struct RunSettings {
  // Keys fed to the program as a person would type them, one each time it
  // waits for input, before the host's own input.
  std::vector<const PcKey*> opening_keys;
  // Where the trace goes as it is recorded: JSON lines, each ended by
  // "\n", each time the program idles and once at its end. None: the PC
  // records no trace.
  std::function<void(std::string_view lines)> trace;
  // What to say after the end.
  Advice advice;
  // Where the run's own lines go ("foliant: ..."): the note of a host
  // without a sound device, an internal error, the advice. None: stderr.
  std::function<void(const std::string& line)> say;
  // The program starts on `pc`; it has ended, the PC still there (the
  // trace is out); the PC and its kit have gone, the advice is still to
  // come (the front end completes its outputs).
  std::function<void(platform::VirtualPc& pc)> started;
  std::function<void(platform::VirtualPc& pc)> ended;
  std::function<void()> closed;
};

struct RunResult {
  // The program's exit code (platform_interface/exit_codes.h): its own end (0 an
  // orderly one, 1 a refusal, 2 a kit error, 3 a DataFile error, 203 the
  // heap run out, 255 the break key), 0 when the host closed, 70 for an
  // internal error (the program returned, or threw something else).
  int code = 0;
  EndAdvice advice;  // what Advice said of the end
};

// Runs `program` on a PC of `config` over `host`, with the kit `make_kit`
// builds on the run's side of the host, to its end.
RunResult RunProgram(platform::Host& host, const platform::PcConfig& config, const Program& program,
                     const KitMaker& make_kit, const RunSettings& settings);

}  // namespace foliant::frontend
