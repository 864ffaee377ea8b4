/*
 * Reads PSF1 and PSF2 console fonts, plain or gzipped, and arranges their glyphs in the code order
 * of a DOS character set. The bytes go from ReadMaybeGzipped through ParsePsf into a PsfFont, and
 * LayoutGlyphs picks a glyph for each of the 256 codes from one or more such fonts.
 * ComposeAcuteCapital then works on the finished layout and can build an accented capital from
 * glyphs already in it. The reading and layout steps report a failure as an empty result with a
 * message in `error`.
 */
#include "psf_font.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "tool_files.h"

namespace foliant::psf {
namespace {

// The caller makes sure that four bytes are there. Each byte is widened before the shift, as a
// byte of 80h or more shifted by 24 would not fit a signed int.
uint32_t ReadLe32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

// Decodes one UTF-8 sequence at b[i]; returns its length, 0 when malformed.
size_t DecodeUtf8(std::span<const uint8_t> b, size_t i, char32_t& out) {
  // Reads b[i] unchecked, so `i` must lie inside the data; the bytes after it are checked against
  // the end here.
  const uint8_t c = b[i];
  size_t n;
  char32_t cp;
  if (c < 0x80) {
    out = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > b.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b[i + k] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b[i + k] & 0x3F);
  }
  out = cp;
  return n;
}

// The solid pointers of CP437 codes 10h and 11h, which the Uni2 console
// fonts lack (their black triangles are mapped to arrows): drawn as the VGA
// ROM draws them, 11 rows high, centred in the glyph.
constexpr uint8_t kRightPointer[11] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFE,
                                       0xF8, 0xF0, 0xE0, 0xC0, 0x80};
constexpr uint8_t kLeftPointer[11] = {0x02, 0x06, 0x0E, 0x1E, 0x3E, 0xFE,
                                      0x3E, 0x1E, 0x0E, 0x06, 0x02};

// LayoutGlyphs copies exactly 11 rows from what this returns, so a further shape has to have that
// many.
const uint8_t* DrawnGlyph(char32_t code_point) {
  if (code_point == 0x25BA) return kRightPointer;
  if (code_point == 0x25C4) return kLeftPointer;
  return nullptr;
}

}  // namespace

std::optional<uint32_t> PsfFont::GlyphOf(char32_t code_point) const {
  // The entries stand in glyph order, so when several glyphs claim a character the lowest numbered
  // one wins.
  for (const auto& [cp, glyph] : unicode)
    if (cp == code_point) return glyph;
  return std::nullopt;
}

