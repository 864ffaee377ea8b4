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
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) ADD_FAILURE() << "cannot make a temporary folder";
  path_ = name.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << file;
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteTitlePng(const fs::path& file) {
  std::vector<uint8_t> pixels(kTitleWidth * kTitleHeight);
  for (uint32_t y = 0; y < kTitleHeight; ++y)
    for (uint32_t x = 0; x < kTitleWidth; ++x) pixels[y * kTitleWidth + x] = uint8_t(x + 3 * y);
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
  le32(0), le32(32), le32(unicode.empty() ? 0 : 1), le32(count), le32(height), le32(height),
      le32(8);
  for (uint32_t g = 0; g < count; ++g)
    for (uint32_t r = 0; r < height; ++r) b.push_back(uint8_t(g | 1));
  if (!unicode.empty()) {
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
