// The keys of a PC keyboard: their names (as scripts write them), set-1
// make codes and the characters the BIOS puts beside the scan code.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace foliant::frontend {

struct PcKey {
  const char* name;
  uint8_t make;  // set-1 make code; the break code is make | 80h
  char normal;   // the BIOS character without Shift (0 for none)
  char shifted;  // with Shift
};

// Every key, each under its main name.
std::span<const PcKey> PcKeys();

// A key by name, case-insensitive; other common names are accepted too
// (escape, return, pageup, del, ...). nullptr when unknown.
const PcKey* FindPcKey(std::string_view name);

struct Modifiers {
  bool shift = false, ctrl = false, alt = false, caps_lock = false;
};

// The character of the BIOS keystroke for a press of `key` with these
// modifiers: Alt gives none, Ctrl the control characters, Shift (or Caps
// Lock, for letters) the shifted character.
uint8_t KeyAscii(const PcKey& key, const Modifiers& modifiers);

// Idles to wait for the program to read a key or the mouse before a step
// of input goes on regardless (a program that never reads them must not
// hang): a script's step, a key of the opening walk.
inline constexpr int kSeenPatience = 100;

}  // namespace foliant::frontend
