/*
 * Makes the inputs that tests feed to the issue tool and runs the tool inside the test process.
 * WriteSmallSource fills a folder through WriteTitlePng and WriteText, and a test then passes that
 * folder to RunTool as an ordinary argument. MakeIssue takes another path: it makes the model in
 * memory, and Build turns it into file bytes with no source folder. Failed checks are reported to
 * googletest without an exception, so a helper can return early while its caller goes on.
 */
#include "fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "commands.h"
#include "datafile_writer.h"
#include "png_io.h"
#include "source_reader.h"
#include "text_codec.h"
#include "title_mapping.h"

namespace foliant::issue_tool::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "issue_tool_test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X characters, so it needs a writable copy, ended
  // by the NUL that the string's iterators leave out.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) ADD_FAILURE() << "cannot make a temporary folder";
  path_ = name.data();
}

TempDir::~TempDir() {
  // With an error_code a failed removal throws nothing, and an exception leaving a destructor
  // would end the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void WriteText(const fs::path& file, const std::string& text) {
  // Truncating lets a test spoil a valid source by writing one of its files again.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << file;
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Stream buffer iterators keep whitespace bytes; a file that cannot be opened gives an empty
  // vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteTitlePng(const fs::path& file) {
  std::vector<uint8_t> pixels(kTitleWidth * kTitleHeight);
  // Every entry, those that light only in their own places: the menu
  // labels in their items' entries, the buttons in their first entries, and
  // the text area white under the dark ink.
  auto lights = [](uint8_t e) {
    return (e >= 42 && e <= 46) || (e >= 96 && e <= 102) || (e >= 247 && e <= 253);
  };
  for (uint32_t y = 0; y < kTitleHeight; ++y)
    for (uint32_t x = 0; x < kTitleWidth; ++x) {
      // The cast wraps at 256, so one row of 640 pixels passes through every value. At x = 42, y =
      // 0 the value is 42, which lights() turns into 0.
      const uint8_t e = uint8_t(x + 3 * y);
      pixels[y * kTitleWidth + x] = lights(e) ? 0 : e;
    }
  // Both corners are inclusive. The fills come after the background because they overwrite it.
  auto fill = [&](uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2, uint8_t e) {
    for (uint32_t y = y1; y <= y2; ++y)
      for (uint32_t x = x1; x <= x2; ++x) pixels[y * kTitleWidth + x] = e;
  };
  fill(210, 150, 608, 435, 255);
  const uint32_t label_rows[5][2] = {{189, 212}, {231, 254}, {275, 292}, {317, 334}, {358, 381}};
  const uint8_t label_entries[5] = {42, 45, 43, 44, 46};
  for (int k = 0; k < 5; ++k) fill(40, label_rows[k][0], 150, label_rows[k][1], label_entries[k]);
  const uint32_t buttons[7][4] = {{53, 446, 97, 471},   {102, 446, 142, 471}, {229, 443, 272, 469},
                                  {317, 443, 360, 470}, {364, 443, 441, 470}, {445, 443, 484, 470},
                                  {542, 441, 578, 473}};
  // Even buttons count from 96 and odd ones from 247: b = 0 gives 96, b = 1 gives 248, b = 2 gives
  // 98.
  for (int b = 0; b < 7; ++b)
    fill(buttons[b][0] + 2, buttons[b][1] + 2, buttons[b][2] - 2, buttons[b][3] - 2,
         uint8_t(b % 2 ? 247 + b : 96 + b));
  const auto palette8 = TitlePalette8();
  std::string error;
  ASSERT_TRUE(WriteIndexedPng(file.string(), kTitleWidth, kTitleHeight, pixels,
                              {palette8.begin(), palette8.end()}, false, error))
      << error;
}

void WriteSmallSource(const fs::path& folder) {
  WriteTitlePng(folder / "title.png");
  WriteText(folder / "section1.txt",
            "# The first section.\n"
            "\n"
            "== Zażółć gęślą jaźń\n"
            "A paragraph of several words that runs over more than one line of\n"
            "forty-four columns, so that it is wrapped.\n"
            "\n"
            "{picture 042}\n"
            "| a verbatim line   with   spaces\n"
            "|\n"
            "\\# not a comment\n"
            "{page}\n"
            "The second page.\n"
            "== Second entry\n"
            "ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż\n");
  WriteText(folder / "section2.txt", "== Only entry\nText.\n");
  WriteText(folder / "section3.txt", "# no entries yet\n");
  WriteText(folder / "section4.txt", "==   Padded title   \r\nWindows line ends.\r\n");
  // The backslash lets a title begin with #, so the comment and the blank line leave three tunes.
  WriteText(folder / "tunes.txt", "# tunes\nFirst tune\n\n\\#2 on the list\nThird\n");
}

RunResult RunTool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunIssueTool(args, out, err);
  return {code, out.str(), err.str()};
}

std::vector<uint8_t> Build(const Issue& issue) {
  std::string error;
  auto bytes = BuildDataFile(issue, error);
  EXPECT_TRUE(bytes) << error;
  return bytes ? *bytes : std::vector<uint8_t>{};
}

Issue MakeIssue(int entries, int lines) {
  Issue issue;
  issue.font = DefaultFont();
  issue.cursor = DefaultCursor();
  for (int e = 0; e < entries; ++e) {
    // The digit repeats after ten entries: entry 12 is titled E2, like entry 2.
    Entry entry{MakeTitle({'E', uint8_t('0' + e % 10)}), {}};
    for (int l = 0; l < lines; ++l) entry.lines.push_back(MakeLine({'L', 'i', 'n', 'e'}));
    issue.sections[0].push_back(entry);
  }
  issue.tunes.push_back(MakeTitle({'T', 'u', 'n', 'e'}));
  return issue;
}

std::vector<uint8_t> MakePsf2(uint32_t height, const std::vector<char32_t>& unicode,
                              uint32_t count) {
  std::vector<uint8_t> b = {0x72, 0xB5, 0x4A, 0x86};
  auto le32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  // A row of 8 pixels is one byte, so the glyph size in bytes equals the height.
  le32(0), le32(32), le32(unicode.empty() ? 0 : 1), le32(count), le32(height), le32(height),
      le32(8);
  for (uint32_t g = 0; g < count; ++g)
    for (uint32_t r = 0; r < height; ++r) b.push_back(uint8_t(g | 1));
  if (!unicode.empty()) {
    // Each glyph's entry ends with 0xFF, a byte that UTF-8 never uses; a glyph without a code
    // point has the terminator alone.
    for (uint32_t g = 0; g < count; ++g) {
      if (g < unicode.size() && unicode[g] != 0) {
        std::string utf8;
        AppendUtf8(utf8, unicode[g]);
        b.insert(b.end(), utf8.begin(), utf8.end());
      }
      b.push_back(0xFF);
    }
  }
  return b;
}

}  // namespace foliant::issue_tool::testing
