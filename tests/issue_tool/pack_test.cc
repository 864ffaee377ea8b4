// pack, unpack and check on good sources: the layout of the DataFile, the
// round trip, the pictures, fonts and cursors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <map>
#include <random>
#include <sstream>
#include <string_view>

#include "datafile_reader.h"
#include "fixture.h"
#include "png_io.h"
#include "source_reader.h"
#include "title_mapping.h"

namespace foliant::issue_tool::testing {
namespace {
namespace fs = std::filesystem;

// Copies record n out before unscrambling it, so the file bytes stay as packed and one record can
// be read many times. There is no bounds check: n must be below kRecordCount and the file of full
// size.
issue::TextRecord RecordAt(const std::vector<uint8_t>& file, uint16_t n) {
  issue::TextRecord r;
  std::copy_n(file.begin() + issue::RecordOffset(n), issue::kRecordBytes, r.begin());
  issue::UnscrambleRecord(r.data());
  return r;
}

// Keeps all 44 bytes, trailing blanks included, so expected texts have to be padded to full width
// before they are compared.
std::string Text(const issue::TextRecord& r) { return std::string(r.begin(), r.end()); }

// Counts bytes, not letters, which fits the one-byte Mazovia codes. A string longer than n is cut
// to n.
std::string Padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// Each test gets its own temporary folder with a fresh small source in it. A test may overwrite
// files in that source before it packs, without touching the other tests.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = dir_.path() / "src";
    fs::create_directory(source_);
    WriteSmallSource(source_);
  }
  // Reads source_ at the time of the call, so a test can point it at another folder and pack
  // again. The extra arguments go after the output name.
  RunResult Pack(const fs::path& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"pack", source_.string(), "-o", out.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args);
  }
  TempDir dir_;
  fs::path source_;
};

