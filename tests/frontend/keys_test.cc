/*
 * Checks the two ways a key reaches the virtual PC: by name, as scripts give it, and by SDL
 * scancode, as a window gives it. Both lead to a PcKey entry with a make code, and KeyAscii then
 * combines such an entry with the modifiers to get a character, or 0 where there is none.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frontend/common/pc_keys.h"
#include "frontend/sdl/sdl_keys.h"

namespace foliant::frontend {
namespace {

// Names match in either case and some keys have a second name, such as "del" for "delete". The
// keypad's Enter and the right Ctrl share the make code of their main keys. The whole name must
// match: "enterx" finds nothing.
TEST(PcKeysTest, NamesGiveSetOneMakeCodes) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"esc", 0x01},      {"1", 0x02},         {"0", 0x0B},       {"minus", 0x0C},
      {"equals", 0x0D},   {"backspace", 0x0E}, {"tab", 0x0F},     {"q", 0x10},
      {"p", 0x19},        {"enter", 0x1C},     {"lctrl", 0x1D},   {"a", 0x1E},
      {"l", 0x26},        {"lshift", 0x2A},    {"z", 0x2C},       {"m", 0x32},
      {"rshift", 0x36},   {"lalt", 0x38},      {"space", 0x39},   {"capslock", 0x3A},
      {"f1", 0x3B},       {"f10", 0x44},       {"home", 0x47},    {"up", 0x48},
      {"pgup", 0x49},     {"left", 0x4B},      {"right", 0x4D},   {"end", 0x4F},
      {"down", 0x50},     {"pgdn", 0x51},      {"insert", 0x52},  {"delete", 0x53},
      {"f11", 0x57},      {"f12", 0x58},       {"ESCAPE", 0x01},  {"Return", 0x1C},
      {"pagedown", 0x51}, {"del", 0x53},       {"kpenter", 0x1C}, {"rctrl", 0x1D},
  };
  for (const auto& [name, make] : cases) {
    const PcKey* key = FindPcKey(name);
    ASSERT_NE(key, nullptr) << name;
    EXPECT_EQ(key->make, make) << name;
  }
  EXPECT_EQ(FindPcKey("f13"), nullptr);
  EXPECT_EQ(FindPcKey(""), nullptr);
  EXPECT_EQ(FindPcKey("enterx"), nullptr);
}

TEST(PcKeysTest, EveryNameIsUniqueAndFoundAgain) {
  std::set<std::string> names;
  for (const PcKey& key : PcKeys()) {
    EXPECT_TRUE(names.insert(key.name).second) << key.name;
    // Compares addresses, so the lookup must return the table's own entry; the loop variable has
    // to stay a reference for this to hold.
    EXPECT_EQ(FindPcKey(key.name), &key);
    // The top bit is kept free because it marks a release: 0x1E is "a" going down, 0x9E coming up.
    EXPECT_LT(key.make, 0x80) << key.name;
  }
}

// Shift and Caps Lock cancel out for letters, Ctrl turns 'a' into 1, the letter's place in the
// alphabet, and Alt leaves no character.
TEST(PcKeysTest, CharactersFollowShiftCapsLockAndCtrl) {
  const PcKey& a = *FindPcKey("a");
  const PcKey& two = *FindPcKey("2");
  const PcKey& enter = *FindPcKey("enter");
  EXPECT_EQ(KeyAscii(a, {}), 'a');
  EXPECT_EQ(KeyAscii(a, {.shift = true}), 'A');
  EXPECT_EQ(KeyAscii(a, {.caps_lock = true}), 'A');
  EXPECT_EQ(KeyAscii(a, {.shift = true, .caps_lock = true}), 'a');
  EXPECT_EQ(KeyAscii(a, {.ctrl = true}), 1);
  EXPECT_EQ(KeyAscii(a, {.alt = true}), 0);
  EXPECT_EQ(KeyAscii(two, {.shift = true}), '@');
  EXPECT_EQ(KeyAscii(two, {.caps_lock = true}), '2');  // Caps Lock is for letters
  EXPECT_EQ(KeyAscii(enter, {}), 0x0D);
  EXPECT_EQ(KeyAscii(enter, {.ctrl = true}), 0x0A);
  EXPECT_EQ(KeyAscii(*FindPcKey("esc"), {}), 0x1B);
  EXPECT_EQ(KeyAscii(*FindPcKey("up"), {}), 0);
  EXPECT_EQ(KeyAscii(*FindPcKey("f1"), {.shift = true}), 0);
}

// SDL scancodes name positions, not the characters of the user's layout. Keypad 8 gives the make
// code of Up, and the right Alt that of the left one.
TEST(SdlKeysTest, HostKeysMapToThePcKeysAtTheSamePlace) {
  const std::pair<SDL_Scancode, uint8_t> cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x1C},
      {SDL_SCANCODE_UP, 0x48},     {SDL_SCANCODE_DOWN, 0x50},   {SDL_SCANCODE_LEFT, 0x4B},
      {SDL_SCANCODE_RIGHT, 0x4D},  {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_RALT, 0x38},   {SDL_SCANCODE_KP_8, 0x48},   {SDL_SCANCODE_GRAVE, 0x29},
  };
  for (const auto& [scancode, make] : cases) {
    const PcKey* key = PcKeyOfScancode(scancode);
    ASSERT_NE(key, nullptr) << SDL_GetScancodeName(scancode);
    EXPECT_EQ(key->make, make) << SDL_GetScancodeName(scancode);
  }
  EXPECT_EQ(PcKeyOfScancode(SDL_SCANCODE_APPLICATION), nullptr);
  EXPECT_EQ(PcKeyOfScancode(SDL_SCANCODE_PAUSE), nullptr);  // the break key, handled apart
  // One flag from either side is enough: right Shift and left Ctrl set the same fields as their
  // twins would.
  const Modifiers m = ModifiersOf(KMOD_RSHIFT | KMOD_LCTRL | KMOD_CAPS);
  EXPECT_TRUE(m.shift);
  EXPECT_TRUE(m.ctrl);
  EXPECT_FALSE(m.alt);
  EXPECT_TRUE(m.caps_lock);
}

}  // namespace
}  // namespace foliant::frontend
