#include "frontend/common/console_text.h"

#include "code_pages.h"

namespace foliant::frontend {

std::string ConsoleToUtf8(std::string_view line) {
  const auto& table = psf::CharsetTable(psf::Charset::kCp437);
  std::string out;
  out.reserve(line.size());
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    // Control characters go to the terminal as they are.
    const char32_t cp = c < 0x80 ? c : table[c];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace foliant::frontend
