// The shown text as the clipboard and the speech take it.
#include "frontend/common/shown_text.h"

#include <gtest/gtest.h>

namespace foliant::frontend {
namespace {

using namespace std::literals;

std::vector<uint8_t> Codes(std::string_view text, size_t width) {
  std::vector<uint8_t> line(text.begin(), text.end());
  line.resize(width, 0);
  return line;
}

TEST(ShownText, MazoviaToUtf8WithBlanksAtTheEndsDropped) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> lines;
    std::string expected;
  };
  const Case cases[] = {
      {"no lines", {}, ""},
      {"only blank lines", {Codes("", 8), Codes("  ", 8)}, ""},
      // Code 0 inside a line (a blanked picture marker) keeps the layout.
      {"inner blanks kept, trailing ones dropped",
       {Codes("ab\0\0cd  "sv, 8), Codes("", 8), Codes("e", 8), Codes("", 8)},
       "ab  cd\n\ne\n"},
      {"Polish letters", {Codes("\x8F\x86 \xA1\x92\xA2w", 10)}, "Ąą Żłów\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownTextUtf8(c.lines), c.expected);
  }
}

}  // namespace
}  // namespace foliant::frontend
