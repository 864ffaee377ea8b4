// Every malformed source and every limit: one clear message naming the file
// (and line:column), exit 1, and no output file.
#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "png_io.h"
#include "source_reader.h"

namespace foliant::issue_tool::testing {
namespace {
namespace fs = std::filesystem;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  // The string is built from a range, so zero bytes inside binary data are kept.
  WriteText(file, std::string(bytes.begin(), bytes.end()));
}

// The default font as a sheet, with glyph `blank` cleared.
void WriteFontSheet(const fs::path& file, int blank) {
  std::vector<uint8_t> sheet(128 * 224, 0);
  const auto& font = DefaultFont();
  // The sheet has 16 glyphs to a row, and the highest bit of a font byte is the leftmost pixel.
  // Code 113 ('q') is in row 7, column 1, so its pixels start at x = 8, y = 98. A blank of -1
  // matches no code and leaves the sheet complete.
  for (int code = 0; code < 256; ++code)
    for (int r = 0; r < 14; ++r)
      for (int b = 0; b < 8; ++b)
        if (code != blank && (font[code * 14 + r] & (0x80 >> b)))
          sheet[(code / 16 * 14 + r) * 128 + code % 16 * 8 + b] = 1;
  std::string error;
  ASSERT_TRUE(
      WriteIndexedPng(file.string(), 128, 224, sheet, {0, 0, 0, 255, 255, 255}, false, error));
}

// Gives a well-formed picture of any size, so that a test meets the size check and not a decoding
// error.
void WriteGreyPng(const fs::path& file, uint32_t w, uint32_t h) {
  std::string error;
  ASSERT_TRUE(WriteRgbPng(file.string(), w, h, std::vector<uint8_t>(w * h * 3, 128), false, error));
}

// One way to spoil the small source. The name becomes part of the googletest name, so it must be
// unique and hold only letters and digits.
struct BadSource {
  const char* name;
  std::function<void(const fs::path&)> spoil;
  std::string message;  // the part of the message after "SRC/"
  int code = 1;         // a fault in the source; 66 for a missing file
};

class PackErrorTest : public ::testing::TestWithParam<BadSource> {};

TEST_P(PackErrorTest, GivesOneMessageAndNoFile) {
  TempDir dir;
  // The output has a folder of its own, so the final check that it is empty also catches a
  // temporary file under another name.
  const fs::path source = dir.path() / "src", out_dir = dir.path() / "out";
  fs::create_directory(source);
  fs::create_directory(out_dir);
  WriteSmallSource(source);
  GetParam().spoil(source);
  const fs::path out = out_dir / "issue.dat";
  const RunResult r = RunTool({"pack", source.string(), "-o", out.string()});
  EXPECT_EQ(r.code, GetParam().code);
  // Joining an empty path adds the trailing separator, so a table entry can start right at the
  // file name.
  const std::string expected = "foliant-issue pack: " + (source / "").string() + GetParam().message;
  // Only the start of the output is compared, so a table entry may stop in the middle of a
  // message.
  EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
  // One fault, with its source line and a caret when it has a line.
  size_t headlines = 0;
  // The prefix is 20 characters long, so at + 20 is where the message itself begins. Notes and
  // warnings carry the same prefix and are not counted as faults.
  for (size_t at = r.err.find("foliant-issue pack: "); at != std::string::npos;
       at = r.err.find("foliant-issue pack: ", at + 1))
    if (r.err.compare(at + 20, 5, "note:") != 0 && r.err.compare(at + 20, 8, "warning:") != 0)
      ++headlines;
  EXPECT_EQ(headlines, 1u) << r.err;
  EXPECT_TRUE(fs::is_empty(out_dir)) << "pack left a file behind";
}

const BadSource kBadSources[] = {
    {"BadUtf8", [](auto s) { WriteText(s / "section1.txt", "== T\nab\xC3(\n"); },
     "section1.txt:2:3: malformed UTF-8"},
    {"OverlongUtf8", [](auto s) { WriteText(s / "section2.txt", "== \xC0\xAF\n"); },
     "section2.txt:1:4: malformed UTF-8"},
    {"UnknownCharacter", [](auto s) { WriteText(s / "section1.txt", "== T\nCafé\n"); },
     "section1.txt:2:4: character U+00E9 'é' is not in the issue's character set"},
    {"UnknownCharacterInTitle", [](auto s) { WriteText(s / "section3.txt", "== ☺\nx\n"); },
     "section3.txt:1:4: character U+263A"},
    {"Tab", [](auto s) { WriteText(s / "section1.txt", "== T\na\tb\n"); },
     "section1.txt:2:2: a tab character"},
    {"TitleOf41",
     [](auto s) { WriteText(s / "section1.txt", "== " + std::string(41, 'x') + "\nx\n"); },
     "section1.txt:1:44: a title holds at most 40 characters"},
    {"TuneTitleOf41", [](auto s) { WriteText(s / "tunes.txt", std::string(41, 't') + "\n"); },
     "tunes.txt:1:41: a title holds at most 40 characters"},
    {"Article360",
     [](auto s) { WriteText(s / "section2.txt", "== Long\n" + Repeat("| x\n", 360)); },
     "section2.txt:361:1: the article of \"Long\" reaches its 360th line here"},
    // Empty lines count once text follows them; the 360th is named.
    {"Article360ByEmptyLines",
     [](auto s) { WriteText(s / "section2.txt", "== Long\nx\n" + Repeat("\n", 100'000) + "y\n"); },
     "section2.txt:361:1: the article of \"Long\" reaches its 360th line here"},
    {"Article360ByOneLongWord",
     [](auto s) { WriteText(s / "section2.txt", "== Long\n" + std::string(1'000'000, 'w')); },
     "section2.txt:2:15797: the article of \"Long\" reaches its 360th line here"},
    {"Article360ByPagePadding",
     [](auto s) {
       WriteText(s / "section2.txt", "== Long\n" + Repeat("x\n{page}\n", 20) + "end\n");
     },
     "section2.txt:41:1: the article of \"Long\" reaches its 360th line"},
    {"Entry19", [](auto s) { WriteText(s / "section4.txt", Repeat("== E\nx\n", 19)); },
     "section4.txt:37:1: a 19th entry: a section holds at most 18"},
    {"Tune4", [](auto s) { WriteText(s / "tunes.txt", "a\nb\n# c\nd\ne\n"); },
     "tunes.txt:5:1: a 4th tune"},
    {"NoTunes", [](auto s) { WriteText(s / "tunes.txt", "# none\n\n"); },
     "tunes.txt: no tune titles"},
    {"MissingSection", [](auto s) { fs::remove(s / "section3.txt"); }, "section3.txt: missing", 66},
    {"MissingTunes", [](auto s) { fs::remove(s / "tunes.txt"); }, "tunes.txt: missing", 66},
    {"MissingTitle", [](auto s) { fs::remove(s / "title.png"); }, "title.png: missing", 66},
    {"TitleNotPng", [](auto s) { WriteText(s / "title.png", "GIF89a"); },
     "title.png: not a PNG file"},
    {"TitleTruncatedPng",
     [](auto s) {
       auto b = ReadBytes(s / "title.png");
       // Half the file still has the PNG signature, so it gets past the "not a PNG file" check and
       // fails in decoding.
       b.resize(b.size() / 2);
       WriteBytes(s / "title.png", b);
     },
     "title.png: broken PNG"},
    {"TitleWrongSize", [](auto s) { WriteGreyPng(s / "title.png", 320, 200); },
     "title.png: the title picture is 320 x 200 pixels; it must be 640 x 480"},
    {"CursorWrongSize", [](auto s) { WriteGreyPng(s / "cursor.png", 16, 16); },
     "cursor.png: the cursor is 16 x 16 pixels; it must be 18 x 21"},
    {"FontSheetWrongSize", [](auto s) { WriteGreyPng(s / "font.png", 128, 256); },
     "font.png: the font sheet is 128 x 256 pixels"},
    {"TwoFonts",
     [](auto s) {
       // The sheet is complete and font.psf is no font at all, yet the message must be about
       // having two fonts: the clash has to be found before either file's content is faulted.
       WriteFontSheet(s / "font.png", -1);
       WriteText(s / "font.psf", "x");
     },
     "font.png: the folder holds font.psf too; give one font"},
    {"BlankGlyphInText",
     [](auto s) {
       // The small source's section 1 has no q, so the first use of the blank glyph is the one in
       // "quiz".
       WriteFontSheet(s / "font.png", 'q');
       WriteText(s / "section2.txt", "== T\nquiz\n");
     },
     "section2.txt:2:1: character U+0071 'q' has a blank glyph in font.png"},
    {"BlankBackLineGlyph", [](auto s) { WriteFontSheet(s / "font.png", 17); },
     "font.png: glyph 17 is blank"},
    {"PsfOf16Rows", [](auto s) { WriteBytes(s / "font.psf", MakePsf2(16, {})); },
     "font.psf: the font's glyphs are 8 x 16; they must be 8 x 14"},
    {"PsfBroken", [](auto s) { WriteText(s / "font.psf", "not a font"); },
     "font.psf: not a PSF1 or PSF2 font"},
    {"TextBeforeFirstEntry",
     [](auto s) { WriteText(s / "section1.txt", "# c\n\nHello\n== T\nx\n"); },
     "section1.txt:3:1: text before the first \"== title\" line"},
    {"VerbatimOf45",
     [](auto s) { WriteText(s / "section1.txt", "== T\n| " + std::string(45, 'v') + "\n"); },
     "section1.txt:2:47: a verbatim line holds at most 44 characters"},
    {"VerbatimWithoutSpace", [](auto s) { WriteText(s / "section1.txt", "== T\n|x\n"); },
     "section1.txt:2:2: a verbatim line starts with \"| \""},
    {"PictureOfTwoDigits", [](auto s) { WriteText(s / "section1.txt", "== T\n  {picture 12}\n"); },
     "section1.txt:2:3: a picture marker is {picture NNN}"},
    {"UnknownDirective", [](auto s) { WriteText(s / "section1.txt", "== T\n{chapter}\n"); },
     "section1.txt:2:1: unknown directive"},
    {"WordPictureInText",
     [](auto s) { WriteText(s / "section1.txt", "== T\nThe picture shows\n"); },
     "section1.txt:2:5: \"picture\" not followed by three digits"},
    {"WrappedPictureRunsPastLine",
     [](auto s) {
       // 36 letters and "picture1" fill the 44 columns exactly, which leaves no room for two more
       // digits. The word starts at column 2 + 36 + 1 = 39.
       WriteText(s / "section1.txt", "== T\n| " + std::string(36, 'a') + "picture1\n");
     },
     "section1.txt:2:39: \"picture\" not followed by three digits"},
    {"SecondPicture",
     [](auto s) { WriteText(s / "section1.txt", "== T\n| picture001 and picture002\n"); },
     "section1.txt:2:18: a second \"picture\""},
    {"LineStartsWithEndMarker",
     [](auto s) { WriteText(s / "section1.txt", "== T\nfirst\n\nd2d here\n"); },
     "section1.txt:4:1: an article line that begins with \"d2d\""},
    {"WrappedLineStartsWithEndMarker",
     [](auto s) { WriteText(s / "section1.txt", "== T\n" + std::string(40, 'a') + " d2d2\n"); },
     "section1.txt:2:42: an article line that begins with \"d2d\""},
    {"EntryWithoutText", [](auto s) { WriteText(s / "section1.txt", "== T\n\n# c\n== U\nx\n"); },
     "section1.txt:1:1: the entry \"T\" has no text"},
    {"TooManyRecords",
     [](auto s) {
       // 18 entries of 182 lines: 24 list records and 18 x 183 article records.
       WriteText(s / "section1.txt", Repeat("== E\n" + Repeat("| x\n", 182), 18));
       WriteText(s / "section2.txt", "");
       WriteText(s / "section4.txt", "");
       WriteText(s / "tunes.txt", "t\n");
     },
     "section1.txt:3112:1: this article does not fit: the issue needs 3318 text records"},
};

INSTANTIATE_TEST_SUITE_P(Sources, PackErrorTest, ::testing::ValuesIn(kBadSources),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackLimits, EverythingJustInsideTheLimitsPacks) {
  // The counterpart of the table above: titles, article length, entries, tunes and records are all
  // at their highest allowed value in one source.
  TempDir dir;
  const fs::path source = dir.path() / "src";
  fs::create_directory(source);
  WriteSmallSource(source);
  // 18 entries with 3,244 lines, the first of 359: with the lists (19 + 1 +
  // 1 + 1 records) and 3 tunes (4) that is all 3,288 records.
  std::string text = "== " + std::string(40, 'T') + "\n" + Repeat("| x\n", 359);
  // The lines add up as 359 + 16 x 169 + 181 = 3244. One more record for each of the 18 entries
  // makes 3262, and the 26 list and tune records bring it to 3,288.
  for (int e = 1; e < 17; ++e) text += "== E\n" + Repeat("| x\n", 169);
  text += "== Last\n" + Repeat("| x\n", 181);
  WriteText(source / "section1.txt", text);
  WriteText(source / "section2.txt", "");
  WriteText(source / "section3.txt", "");
  WriteText(source / "section4.txt", "");
  WriteText(source / "tunes.txt", std::string(40, 'a') + "\nb\nc\n");
  const fs::path out = dir.path() / "issue.dat";
  const RunResult r = RunTool({"pack", source.string(), "-o", out.string()});
  // Fatal, because the check below needs the file that pack wrote.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("3,288 of 3,288 records used"), std::string::npos) << r.out;
  EXPECT_EQ(RunTool({"check", "--no-tunes", out.string()}).code, 0);
}

TEST(PackOutput, AFailedPackLeavesAnOldFileAsItWas) {
  TempDir dir;
  const fs::path source = dir.path() / "src";
  fs::create_directory(source);
  WriteSmallSource(source);
  const fs::path out = dir.path() / "issue.dat";
  ASSERT_EQ(RunTool({"pack", source.string(), "-o", out.string()}).code, 0);
  const auto old = ReadBytes(out);
  // Text before the first heading is a fault in the source, so this pack ends with 1 after a good
  // file is already in place.
  WriteText(source / "section1.txt", "oops\n");
  EXPECT_EQ(RunTool({"pack", source.string(), "-o", out.string()}).code, 1);
  // Compared byte for byte, so a partly overwritten file would fail as well as a missing one.
  EXPECT_EQ(ReadBytes(out), old);
}

TEST(PackOutput, NamesAFileInTheWayOfItsFolderAndMakesNoneForABadSource) {
  TempDir dir;
  const fs::path source = dir.path() / "src";
  fs::create_directory(source);
  WriteSmallSource(source);
  WriteText(dir.path() / "plain", "a file");
  // The plain file stands two levels above the output. The message has to name it, not the folder
  // "sub" below it.
  const fs::path out = dir.path() / "plain" / "sub" / "issue.dat";
  const RunResult r = RunTool({"pack", source.string(), "-o", out.string()});
  EXPECT_EQ(r.code, 73);
  EXPECT_NE(r.err.find((dir.path() / "plain").string() + ": is a regular file, not a folder"),
            std::string::npos)
      << r.err;
  const fs::path missing = dir.path() / "no-such-folder" / "issue.dat";
  // Here the source itself is missing, which gives 66, and the output's missing folder must not be
  // left behind by a run that had nothing to write.
  EXPECT_EQ(RunTool({"pack", (dir.path() / "nothing").string(), "-o", missing.string()}).code, 66);
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

}  // namespace
}  // namespace foliant::issue_tool::testing
