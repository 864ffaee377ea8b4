#include "frontend/common/screen_render.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "frontend/common/text_font.h"
#include "platform/virtual_pc.h"

namespace foliant::frontend {

const std::array<std::array<uint8_t, 3>, 16> kTextColours = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},  // black, blue, green, cyan
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},  // red, magenta, brown, grey
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},  // and their bright forms
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

ScreenState ScreenOf(const platform::VirtualPc& pc) {
  ScreenState s;
  s.graphics = pc.graphics_mode();
  s.video = pc.video_memory();
  s.dac = pc.dac();
  s.text = pc.text_screen();
  s.max_scan_line = pc.max_scan_line();
  return s;
}

namespace {

void RenderGraphics(const ScreenState& screen, uint8_t* rgb) {
  std::array<uint8_t, 768> colours;
  for (int i = 0; i < 768; ++i) colours[i] = Dac6To8(screen.dac[i]);
  for (int i = 0; i < kFrameWidth * kFrameHeight; ++i) {
    const uint8_t* c = &colours[3 * screen.video[i]];
    rgb[3 * i] = c[0];
    rgb[3 * i + 1] = c[1];
    rgb[3 * i + 2] = c[2];
  }
}

// One output pixel of a box filter: the source pixels it covers and their
// weights (in units that add up to kWeightSum along the axis).
struct Tap {
  int first;  // first source pixel
  int weight[3];
};

// Output pixel i of `out` pixels covers source [i * in / out, (i + 1) * in
// / out); with units of 1/out source pixel that is [i * in, i * in + in).
template <int kIn, int kOut>
std::array<Tap, kOut> BoxTaps() {
  std::array<Tap, kOut> taps{};
  for (int i = 0; i < kOut; ++i) {
    const int begin = i * kIn, end = begin + kIn;
    Tap& t = taps[i];
    t.first = begin / kOut;
    for (int k = 0; k < 3; ++k) {
      const int lo = std::max(begin, (t.first + k) * kOut);
      const int hi = std::min(end, (t.first + k + 1) * kOut);
      t.weight[k] = std::max(0, hi - lo);
    }
  }
  return taps;
}

// Scan line `line` of the text screen at the VGA's 720 pixels (RGB).
void RenderTextLine(const uint16_t* text, uint8_t max_scan_line,
                    const std::array<std::array<uint8_t, 3>, 16>& colours, int line, uint8_t* out) {
  const int row_height = (max_scan_line & 0x1F) + 1;
  const int row = line / row_height;
  if (row >= platform::kTextRows) {
    std::memset(out, 0, kTextPixelsWide * 3);
    return;
  }
  const int glyph_row = line % row_height;
  for (int col = 0; col < platform::kTextColumns; ++col) {
    const uint16_t cell = text[row * platform::kTextColumns + col];
    const uint8_t code = cell & 0xFF, attribute = cell >> 8;
    // Bit 7 of the attribute is the blink bit, not a bright background;
    // the characters are always shown in their on phase.
    const auto& fg = colours[attribute & 0x0F];
    const auto& bg = colours[(attribute >> 4) & 0x07];
    const uint8_t bits = glyph_row < kGlyphHeight ? TextGlyph(code)[glyph_row] : 0;
    // The ninth column repeats the eighth for the line-drawing characters.
    const bool ninth = (code >= 0xC0 && code <= 0xDF) && (bits & 1);
    for (int px = 0; px < kTextCellWidth; ++px) {
      const bool on = px < 8 ? (bits >> (7 - px)) & 1 : ninth;
      const auto& c = on ? fg : bg;
      out[0] = c[0];
      out[1] = c[1];
      out[2] = c[2];
      out += 3;
    }
  }
}

std::array<std::array<uint8_t, 3>, 16> TextColours8() {
  std::array<std::array<uint8_t, 3>, 16> colours;
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) colours[i][c] = Dac6To8(kTextColours[i][c]);
  return colours;
}

// The 720 x 400 text picture shrunk to 640 x 480 the way a 4:3 monitor
// shows it: every output pixel is the average of the source area it covers.
// The weights are whole numbers, so summing each source line across first
// and the line sums down after gives the very sums of the 2-D filter. The
// lines are drawn and summed across as the rows below need them (each
// output row needs at most three, in order), so only a few are kept; each
// finished row of 640 RGB pixels goes to `row_out(y, rgb)`.
const std::array<Tap, kFrameWidth>& TextColumnTaps() {
  static const auto taps = BoxTaps<kTextPixelsWide, kFrameWidth>();  // weights sum to 720
  return taps;
}