std::optional<PsfFont> ParsePsf(std::span<const uint8_t> bytes, std::string& error) {
  PsfFont font;
  size_t table_at = 0;
  // Remembered for the Unicode table, which is UTF-8 in PSF2 and made of 16-bit values in PSF1.
  bool psf2 = false;
  if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
    // Bit 0 doubles the glyphs to 512, and either of the next two bits announces a Unicode table:
    // a mode of 03h means 512 glyphs with a table.
    const uint8_t mode = bytes[2];
    font.glyph_count = (mode & 0x01) ? 512 : 256;
    font.height = bytes[3];
    font.width = 8;
    font.bytes_per_row = 1;
    font.has_unicode_table = (mode & 0x06) != 0;
    table_at = 4;
  } else if (bytes.size() >= 32 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
             bytes[3] == 0x86) {
    psf2 = true;
    const uint32_t header_size = ReadLe32(bytes, 8);
    const uint32_t flags = ReadLe32(bytes, 12);
    font.glyph_count = ReadLe32(bytes, 16);
    const uint32_t char_size = ReadLe32(bytes, 20);
    font.height = ReadLe32(bytes, 24);
    font.width = ReadLe32(bytes, 28);
    font.has_unicode_table = (flags & 1) != 0;
    // These limits also keep the products below small: at most 65536 glyphs of 64 rows of 8 bytes,
    // or 32 MiB.
    if (font.width == 0 || font.width > 64 || font.height == 0 || font.height > 64 ||
        font.glyph_count == 0 || font.glyph_count > 65536) {
      error = "PSF2 header has unusable sizes";
      return std::nullopt;
    }
    // Rows are padded to whole bytes, so a width of 9 takes 2.
    font.bytes_per_row = (font.width + 7) / 8;
    if (char_size != font.bytes_per_row * font.height) {
      error = "PSF2 header: glyph size does not match width and height";
      return std::nullopt;
    }
    // The glyphs start where the header says, not at byte 32, so a longer header is skipped. The
    // upper bound keeps the subtraction further down from wrapping around.
    if (header_size < 32 || header_size > bytes.size()) {
      error = "PSF2 header size is wrong";
      return std::nullopt;
    }
    table_at = header_size;
  } else {
    error = "not a PSF1 or PSF2 font";
    return std::nullopt;
  }
  // Only PSF1 can get here with height 0, PSF2 having refused it above.
  if (font.height == 0) {
    error = "font has glyphs of height 0";
    return std::nullopt;
  }
  const size_t glyph_bytes = size_t{font.glyph_count} * font.height * font.bytes_per_row;
  if (bytes.size() - table_at < glyph_bytes) {
    error = "font file is shorter than its glyphs";
    return std::nullopt;
  }
  font.glyphs.assign(bytes.begin() + table_at, bytes.begin() + table_at + glyph_bytes);
  size_t i = table_at + glyph_bytes;
  if (!font.has_unicode_table) return font;

  // The table has one record per glyph, in glyph order, each closed by an end mark, so every
  // record must be walked through to find the next.
  for (uint32_t glyph = 0; glyph < font.glyph_count; ++glyph) {
    bool in_sequences = false;  // sequences of combining characters are not used here
    for (;;) {
      if (psf2) {
        if (i >= bytes.size()) {
          error = "font's Unicode table ends early";
          return std::nullopt;
        }
        const uint8_t b = bytes[i];
        // FFh and FEh cannot begin a UTF-8 character, so they are tested before decoding.
        if (b == 0xFF) {
          ++i;
          break;
        }
        if (b == 0xFE) {
          // What follows is still decoded to find the end of the record, but no longer stored: for
          // 41 FE 41 CC 81 FF only U+0041 is kept.
          in_sequences = true;
          ++i;
          continue;
        }
        char32_t cp;
        const size_t n = DecodeUtf8(bytes, i, cp);
        if (n == 0) {
          error = "font's Unicode table holds malformed UTF-8";
          return std::nullopt;
        }
        i += n;
        if (!in_sequences) font.unicode.emplace_back(cp, glyph);
      } else {
        if (i + 2 > bytes.size()) {
          error = "font's Unicode table ends early";
          return std::nullopt;
        }
        // Low byte first: 04 01 is U+0104.
        const uint16_t v = uint16_t(bytes[i] | bytes[i + 1] << 8);
        i += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) {
          in_sequences = true;
          continue;
        }
        if (!in_sequences) font.unicode.emplace_back(v, glyph);
      }
    }
  }
  return font;
}

