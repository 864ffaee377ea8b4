#include "frontend/web/web_keys.h"

#include <gtest/gtest.h>

#include <utility>

namespace foliant::frontend {
namespace {

// The page's key codes give the PC keys the window gives for the same
// places on the keyboard; codes without a PC key give none.
TEST(WebKeysTest, CodesGiveThePcKeysOfTheirPlaces) {
  const std::pair<const char*, const char*> cases[] = {
      {"KeyA", "a"},
      {"KeyZ", "z"},
      {"Digit0", "0"},
      {"Digit9", "9"},
      {"F1", "f1"},
      {"F12", "f12"},
      {"Numpad0", "kp0"},
      {"Numpad9", "kp9"},
      {"NumpadEnter", "kpenter"},
      {"NumpadDecimal", "kpperiod"},
      {"ArrowUp", "up"},
      {"ArrowDown", "down"},
      {"ArrowLeft", "left"},
      {"ArrowRight", "right"},
      {"Enter", "enter"},
      {"Escape", "esc"},
      {"Space", "space"},
      {"ShiftRight", "rshift"},
      {"ControlRight", "rctrl"},
      {"AltRight", "ralt"},
      {"IntlBackslash", "backslash"},
      {"Backquote", "backquote"},
  };
  for (const auto& [code, name] : cases) {
    const PcKey* key = PcKeyOfCode(code);
    ASSERT_NE(key, nullptr) << code;
    EXPECT_EQ(key, FindPcKey(name)) << code;
  }
  for (const char* code : {"", "Key", "KeyAB", "Keya", "Digit", "Digit10", "F0", "F13", "F1x",
                           "Numpad", "NumpadX", "MetaLeft", "ContextMenu", "Pause"}) {
    EXPECT_EQ(PcKeyOfCode(code), nullptr) << code;
  }
}

}  // namespace
}  // namespace foliant::frontend