const std::array<Tap, kFrameHeight>& TextRowTaps() {
  static const auto taps = BoxTaps<kTextPixelsHigh, kFrameHeight>();  // weights sum to 400
  return taps;
}

template <typename RowOut>
void ScaleTextScreen(const uint16_t* text, uint8_t max_scan_line, RowOut&& row_out) {
  const auto& kColumns = TextColumnTaps();
  const auto& kRows = TextRowTaps();
  constexpr uint32_t kTotal = uint32_t{kTextPixelsWide} * kTextPixelsHigh;
  constexpr int kKept = 4;  // lines summed across, by line number modulo kKept
  const auto colours = TextColours8();
  std::vector<uint32_t> across(size_t{kKept} * kFrameWidth * 3);
  std::array<int, kKept> kept_line;
  kept_line.fill(-1);
  std::array<uint8_t, kTextPixelsWide * 3> line;
  const auto summed = [&](int sy) -> const uint32_t* {
    uint32_t* out = across.data() + size_t(sy % kKept) * kFrameWidth * 3;
    if (kept_line[sy % kKept] == sy) return out;
    kept_line[sy % kKept] = sy;
    RenderTextLine(text, max_scan_line, colours, sy, line.data());
    for (int x = 0; x < kFrameWidth; ++x) {
      const Tap& col = kColumns[x];
      uint32_t sum[3] = {0, 0, 0};
      for (int rx = 0; rx < 3; ++rx) {
        const auto w = static_cast<uint32_t>(col.weight[rx]);
        if (w == 0) continue;
        const uint8_t* p = line.data() + (col.first + rx) * 3;
        for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
      }
      for (int c = 0; c < 3; ++c) out[3 * x + c] = sum[c];
    }
    return out;
  };
  std::array<uint32_t, kFrameWidth * 3> sum;
  std::array<uint8_t, kFrameWidth * 3> rgb;
  for (int y = 0; y < kFrameHeight; ++y) {
    const Tap& row = kRows[y];
    sum.fill(kTotal / 2);
    for (int ry = 0; ry < 3; ++ry) {
      const auto w = static_cast<uint32_t>(row.weight[ry]);
      if (w == 0) continue;
      const uint32_t* sums = summed(row.first + ry);
      for (int i = 0; i < kFrameWidth * 3; ++i) sum[i] += w * sums[i];
    }
    for (int i = 0; i < kFrameWidth * 3; ++i) rgb[i] = static_cast<uint8_t>(sum[i] / kTotal);
    row_out(y, rgb.data());
  }
}

}  // namespace

void RenderTextScreen(const uint16_t* text, uint8_t max_scan_line, uint8_t* rgb) {
  const auto colours = TextColours8();
  for (int line = 0; line < kTextPixelsHigh; ++line)
    RenderTextLine(text, max_scan_line, colours, line, rgb + line * kTextPixelsWide * 3);
}

void RenderScreen(const ScreenState& screen, uint8_t* rgb) {
  if (screen.graphics) {
    RenderGraphics(screen, rgb);
    return;
  }
  ScaleTextScreen(screen.text, screen.max_scan_line, [rgb](int y, const uint8_t* row) {
    std::memcpy(rgb + y * kFrameWidth * 3, row, kFrameWidth * 3);
  });
}

std::vector<uint8_t> RenderScreen(const ScreenState& screen) {
  std::vector<uint8_t> rgb(kFrameBytes);
  RenderScreen(screen, rgb.data());
  return rgb;
}

namespace {

std::array<uint32_t, 256> XrgbColours(const uint8_t* dac) {
  std::array<uint32_t, 256> colours;
  for (int i = 0; i < 256; ++i) {
    colours[i] = uint32_t{Dac6To8(dac[3 * i])} << 16 | uint32_t{Dac6To8(dac[3 * i + 1])} << 8 |
                 Dac6To8(dac[3 * i + 2]);
  }
  return colours;
}

}  // namespace

