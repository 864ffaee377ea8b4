// The VGA's 8x16 text font in the CP437 layout, generated at build time
// from Debian's Uni2-VGA16 console font.
#include "frontend/common/text_font.h"

#include <array>
#include <cstdint>

namespace foliant::frontend {
namespace {
#include "vga16_font.inc"
static_assert(kVga16Font.size() == 256 * kGlyphHeight);
}  // namespace

const uint8_t* TextGlyph(uint8_t code) { return kVga16Font.data() + code * kGlyphHeight; }

}  // namespace foliant::frontend
