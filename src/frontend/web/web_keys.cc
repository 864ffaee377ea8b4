/*
 * Finds the PC key for the name a browser gives a key in KeyboardEvent.code. PcKeyOfCode looks
 * through kMap for the irregular names first and builds the others from their pattern, and both
 * ways end in FindPcKey, which is asked by name. No state is kept between calls.
 */
#include "frontend/web/web_keys.h"

#include <cctype>
#include <string>

namespace foliant::frontend {
namespace {

// The code must match whole and in case. Two codes may give one name, as Backslash and
// IntlBackslash do.
struct Mapping {
  const char* code;
  const char* name;
};

// KeyboardEvent.code names the key's place on the keyboard, as a PC scan
// code does; letters, digits, F1 to F12 and the keypad's digits are
// matched by their pattern below.
constexpr Mapping kMap[] = {
    {"Escape", "esc"},
    {"Minus", "minus"},
    {"Equal", "equals"},
    {"Backspace", "backspace"},
    {"Tab", "tab"},
    {"BracketLeft", "lbracket"},
    {"BracketRight", "rbracket"},
    {"Enter", "enter"},
    {"ControlLeft", "lctrl"},
    {"Semicolon", "semicolon"},
    {"Quote", "quote"},
    {"Backquote", "backquote"},
    {"ShiftLeft", "lshift"},
    {"Backslash", "backslash"},
    {"IntlBackslash", "backslash"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"ShiftRight", "rshift"},
    {"NumpadMultiply", "kpmultiply"},
    {"AltLeft", "lalt"},
    {"Space", "space"},
    {"CapsLock", "capslock"},
    {"NumLock", "numlock"},
    {"ScrollLock", "scrolllock"},
    {"Home", "home"},
    {"ArrowUp", "up"},
    {"PageUp", "pgup"},
    {"NumpadSubtract", "kpminus"},
    {"ArrowLeft", "left"},
    {"ArrowRight", "right"},
    {"NumpadAdd", "kpplus"},
    {"End", "end"},
    {"ArrowDown", "down"},
    {"PageDown", "pgdn"},
    {"Insert", "insert"},
    {"Delete", "delete"},
    {"ControlRight", "rctrl"},
    {"AltRight", "ralt"},
    {"NumpadEnter", "kpenter"},
    {"NumpadDivide", "kpdivide"},
    {"NumpadDecimal", "kpperiod"},
};

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

const PcKey* PcKeyOfCode(std::string_view code) {
  for (const Mapping& m : kMap) {
    if (code == m.code) return FindPcKey(m.name);
  }
  std::string name;
  // The exact lengths keep out longer codes with the same start: KeyA becomes "a" and Digit7
  // becomes "7", while an unlisted NumpadEqual matches no branch and gives nullptr.
  if (StartsWith(code, "Key") && code.size() == 4 &&
      std::isupper(static_cast<unsigned char>(code[3]))) {
    name = static_cast<char>(std::tolower(static_cast<unsigned char>(code[3])));
  } else if (StartsWith(code, "Digit") && code.size() == 6 &&
             std::isdigit(static_cast<unsigned char>(code[5]))) {
    name = code.substr(5);
  } else if (StartsWith(code, "Numpad") && code.size() == 7 &&
             std::isdigit(static_cast<unsigned char>(code[6]))) {
    name = "kp" + std::string(code.substr(6));
  } else if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    // Fn is a code too, so what follows the F is checked for digits before std::stoi, which throws
    // when it finds none. F12 gives "f12"; F13 is refused by the range below.
    const std::string digits(code.substr(1));
    if (digits.find_first_not_of("0123456789") != std::string::npos) return nullptr;
    const int n = std::stoi(digits);
    if (n < 1 || n > 12) return nullptr;
    name = "f" + digits;
  } else {
    return nullptr;
  }
  return FindPcKey(name);
}

}  // namespace foliant::frontend