void RenderGraphicsRowsXrgb(const ScreenState& screen, int first, int end, uint32_t* xrgb,
                            int pitch) {
  const std::array<uint32_t, 256> colours = XrgbColours(screen.dac);
  for (int y = first; y < end; ++y) {
    const uint8_t* in = screen.video + y * kFrameWidth;
    uint32_t* out = xrgb + (y - first) * pitch;
    for (int x = 0; x < kFrameWidth; ++x) out[x] = colours[in[x]];
  }
}

void RenderScreenXrgb(const ScreenState& screen, uint32_t* xrgb, int pitch) {
  if (screen.graphics) {
    RenderGraphicsRowsXrgb(screen, 0, kFrameHeight, xrgb, pitch);
    return;
  }
  ScaleTextScreen(screen.text, screen.max_scan_line, [xrgb, pitch](int y, const uint8_t* in) {
    uint32_t* out = xrgb + y * pitch;
    for (int x = 0; x < kFrameWidth; ++x, in += 3)
      out[x] = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
  });
}

namespace {

// A row's hash: eight lanes of (lane ^ word) * odd constant, rotated, then
// the lanes folded together in the same way. Every step is one-to-one in
// the word it takes in, so a row that differs in one word only always
// hashes differently. The lanes are named variables, so that they stay in
// registers and run side by side.
uint64_t Word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

uint64_t Step(uint64_t lane, uint64_t word) {
  constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  return std::rotl((lane ^ word) * kOdd, 31);
}

uint64_t RowHash(const uint8_t* row) {
  static_assert(kFrameWidth % 64 == 0);
  uint64_t l0 = 0x243F6A8885A308D3ull, l1 = 0x13198A2E03707344ull, l2 = 0xA4093822299F31D0ull,
           l3 = 0x082EFA98EC4E6C89ull, l4 = 0x452821E638D01377ull, l5 = 0xBE5466CF34E90C6Cull,
           l6 = 0xC0AC29B7C97C50DDull, l7 = 0x3F84D5B5B5470917ull;
  for (const uint8_t* p = row; p < row + kFrameWidth; p += 64) {
    l0 = Step(l0, Word(p));
    l1 = Step(l1, Word(p + 8));
    l2 = Step(l2, Word(p + 16));
    l3 = Step(l3, Word(p + 24));
    l4 = Step(l4, Word(p + 32));
    l5 = Step(l5, Word(p + 40));
    l6 = Step(l6, Word(p + 48));
    l7 = Step(l7, Word(p + 56));
  }
  return Step(Step(Step(Step(Step(Step(Step(l0, l1), l2), l3), l4), l5), l6), l7);
}

bool SameRow(const uint64_t* rows, const uint8_t* now, int y) {
  return rows[y] == RowHash(now + y * kFrameWidth);
}

}  // namespace

bool ScreenSnapshot::ChangedRows(const platform::VirtualPc& pc, int* first, int* end) const {
  if (!valid_ || !graphics_ || !pc.graphics_mode() ||
      std::memcmp(dac_.data(), pc.dac(), dac_.size()) != 0)
    return false;
  const uint8_t* now = pc.video_memory();
  int top = 0, bottom = kFrameHeight;
  while (top < bottom && SameRow(rows_.data(), now, top)) ++top;
  while (bottom > top && SameRow(rows_.data(), now, bottom - 1)) --bottom;
  *first = top;
  *end = bottom;
  return true;
}

bool ScreenSnapshot::Differs(const platform::VirtualPc& pc) const {
  if (!valid_ || pc.graphics_mode() != graphics_) return true;
  if (graphics_) {
    if (std::memcmp(dac_.data(), pc.dac(), dac_.size()) != 0) return true;
    const uint8_t* now = pc.video_memory();
    for (int y = 0; y < kFrameHeight; ++y)
      if (!SameRow(rows_.data(), now, y)) return true;
    return false;
  }
  return pc.max_scan_line() != max_scan_line_ ||
         std::memcmp(text_.data(), pc.text_screen(), sizeof text_) != 0;
}

void ScreenSnapshot::Take(const platform::VirtualPc& pc) {
  valid_ = true;
  graphics_ = pc.graphics_mode();
  max_scan_line_ = pc.max_scan_line();
  const uint8_t* video = pc.video_memory();
  for (int y = 0; y < kFrameHeight; ++y) rows_[y] = RowHash(video + y * kFrameWidth);
  std::memcpy(dac_.data(), pc.dac(), dac_.size());
  std::memcpy(text_.data(), pc.text_screen(), sizeof text_);
}

}  // namespace foliant::frontend
