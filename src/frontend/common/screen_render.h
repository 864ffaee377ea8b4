// The screen as a person sees it, as 640 x 480 RGB pixels: in mode 101h
// the video memory through the DAC; in text mode the 80 x 25 text screen
// drawn as a VGA shows it (9 x 16 cells, 720 x 400, on a 4:3 monitor) with
// the maximum scan line register applied. Both front ends show exactly
// these pixels: the window scales them, the headless shot writes them.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace foliant::platform {
class VirtualPc;
}

namespace foliant::frontend {

inline constexpr int kFrameWidth = 640, kFrameHeight = 480;
inline constexpr int kFrameBytes = kFrameWidth * kFrameHeight * 3;
inline constexpr int kTextCellWidth = 9, kTextCellHeight = 16;
inline constexpr int kTextPixelsWide = 720, kTextPixelsHigh = 400;

// A 6-bit DAC component as the 8-bit value the monitor shows: the top bits
// repeat in the low ones, so 0 stays black and 63 becomes full white.
constexpr uint8_t Dac6To8(uint8_t v) {
  v &= 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// What the renderer reads; ScreenOf(pc) points it at a virtual PC.
struct ScreenState {
  bool graphics = false;
  const uint8_t* video = nullptr;  // 307,200 palette indexes, row by row
  const uint8_t* dac = nullptr;    // 256 x 3 six-bit components
  const uint16_t* text = nullptr;  // 80 x 25 cells: character, attribute << 8
  uint8_t max_scan_line = 0x4F;    // CRT register 9
};

ScreenState ScreenOf(const platform::VirtualPc& pc);

// Writes kFrameBytes of RGB into `rgb`.
void RenderScreen(const ScreenState& screen, uint8_t* rgb);
std::vector<uint8_t> RenderScreen(const ScreenState& screen);

// The same pixels as 32-bit XRGB8888 (0x00RRGGBB), the window's own
// format: rows are `pitch` pixels apart.
void RenderScreenXrgb(const ScreenState& screen, uint32_t* xrgb, int pitch);
// Graphics rows [first, end) only, into the rows of `xrgb` that start at
// row `first`.
void RenderGraphicsRowsXrgb(const ScreenState& screen, int first, int end, uint32_t* xrgb,
                            int pitch);

// The text screen at the VGA's own 720 x 400 pixels (RGB). Each character
// row is (register 9 & 1Fh) + 1 scan lines tall and shows glyph rows 0 up
// to that value; rows are stacked from the top and what lies below the
// last one that fits is black.
void RenderTextScreen(const uint16_t* text, uint8_t max_scan_line, uint8_t* rgb720x400);

// The 16 colours of the text attributes, as 6-bit DAC values.
extern const std::array<std::array<uint8_t, 3>, 16> kTextColours;

// What was shown last, to tell whether the screen changed: the mode, the
// DAC and the text screen as they were, and of video memory a 64-bit hash
// of each row (4 KB, not a 300 KB copy). A change within one 8-byte word
// of a row always changes the row's hash; any other change escapes it with
// a chance of about 2^-64.
class ScreenSnapshot {
 public:
  // True when `pc` shows something other than the last Take (or nothing
  // was taken yet).
  bool Differs(const platform::VirtualPc& pc) const;
  void Take(const platform::VirtualPc& pc);
  // For a graphics screen whose mode and DAC are as last taken: the rows
  // [*first, *end) that differ (empty when none). False when the whole
  // screen has to be converted again.
  bool ChangedRows(const platform::VirtualPc& pc, int* first, int* end) const;

 private:
  bool valid_ = false;
  bool graphics_ = false;
  uint8_t max_scan_line_ = 0;
  std::array<uint64_t, kFrameHeight> rows_{};  // RowHash of each row
  std::array<uint8_t, 768> dac_{};
  std::array<uint16_t, 80 * 25> text_{};
};

}  // namespace foliant::frontend
