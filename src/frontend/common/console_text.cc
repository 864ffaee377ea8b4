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
    psf::AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace foliant::frontend
