// Scripted input for reader runs: each step is applied when the program
// next waits for input, as the headless front end applies a script.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform_interface/mouse_driver.h"
#include "reader/issue_fixture.h"

namespace foliant::testing {

inline constexpr uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D, kEnter = 0x1C,
                         kEsc = 0x01;

class Script {
 public:
  explicit Script(ReaderRun& run) : run_(run) {}
  Script& Key(uint8_t make) {
    run_.host.Queue([make](platform::VirtualPc& pc) { pc.PressKey(make, 0); });
    run_.host.Queue([make](platform::VirtualPc& pc) { pc.ReleaseKey(make); });
    return *this;
  }
  Script& Move(int x, int y) {
    run_.host.Queue([x, y](platform::VirtualPc& pc) { pc.MovePointer(x, y); });
    return *this;
  }
  Script& Click(uint16_t button = platform::kMouseLeft) {
    run_.host.Queue([button](platform::VirtualPc& pc) { pc.SetButtons(button); });
    run_.host.Queue([](platform::VirtualPc& pc) { pc.SetButtons(0); });
    return *this;
  }
  Script& ClickAt(int x, int y, uint16_t button = platform::kMouseLeft) {
    return Move(x, y).Click(button);
  }
  // Runs `check` when the program next waits for input.
  Script& Then(std::function<void()> check) {
    run_.host.Queue([check](platform::VirtualPc&) { check(); });
    return *this;
  }

 private:
  ReaderRun& run_;
};

// Trace helpers.
std::vector<const platform::TraceEvent*> Events(const ReaderRun& run, const std::string& kind);
// Index of the first event of `kind` whose text starts with `text`, or -1.
int IndexOf(const ReaderRun& run, const std::string& kind, const std::string& text = "",
            int from = 0);
std::vector<std::string> KitCalls(const ReaderRun& run, int from = 0);

// The screen a person would expect: the title picture with text lines drawn
// on it by a plain model of the font, for pixel-exact comparisons.
class ScreenModel {
 public:
  ScreenModel();
  void Line(int x, int y, uint8_t colour, const std::vector<uint8_t>& text, int slant);
  // Compares the rectangle with the video memory; returns mismatches.
  int Mismatches(const ReaderRun& run, int x1, int y1, int x2, int y2) const;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> font;
};

std::vector<uint8_t> Bytes(const std::string& text);

}  // namespace foliant::testing