TEST_F(PackTest, PackCheckUnpackPackGivesTheSameBytes) {
  const fs::path first = dir_.path() / "issue.dat", second = dir_.path() / "again.dat";
  const fs::path unpacked = dir_.path() / "unpacked";
  RunResult r = Pack(first);
  ASSERT_EQ(r.code, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  // The file begins with a "#!" line, so it has to be executable to be started by name. The mask
  // drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  r = RunTool({"check", "--no-tunes", first.string()});
  EXPECT_EQ(r.code, 0) << r.out;
  // Section 3 has no entries, so the 0 here also shows that an empty list is no fault.
  EXPECT_NE(r.out.find("no faults: 4 sections (2, 1, 0, 1 entries"), std::string::npos) << r.out;

  r = RunTool({"unpack", first.string(), "-o", unpacked.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* name : {"title.png", "font.png", "cursor.png", "section1.txt", "section2.txt",
                           "section3.txt", "section4.txt", "tunes.txt"})
    EXPECT_TRUE(fs::exists(unpacked / name)) << name;

  // From here Pack reads the unpacked folder. Equal bytes at the end mean that unpack wrote out
  // everything that pack needs to build the same file.
  source_ = unpacked;
  r = Pack(second);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(first), ReadBytes(second));
}

TEST_F(PackTest, LaysOutListsTunesAndArticlesFromRecordZero) {
  const fs::path out = dir_.path() / "issue.dat";
  ASSERT_EQ(Pack(out).code, 0);
  const std::vector<uint8_t> file = ReadBytes(out);
  // An assertion, not an expectation, because the lines below index the file at fixed offsets
  // without checking its length.
  ASSERT_EQ(file.size(), issue::kDataFileBytes);
  // The launcher line ends the reader's options, so any file name is read
  // as the issue.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(file.data()), 29),
            "#!/usr/bin/env -S foliant --\n");

  // Lists: section 1 at 0-2, section 2 at 3-4, section 3 at 5, section 4 at
  // 6-7, tunes at 8-11; articles from 12 on.
  const issue::StartNumbers starts = issue::DecodeStartNumbers(&file[issue::kIndexOffset]);
  // Each list takes one record per entry and one for its end marker: 0 + 2 + 1 = 3, 3 + 1 + 1 = 5,
  // 5 + 0 + 1 = 6, 6 + 1 + 1 = 8. An empty section therefore still takes a record.
  EXPECT_EQ(starts, (issue::StartNumbers{0, 3, 5, 6, 8}));
  // "Zażółć gęślą jaźń" in Mazovia codes.
  const std::string title1 = "Za\xA7\xA2\x92\x8D g\x91\x9El\x86 ja\xA6\xA4";
  // A list record is four digits, the first record of the entry's article, then the title in 40
  // bytes. Article records start at 12, right after the end marker of the tune list at 11.
  EXPECT_EQ(Text(RecordAt(file, 0)), "0012" + Padded(title1, 40));
  // The first article is a page padded to 18 lines and one more line (12-30),
  // its end marker at 31.
  EXPECT_EQ(Text(RecordAt(file, 1)), "0032" + Padded("Second entry", 40));
  EXPECT_TRUE(issue::IsEndMarker(RecordAt(file, 2).data()));
  // Skips the four digits, so this checks the title alone.
  EXPECT_EQ(Text(RecordAt(file, 6)).substr(4), Padded("Padded title", 40));
  // Tunes use the same record form as entries, but have no article and carry 0000 as the number.
  EXPECT_EQ(Text(RecordAt(file, 8)), "0000" + Padded("First tune", 40));
  EXPECT_EQ(Text(RecordAt(file, 9)), "0000" + Padded("#2 on the list", 40));
  // The end marker of the tune list, written out in full: three characters and 41 blanks make the
  // 44 bytes of a record.
  EXPECT_EQ(Text(RecordAt(file, 11)), "d2d" + std::string(41, ' '));

  // The first paragraph comes out as three wrapped lines, while the verbatim line keeps its runs
  // of spaces.
  const std::vector<std::string> article1 = {
      "A paragraph of several words that runs over",
      "more than one line of forty-four columns, so",
      "that it is wrapped.",
      "",
      "picture042",
      "a verbatim line   with   spaces",
      "",
      "# not a comment",
  };
  for (size_t i = 0; i < article1.size(); ++i)
    EXPECT_EQ(Text(RecordAt(file, uint16_t(12 + i))), Padded(article1[i], 44)) << "line " << i;
  // The eight lines above leave ten blank ones to fill the page of 18, so the second page starts
  // at record 12 + 18 = 30.
  for (int i = 8; i < 18; ++i) EXPECT_EQ(Text(RecordAt(file, uint16_t(12 + i))), Padded("", 44));
  EXPECT_EQ(Text(RecordAt(file, 12 + 18)), Padded("The second page.", 44));
  EXPECT_TRUE(issue::IsEndMarker(RecordAt(file, 12 + 19).data()));
  // Every record after the last run is an end marker.
  for (uint16_t n = 40; n < issue::kRecordCount; ++n)
    ASSERT_EQ(Text(RecordAt(file, n)), "d2d" + std::string(41, ' ')) << n;
}

TEST_F(PackTest, WrapsGreedilyAndCutsLongWords) {
  // The 44 a's fill a line exactly. The 43 b's with " c" would need 45 columns, so c moves to the
  // next line. The 100 x's are cut into 44, 44 and 12, and " tail" still fits after the last 12.
  WriteText(source_ / "section2.txt", "== Wrapping\n" + std::string(44, 'a') + " " +
                                          std::string(43, 'b') + " c\n" + std::string(100, 'x') +
                                          " tail\n\n\nafter two empty lines\n\n\n");
  // Calls the reader of sources directly, so the wrapped lines are seen before they are laid out
  // as records.
  const SourceResult read = ReadSource(source_, {});
  ASSERT_TRUE(read.issue) << read.error;
  const auto& lines = read.issue->sections[1][0].lines;
  std::vector<std::string> text;
  for (const Line& l : lines) text.emplace_back(l.begin(), l.end());
  const std::vector<std::string> expected = {std::string(44, 'a'),
                                             Padded(std::string(43, 'b'), 44),
                                             Padded("c", 44),
                                             std::string(44, 'x'),
                                             std::string(44, 'x'),
                                             Padded(std::string(12, 'x') + " tail", 44),
                                             Padded("", 44),
                                             Padded("", 44),
                                             Padded("after two empty lines", 44)};
  EXPECT_EQ(text, expected);  // trailing empty lines are dropped
}