std::optional<std::vector<uint8_t>> MaybeGunzip(std::vector<uint8_t> bytes, std::string& error,
                                                size_t limit) {
  auto gzipped = [&](size_t at) {
    return bytes.size() - at >= 2 && bytes[at] == 0x1F && bytes[at + 1] == 0x8B;
  };
  if (!gzipped(0)) {
    if (bytes.size() > limit) {
      error = "file is too large";
      return std::nullopt;
    }
    return bytes;
  }
  // zlib counts its input in 32 bits, so a longer file would be cut by the cast below.
  if (bytes.size() > UINT32_MAX) {
    error = "file is too large";
    return std::nullopt;
  }
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and check the trailer.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    error = "out of memory";
    return std::nullopt;
  }
  z.next_in = bytes.data();
  z.avail_in = uInt(bytes.size());
  std::vector<uint8_t> data;
  uint8_t buffer[16384];
  // Every failure after inflateInit2 has to go through here, or zlib's state would leak. The
  // message is a string of its own, since z.msg should not be read once the state is freed.
  auto fail = [&](std::string message) {
    error = std::move(message);
    inflateEnd(&z);
    return std::nullopt;
  };
  for (;;) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    const int result = inflate(&z, Z_NO_FLUSH);
    const size_t produced = sizeof buffer - z.avail_out;
    // Tested before the block is added, so a small file that expands enormously stops at the limit
    // instead of filling the memory.
    if (data.size() + produced > limit) return fail("file is too large");
    data.insert(data.end(), buffer, buffer + produced);
    if (result == Z_STREAM_END) {
      // Another member may follow; anything else after the last is ignored.
      if (z.avail_in >= 2 && z.next_in[0] == 0x1F && z.next_in[1] == 0x8B) {
        // The reset keeps the input position, so the next member is read on from there and its
        // data joins the same output.
        inflateReset(&z);
        continue;
      }
      break;
    }
    if (result == Z_OK) continue;
    // No progress and no input left means a truncated file; zlib sets no message of its own for
    // that.
    if (result == Z_BUF_ERROR && z.avail_in == 0)
      return fail("cannot read the file: the gzip data ends too soon");
    return fail(std::string("cannot read the file: ") + (z.msg ? z.msg : "broken gzip data"));
  }
  inflateEnd(&z);
  return data;
}

std::optional<std::vector<uint8_t>> ReadMaybeGzipped(const std::string& path, std::string& error,
                                                     size_t limit) {
  tools::FileFault fault;
  // The limit holds twice: for the file as stored and, in MaybeGunzip, for its expanded data.
  auto bytes = tools::ReadInputFile(path, limit, "a font file", fault);
  if (!bytes) {
    error = fault.message;
    return std::nullopt;
  }
  return MaybeGunzip(std::move(*bytes), error, limit);
}

std::optional<Layout> LayoutGlyphs(std::span<const PsfFont> fonts, Charset charset,
                                   std::string& error) {
  if (fonts.empty()) {
    error = "no font";
    return std::nullopt;
  }
  for (const PsfFont& font : fonts) {
    // The layout has one byte per row. After this check the fonts do too, which lets copy_glyph
    // take `height` bytes as a whole glyph.
    if (font.width > 8) {
      error = "font is " + std::to_string(font.width) + " pixels wide; glyphs of 8 are needed";
      return std::nullopt;
    }
    if (font.height != fonts[0].height) {
      error = "fonts of different heights (" + std::to_string(fonts[0].height) + " and " +
              std::to_string(font.height) + ")";
      return std::nullopt;
    }
  }
  const uint32_t height = fonts[0].height;
  Layout layout;
  layout.height = height;
  // All blank at first, so a code that is never filled prints as a space.
  layout.glyphs.assign(size_t{256} * height, 0);
  const auto& table = CharsetTable(charset);
  auto copy_glyph = [&](const PsfFont& font, uint32_t glyph, uint32_t code) {
    const uint8_t* src = &font.glyphs[size_t{glyph} * height * font.bytes_per_row];
    std::copy(src, src + height, &layout.glyphs[size_t{code} * height]);
  };
  for (uint32_t code = 0; code < 256; ++code) {
    if (code == 0 || (charset == Charset::kMazovia && code == 0x20)) continue;  // blank
    // Without a table the glyph number is taken as the code itself, and the other fonts are not
    // consulted.
    if (!fonts[0].has_unicode_table) {
      if (code < fonts[0].glyph_count)
        copy_glyph(fonts[0], code, code);
      else
        layout.missing_codes.push_back(uint8_t(code));
      continue;
    }
    bool found = false;
    // The order of the fonts is their priority: a later one only fills what the earlier ones lack.
    for (const PsfFont& font : fonts) {
      if (auto glyph = font.GlyphOf(table[code])) {
        copy_glyph(font, *glyph, code);
        found = true;
        break;
      }
    }
    // Used only when no font has the character. With 16 rows the offset is (16 - 11) / 2 = 2, so
    // the shape fills rows 2 to 12.
    if (const uint8_t* drawn = DrawnGlyph(table[code]); !found && drawn && height >= 11) {
      std::copy(drawn, drawn + 11, &layout.glyphs[size_t{code} * height + (height - 11) / 2]);
      found = true;
    }
    // A missing glyph does not fail the layout; the codes are listed for the caller to decide.
    if (!found) layout.missing_codes.push_back(uint8_t(code));
  }
  return layout;
}

