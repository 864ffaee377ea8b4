// The headless front end's script: one step a line, '#' starts a comment.
//   key NAME | press NAME | release NAME | ctrl-break
//   mouse X Y | click left|right|middle [X Y] | down BUTTON | up BUTTON
//   wait MS | shot NAME | close
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_quote.h"
#include "frontend/common/pc_keys.h"

namespace foliant::frontend {

enum class StepKind {
  kKey,    // press, let the program see it, release
  kPress,  // press and hold (typematic repeats during waits)
  kRelease,
  kCtrlBreak,
  kMouse,  // move the pointer
  kClick,  // optional move, button down, up once the program saw it
  kDown,
  kUp,
  kWait,
  kShot,
  kClose,
};

struct Step {
  StepKind kind = StepKind::kClose;
  int line = 0;                // line number in the script, from 1
  const PcKey* key = nullptr;  // key, press, release
  uint16_t button = 0;         // click, down, up: the mouse driver's bit
  bool has_position = false;   // mouse; click with X Y
  int x = 0, y = 0;
  uint64_t ms = 0;   // wait
  std::string name;  // shot
};

struct ScriptError {
  int line = 0;
  std::string message;  // "line 3: unknown key 'foo'"
  // The file is missing, unreadable or not a regular file (the script is
  // not malformed: there is none).
  bool unreadable = false;
};

// The largest script read, in bytes.
inline constexpr size_t kMaxScriptBytes = 32u << 20;
// A piece of a script line for a message: control characters and bytes
// outside ASCII escaped as \xNN, cut after kMaxQuotedChars with "...".
using common::kMaxQuotedChars;
using common::QuoteForMessage;

// Parses a whole script; every line is checked before anything runs.
std::optional<ScriptError> ParseScript(std::string_view text, std::vector<Step>* steps);
// Reads and parses a file: a regular file of at most kMaxScriptBytes (line
// 0 in the error when it cannot be read as one).
std::optional<ScriptError> LoadScript(const std::string& path, std::vector<Step>* steps);

}  // namespace foliant::frontend