TEST_F(PackTest, MapsAFullColourTitleOntoFreeEntriesOnly) {
  // Smooth gradients with noise: colours everywhere near the reserved ones too.
  std::mt19937 random(7);
  // The generator has a fixed seed, so repeated runs of one build test the same picture.
  std::uniform_int_distribution<int> noise(-24, 24);
  std::vector<uint8_t> rgb(kTitleWidth * kTitleHeight * 3);
  for (uint32_t y = 0; y < kTitleHeight; ++y) {
    for (uint32_t x = 0; x < kTitleWidth; ++x) {
      uint8_t* p = &rgb[(y * kTitleWidth + x) * 3];
      // Each channel runs from 0 to 255 across the picture: 1118 is 639 + 479, the largest x + y.
      // At x = 320, y = 240 all three come to 127, a middle grey.
      const int base[3] = {int(x * 255 / 639), int(y * 255 / 479), int((x + y) * 255 / 1118)};
      // Without the clamp the conversion to a byte would wrap: 255 + 24 = 279 would become 23, a
      // dark spot in a bright area.
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(base[c] + noise(random), 0, 255));
    }
  }
  std::string error;
  ASSERT_TRUE(
      WriteRgbPng((source_ / "title.png").string(), kTitleWidth, kTitleHeight, rgb, false, error))
      << error;
  std::vector<uint8_t> plain, dithered;
  // Both ways of mapping have to keep off the reserved entries, so the same checks run with and
  // without --dither.
  for (bool dither : {false, true}) {
    const fs::path out = dir_.path() / (dither ? "dithered.dat" : "plain.dat");
    const RunResult r = dither ? Pack(out, {"--dither"}) : Pack(out);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("title.png: not in the title palette: mapped"), std::string::npos)
        << r.out;
    const std::vector<uint8_t> file = ReadBytes(out);
    std::vector<uint8_t> title(file.begin() + issue::kTitleOffset,
                               file.begin() + issue::kTitleOffset + issue::kTitleBytes);
    // The title is stored as one palette entry number per pixel, so the bytes can be tested
    // directly.
    for (size_t p = 0; p < title.size(); ++p)
      ASSERT_FALSE(IsReservedEntry(title[p])) << "pixel " << p << " uses entry " << int(title[p]);
    (dither ? dithered : plain) = title;
  }
  // Equal results would mean that --dither had no effect on the mapping.
  EXPECT_NE(plain, dithered);
}

TEST(TitleMapping, AColourOfAFreeEntryMapsToAnEntryOfThatColour) {
  const auto palette = TitlePalette8();
  for (int e = 0; e < 256; ++e) {
    if (IsReservedEntry(uint8_t(e))) continue;
    const std::vector<uint8_t> rgba = {palette[3 * e], palette[3 * e + 1], palette[3 * e + 2], 255};
    const uint8_t got = MapToTitlePalette(rgba, 1, 1, false)[0];
    // Compares the three colour bytes and not the entry numbers, so an entry whose colour occurs
    // twice in the palette may map to either one.
    EXPECT_TRUE(std::equal(&palette[3 * got], &palette[3 * got + 3], &palette[3 * e])) << e;
  }
}

