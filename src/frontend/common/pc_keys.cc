/*
 * Finds keys by name in a fixed table and works out the character a press gives. FindPcKey
 * resolves an alias to its main name and then searches the table, with SameName doing both
 * comparisons; KeyAscii takes a table entry and applies the modifiers. The tables are constant, so
 * the pointers and the span handed out stay valid for the whole run.
 */
#include "frontend/common/pc_keys.h"

#include <array>
#include <cctype>

namespace foliant::frontend {
namespace {

// Names are in lower case, as SameName lowers only the other side. Make codes repeat, so one alone
// does not identify an entry: enter and kpenter are both 0x1C. Keypad digits have a character only
// in the shifted column, so kp7 gives 0 alone and '7' with Shift.
constexpr PcKey kKeys[] = {
    {"esc", 0x01, 0x1B, 0x1B},
    {"1", 0x02, '1', '!'},
    {"2", 0x03, '2', '@'},
    {"3", 0x04, '3', '#'},
    {"4", 0x05, '4', '$'},
    {"5", 0x06, '5', '%'},
    {"6", 0x07, '6', '^'},
    {"7", 0x08, '7', '&'},
    {"8", 0x09, '8', '*'},
    {"9", 0x0A, '9', '('},
    {"0", 0x0B, '0', ')'},
    {"minus", 0x0C, '-', '_'},
    {"equals", 0x0D, '=', '+'},
    {"backspace", 0x0E, 0x08, 0x08},
    {"tab", 0x0F, 0x09, 0},
    {"q", 0x10, 'q', 'Q'},
    {"w", 0x11, 'w', 'W'},
    {"e", 0x12, 'e', 'E'},
    {"r", 0x13, 'r', 'R'},
    {"t", 0x14, 't', 'T'},
    {"y", 0x15, 'y', 'Y'},
    {"u", 0x16, 'u', 'U'},
    {"i", 0x17, 'i', 'I'},
    {"o", 0x18, 'o', 'O'},
    {"p", 0x19, 'p', 'P'},
    {"lbracket", 0x1A, '[', '{'},
    {"rbracket", 0x1B, ']', '}'},
    {"enter", 0x1C, 0x0D, 0x0D},
    {"lctrl", 0x1D, 0, 0},
    {"a", 0x1E, 'a', 'A'},
    {"s", 0x1F, 's', 'S'},
    {"d", 0x20, 'd', 'D'},
    {"f", 0x21, 'f', 'F'},
    {"g", 0x22, 'g', 'G'},
    {"h", 0x23, 'h', 'H'},
    {"j", 0x24, 'j', 'J'},
    {"k", 0x25, 'k', 'K'},
    {"l", 0x26, 'l', 'L'},
    {"semicolon", 0x27, ';', ':'},
    {"quote", 0x28, '\'', '"'},
    {"backquote", 0x29, '`', '~'},
    {"lshift", 0x2A, 0, 0},
    {"backslash", 0x2B, '\\', '|'},
    {"z", 0x2C, 'z', 'Z'},
    {"x", 0x2D, 'x', 'X'},
    {"c", 0x2E, 'c', 'C'},
    {"v", 0x2F, 'v', 'V'},
    {"b", 0x30, 'b', 'B'},
    {"n", 0x31, 'n', 'N'},
    {"m", 0x32, 'm', 'M'},
    {"comma", 0x33, ',', '<'},
    {"period", 0x34, '.', '>'},
    {"slash", 0x35, '/', '?'},
    {"rshift", 0x36, 0, 0},
    {"kpmultiply", 0x37, '*', '*'},
    {"lalt", 0x38, 0, 0},
    {"space", 0x39, ' ', ' '},
    {"capslock", 0x3A, 0, 0},
    {"f1", 0x3B, 0, 0},
    {"f2", 0x3C, 0, 0},
    {"f3", 0x3D, 0, 0},
    {"f4", 0x3E, 0, 0},
    {"f5", 0x3F, 0, 0},
    {"f6", 0x40, 0, 0},
    {"f7", 0x41, 0, 0},
    {"f8", 0x42, 0, 0},
    {"f9", 0x43, 0, 0},
    {"f10", 0x44, 0, 0},
    {"numlock", 0x45, 0, 0},
    {"scrolllock", 0x46, 0, 0},
    // The grey cursor keys give the same make codes as the keypad's (the
    // keyboard sends an E0h prefix before them, which port 60h readers
    // such as this program pass over) and no character.
    {"home", 0x47, 0, 0},
    {"up", 0x48, 0, 0},
    {"pgup", 0x49, 0, 0},
    {"kpminus", 0x4A, '-', '-'},
    {"left", 0x4B, 0, 0},
    {"kp5", 0x4C, 0, '5'},
    {"right", 0x4D, 0, 0},
    {"kpplus", 0x4E, '+', '+'},
    {"end", 0x4F, 0, 0},
    {"down", 0x50, 0, 0},
    {"pgdn", 0x51, 0, 0},
    {"insert", 0x52, 0, 0},
    {"delete", 0x53, 0, 0},
    {"f11", 0x57, 0, 0},
    {"f12", 0x58, 0, 0},
    {"rctrl", 0x1D, 0, 0},
    {"ralt", 0x38, 0, 0},
    {"kpenter", 0x1C, 0x0D, 0x0D},
    {"kpdivide", 0x35, '/', '/'},
    {"kp0", 0x52, 0, '0'},
    {"kp1", 0x4F, 0, '1'},
    {"kp2", 0x50, 0, '2'},
    {"kp3", 0x51, 0, '3'},
    {"kp4", 0x4B, 0, '4'},
    {"kp6", 0x4D, 0, '6'},
    {"kp7", 0x47, 0, '7'},
    {"kp8", 0x48, 0, '8'},
    {"kp9", 0x49, 0, '9'},
    {"kpperiod", 0x53, 0, '.'},
};

struct Alias {
  const char* alias;
  const char* name;
};

// A name on the right must be a main name in kKeys, since an alias that named itself would make
// FindPcKey recurse without end.
constexpr Alias kAliases[] = {
    {"escape", "esc"},     {"return", "enter"},     {"pageup", "pgup"},     {"pagedown", "pgdn"},
    {"ins", "insert"},     {"del", "delete"},       {"shift", "lshift"},    {"ctrl", "lctrl"},
    {"alt", "lalt"},       {"apostrophe", "quote"}, {"grave", "backquote"}, {"dot", "period"},
    {"bksp", "backspace"}, {"caps", "capslock"},
};

bool SameName(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  // Both must end together, so neither es nor escx matches esc.
  return i == a.size() && b[i] == 0;
}

}  // namespace

std::span<const PcKey> PcKeys() { return kKeys; }

const PcKey* FindPcKey(std::string_view name) {
  for (const Alias& a : kAliases) {
    // This goes one level deep, as no target in kAliases is itself an alias; Return is looked up
    // again as enter.
    if (SameName(name, a.alias)) return FindPcKey(a.name);
  }
  for (const PcKey& key : kKeys) {
    if (SameName(name, key.name)) return &key;
  }
  return nullptr;
}

uint8_t KeyAscii(const PcKey& key, const Modifiers& m) {
  // Alt is tested first, so Ctrl+Alt gives no character either.
  if (m.alt) return 0;
  const bool letter = key.normal >= 'a' && key.normal <= 'z';
  if (m.ctrl) {
    // Shift and Caps Lock play no part with Ctrl: the C key gives 3 with or without them.
    if (letter) return static_cast<uint8_t>(key.normal - 'a' + 1);
    switch (key.normal) {
      case '[':
        return 0x1B;
      case '\\':
        return 0x1C;
      case ']':
        return 0x1D;
      case '-':
        return 0x1F;
      case 0x0D:
        return 0x0A;
      case 0x08:
        return 0x7F;
      case 0x1B:
      case ' ':
        return static_cast<uint8_t>(key.normal);
      default:
        // The 6 of the main row is told by its make code; the other digits, and Tab, end here with
        // 0.
        return key.make == 0x07 ? 0x1E : 0;  // Ctrl+6 gives RS
    }
  }
  // For a letter Shift and Caps Lock cancel out, so both together give 'a'; Caps Lock alone leaves
  // '1' as it is.
  const bool shifted = letter ? (m.shift != m.caps_lock) : m.shift;
  return static_cast<uint8_t>(shifted ? key.shifted : key.normal);
}

}  // namespace foliant::frontend
