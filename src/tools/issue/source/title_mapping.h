// Mapping full-colour pictures onto the title palette, and the palette as
// 8-bit colours for PNG files.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace foliant::issue_tool {

// The title palette with each 6-bit value v shown as (v << 2) | (v >> 4).
std::array<uint8_t, 768> TitlePalette8();

// Entries the reader gives a role (menu labels and highlight, button icons,
// cursor colours, text colours): a mapped picture never uses them, or the
// menu and the buttons would light up parts of it.
bool IsReservedEntry(uint8_t entry);

// Maps RGBA pixels (4 bytes each; alpha blends over black) to the nearest
// free entries of the title palette, with Floyd-Steinberg error diffusion
// when `dither`.
std::vector<uint8_t> MapToTitlePalette(const std::vector<uint8_t>& rgba, uint32_t width,
                                       uint32_t height, bool dither);

// The cursor colour (95, 88, 82, 81 or 78) nearest to an RGB colour.
uint8_t NearestCursorColour(uint8_t r, uint8_t g, uint8_t b);

}  // namespace foliant::issue_tool