TEST_F(PackTest, ReadsAnRgbaCursorAndAFontSheet) {
  // Cursor: transparent left half, opaque colours on the right.
  std::vector<uint8_t> cursor(18 * 21 * 4, 0);
  const auto palette = TitlePalette8();
  for (uint32_t y = 0; y < 21; ++y)
    for (uint32_t x = 9; x < 18; ++x) {
      uint8_t* p = &cursor[(y * 18 + x) * 4];
      // Two colours, split at row 10, so that swapped or shifted rows would show up.
      const int entry = y < 10 ? 95 : 78;
      p[0] = palette[3 * entry], p[1] = palette[3 * entry + 1], p[2] = palette[3 * entry + 2];
      p[3] = 255;
    }
  // Byte 3 is the alpha of the top left pixel. At 100 of 255 it must still be read as entry 0.
  cursor[3] = 100;  // nearly transparent: still transparent
  std::string error;
  ASSERT_TRUE(WriteRgbPng((source_ / "cursor.png").string(), 18, 21, cursor, true, error));
  // Font sheet: the default font with 'Q' changed to a full block.
  std::vector<uint8_t> sheet(128 * 224 * 3, 0);
  // The sheet holds 16 by 16 glyphs of 8 by 14 pixels, and the high bit of a font byte is the
  // leftmost pixel. 'Q' is code 81, so its cell is row 5, column 1: x 8 to 15, y 70 to 83. Lit
  // pixels get only green, at 200, so the reader must accept a colour other than white.
  const auto& font = DefaultFont();
  for (uint32_t code = 0; code < 256; ++code)
    for (uint32_t r = 0; r < 14; ++r)
      for (uint32_t b = 0; b < 8; ++b)
        if (code == 'Q' || (font[code * 14 + r] & (0x80 >> b)))
          sheet[((code / 16 * 14 + r) * 128 + code % 16 * 8 + b) * 3 + 1] = 200;
  ASSERT_TRUE(WriteRgbPng((source_ / "font.png").string(), 128, 224, sheet, false, error));

  const SourceResult read = ReadSource(source_, {});
  ASSERT_TRUE(read.issue) << read.error;
  for (uint32_t y = 0; y < 21; ++y)
    for (uint32_t x = 0; x < 18; ++x)
      ASSERT_EQ(read.issue->cursor[y * 18 + x], x < 9 ? 0 : y < 10 ? 95 : 78) << x << "," << y;
  // All glyphs are compared, so a cell read from the wrong place fails even though only 'Q' was
  // changed.
  for (uint32_t code = 0; code < 256; ++code)
    for (uint32_t r = 0; r < 14; ++r)
      ASSERT_EQ(read.issue->font[code * 14 + r], code == 'Q' ? 0xFF : font[code * 14 + r]);
}

TEST(DefaultFont, ShowsEveryCharacterOfTheSourceSet) {
  const auto& font = DefaultFont();
  // A glyph is 14 bytes, one for each row, and is blank when all of them are zero.
  auto blank = [&](int c) {
    return std::all_of(&font[c * 14], &font[c * 14 + 14], [](uint8_t b) { return b == 0; });
  };
  EXPECT_TRUE(blank(0));
  EXPECT_TRUE(blank(0x20));
  for (int c = 0x21; c <= 0x7E; ++c) EXPECT_FALSE(blank(c)) << c;
  for (int c : {0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA0, 0xA1, 0x86, 0x8D, 0x91, 0x92, 0xA4,
                0xA2, 0x9E, 0xA6, 0xA7})
    EXPECT_FALSE(blank(c)) << c;
  // Glyph 17: a solid triangle pointing left, widest in its middle row.
  const uint8_t* g = &font[17 * 14];
  // 0xFE is seven pixels from the left edge, the full width of the triangle.
  EXPECT_EQ(*std::max_element(g, g + 14), 0xFE);
  // 0x02 is the rightmost pixel of 0xFE. The row above the widest one has it set too, so the
  // upright side is on the right and the tip on the left.
  EXPECT_EQ(g[std::max_element(g, g + 14) - g - 1] & 0x02, 0x02);
  // The capital N with acute: the acute of the capital C with acute above an N
  // (Debian's font has an L with cedilla there).
  const uint8_t* n_acute = &font[0xA5 * 14];
  const uint8_t* c_acute = &font[0x95 * 14];
  // Rows 1 and 2 hold the accent, so they must match those of the other letter.
  EXPECT_EQ(n_acute[1], c_acute[1]);
  EXPECT_EQ(n_acute[2], c_acute[2]);
  const uint8_t* n = &font[size_t{'N'} * 14];
  const uint8_t first_row_of_n = *std::find_if(n, n + 14, [](uint8_t b) { return b != 0; });
  // The search starts at row 3, below the accent, and looks for the top row of a plain N there.
  EXPECT_NE(std::find(n_acute + 3, n_acute + 14, first_row_of_n), n_acute + 14);
  EXPECT_EQ(n_acute[13], 0);
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
  EXPECT_EQ(RunTool({"--help"}).code, 0);
  EXPECT_EQ(RunTool({"pack", "--help"}).code, 0);
  EXPECT_EQ(RunTool({"check", "--help"}).code, 0);
  const RunResult version = RunTool({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_NE(version.out.find("foliant-issue "), std::string::npos);
  EXPECT_NE(RunTool({"--help"}).out.find("66  an input missing"), std::string::npos);
  // In turn: no command, an unknown command, pack without an output, check without a file, and
  // check with two files.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{},
                                              {"frobnicate"},
                                              {"pack", "src"},
                                              {"check"},
                                              {"check", "a", "b"}})
    EXPECT_EQ(RunTool(bad).code, 64) << bad.size();
  const RunResult missing = RunTool({"check", "/nonexistent/issue.dat"});
  EXPECT_EQ(missing.code, 66);
  // The whole message is compared, so any change of its wording or prefix has to be made here as
  // well.
  EXPECT_EQ(missing.err, "foliant-issue check: /nonexistent/issue.dat: no such file\n");
  EXPECT_EQ(RunTool({"unpack", "/nonexistent/issue.dat", "-o", "x"}).code, 66);
}