// Puts the accent of `model` over the letter `base`, squeezed to the height that the letter has in
// `model`; `plain` is that letter without its accent. The layout is written only at the very end,
// so false leaves it unchanged.
bool ComposeAcuteCapital(Layout& layout, uint8_t target, uint8_t base, uint8_t model,
                         uint8_t plain) {
  const uint32_t h = layout.height;
  auto glyph = [&](uint8_t c) { return &layout.glyphs[size_t{c} * h]; };
  auto first_ink = [&](const uint8_t* g, uint32_t from) {
    // A result of `h`, one past the last row, means that no ink was found; the checks below rely
    // on it.
    for (uint32_t r = from; r < h; ++r)
      if (g[r] != 0) return r;
    return h;
  };
  auto last_ink = [&](const uint8_t* g) {
    for (uint32_t r = h; r-- > 0;)
      if (g[r] != 0) return r;
    return h;
  };
  const uint8_t* m = glyph(model);
  const uint8_t* p = glyph(plain);
  const uint8_t* b = glyph(base);
  // The accent: the ink of `model` down to the blank row before its letter.
  const uint32_t accent_top = first_ink(m, 0);
  uint32_t gap = accent_top;
  while (gap < h && m[gap] != 0) ++gap;
  const uint32_t letter_top = first_ink(m, gap), letter_bottom = last_ink(m);
  if (accent_top >= h || gap >= h || letter_top >= h || last_ink(p) >= h) return false;
  // The unaccented letter must begin higher than the one under the accent, which shows that the
  // font lowers the top of a capital to make room.
  if (first_ink(p, 0) >= letter_top) return false;  // `model` is not a raised capital
  std::vector<uint8_t> rows;
  const uint32_t base_top = first_ink(b, 0), base_bottom = last_ink(b);
  if (base_top >= h) return false;
  for (uint32_t r = base_top; r <= base_bottom; ++r) rows.push_back(b[r]);
  // If the letter in `model` fills rows 3 to 11, there is room for 9 rows, and a base of 10 has to
  // lose one. Only a row equal to the one above it may go, which shortens straight strokes and
  // keeps the shape.
  const size_t room = letter_bottom - letter_top + 1;
  // Drop repeated rows, from the bottom up, until the letter fits.
  for (size_t i = rows.size(); rows.size() > room && i-- > 1;)
    if (rows[i] == rows[i - 1]) rows.erase(rows.begin() + long(i));
  // Too few repeated rows to shorten the letter without harming its shape.
  if (rows.size() > room) return false;
  uint8_t* out = glyph(target);
  // Built aside, so that `target` may be the same code as one of the glyphs read here.
  std::vector<uint8_t> composed(h, 0);
  for (uint32_t r = accent_top; r < gap; ++r) composed[r] = m[r];
  // Set on the bottom row of the letter in `model`: with row 11 and 9 rows the first goes to 11 +
  // 1 - 9 = 3. A shorter base leaves more blank rows under the accent.
  for (size_t i = 0; i < rows.size(); ++i) composed[letter_bottom + 1 - rows.size() + i] = rows[i];
  std::copy(composed.begin(), composed.end(), out);
  return true;
}

}  // namespace foliant::psf