// The codes and meanings of "Exit codes:" in `help`: "1" -> "not found".
std::map<int, std::string> ExitCodesOf(const std::string& help) {
  std::map<int, std::string> codes;
  const size_t start = help.find("\nExit codes:\n");
  if (start == std::string::npos) return codes;
  // 13 is the length of the heading with both its line breaks, so reading starts at the first
  // code.
  std::istringstream lines(help.substr(start + 13));
  // Stays -1 until a code has been read, so that a continuation line before any code is ignored.
  int last = -1;
  // The table ends at the first line that is not indented by two spaces, such as an empty one.
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
    if (std::isdigit(static_cast<unsigned char>(line[2]))) {
      last = std::stoi(line.substr(2));
      // The meaning starts at column 6: "  66  an input missing" gives 66 and "an input missing".
      // A code line shorter than six characters would make substr throw.
      codes[last] = line.substr(6);
    } else if (last >= 0) {
      // A long meaning goes on in lines without a number; they are joined with one space, so a
      // phrase broken across lines can still be found.
      codes[last] += " " + line.substr(6);
    }
  }
  return codes;
}

TEST(CommandLine, EachCommandsHelpGivesItsOwnExitCodes) {
  TempDir dir;
  const fs::path source = dir.path() / "src", issue = dir.path() / "i.issue";
  fs::create_directory(source);
  WriteSmallSource(source);
  // The cases below need a good issue as input, so a failure here ends the test.
  ASSERT_EQ(RunTool({"pack", source.string(), "-o", issue.string()}).code, 0);
  const std::string missing = (dir.path() / "missing").string();
  // A run of each command and the meaning its help gives to the code it ends
  // with.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* meaning;  // a part of it
  };
  const Case cases[] = {
      {{"search", "ptak", issue.string()}, 1, "not found"},
      {{"search", "", issue.string()}, 64, "an empty pattern"},
      {{"check", issue.string(), "--no-tunes"}, 0, "no faults"},
      {{"check", missing}, 66, "missing"},
      {{"palette", "-o", (dir.path() / "p.txt").string()}, 64, ".gpl"},
      {{"new", source.string(), "--name", "X", "--number", "1", "--sections", "A,B,C,D"},
       73,
       "not an empty folder"},
      {{"unpack", issue.string(), "-o", source.string()}, 73, "DIR holds files"},
      {{"pack", source.string(), "-o", (source / "x.issue").string()}, 73, "inside SRC"},
      {{"text", missing}, 66, "missing"},
      {{"preview", missing, "-o", (dir.path() / "s.png").string(), "--once"}, 66, "SRC missing"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunTool(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << ": " << r.err;
    const auto codes = ExitCodesOf(RunTool({c.args[0], "--help"}).out);
    // Has to stop the test when the code is not listed, because at() below would throw.
    ASSERT_TRUE(codes.count(c.code)) << c.args[0] << " --help lacks " << c.code;
    EXPECT_NE(codes.at(c.code).find(c.meaning), std::string::npos)
        << c.args[0] << " " << c.code << ": " << codes.at(c.code);
  }
  // Every command lists codes of its own, not the tool's whole table.
  const auto whole = ExitCodesOf(RunTool({"--help"}).out);
  // Guards the comparison below: if the general table were not parsed, an empty map would differ
  // from every command's codes and prove nothing.
  ASSERT_TRUE(whole.count(73));
  for (const char* command : {"pack", "unpack", "check", "palette", "sheet", "new", "preview",
                              "text", "export", "search"}) {
    const auto codes = ExitCodesOf(RunTool({command, "--help"}).out);
    EXPECT_TRUE(codes.count(0) && codes.count(64)) << command;
    EXPECT_NE(codes, whole) << command;
    for (const auto& [code, meaning] : codes)
      EXPECT_EQ(meaning.find("pack some in the source"), std::string::npos) << command << code;
  }
}

// Every value of every command given empty is refused as a bad command
// line, before anything is read or written: never the current folder.
TEST(CommandLine, AnEmptyNameOrTextIsRefusedByEveryCommand) {
  TempDir dir;
  const fs::path source = dir.path() / "src", issue = dir.path() / "i.issue";
  fs::create_directory(source);
  WriteSmallSource(source);
  ASSERT_EQ(RunTool({"pack", source.string(), "-o", issue.string()}).code, 0);
  const std::string src = source.string(), is = issue.string();
  // Only builds a path. The folder "out" is not created here, so its absence later shows that no
  // refused command wrote there.
  auto out = [&](const char* name) { return (dir.path() / "out" / name).string(); };
  // Command lines that run; each value in turn is made empty.
  const std::vector<std::vector<std::string>> lines = {
      {"pack", src, "-o", out("a.issue")},
      {"unpack", is, "-o", out("u")},
      {"check", is},
      {"palette", "-o", out("p.gpl")},
      {"sheet", is, "-o", out("s.png"), "--pages", out("pages")},
      {"new", out("n"), "--name", "X", "--number", "1", "--sections", "A,B,C,D", "--exit", "E",
       "--tagline", "T"},
      {"preview", src, "-o", out("v.png"), "--at", "0", "--reader", "foliant", "--once"},
      {"text", is},
      {"export", is, "-o", out("e"), "--reader-url", "r", "--issue-url", "u.issue"},
      {"search", "x", is, is},
  };
  // The current folder belongs to the whole process, so it is kept here and put back for the tests
  // that follow.
  const fs::path here = fs::current_path();
  fs::current_path(dir.path());  // where an empty name would write
  for (const auto& line : lines) {
    // Starts after the command name. For pack, i = 1 empties the source and i = 3 the output,
    // while i = 2 is an option name and is skipped.
    for (size_t i = 1; i < line.size(); ++i) {
      if (line[i][0] == '-') continue;
      std::vector<std::string> args = line;
      args[i].clear();
      const RunResult r = RunTool(args);
      EXPECT_EQ(r.code, 64) << line[0] << " with " << (i > 1 ? line[i - 1] : "") << " ''\n"
                            << r.err;
    }
  }
  fs::current_path(here);
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
  // unpack with an empty folder name would have left this file in the current folder.
  EXPECT_FALSE(fs::exists(dir.path() / "section1.txt"));
  // The same lines as they are are good command lines.
  for (const auto& line : lines) EXPECT_NE(RunTool(line).code, 64) << line[0];
}

}  // namespace
}  // namespace foliant::issue_tool::testing
