// The editor's workbench around pack: every fault in one run, the
// typographic characters, the tunes beside the issue, the safety of the
// outputs and the smaller syntax of the source.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>

#include "fixture.h"
#include "issue_text.h"
#include "page_renderer.h"
#include "png_io.h"
#include "source_reader.h"
#include "text_codec.h"
#include "title_mapping.h"

namespace foliant::issue_tool::testing {
namespace {
namespace fs = std::filesystem;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Passes binary data through the text writer. The range constructor keeps zero bytes, which a C
// string would end at.
void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  WriteText(file, std::string(bytes.begin(), bytes.end()));
}

// A ProTracker module of one empty pattern; `mark` at offset 1080.
std::vector<uint8_t> Module(const char* mark = "M.K.", uint8_t tag = 0) {
  // 20 bytes of title, 31 samples of 30 bytes, 2 bytes and 128 positions make 1080. After them
  // come the 4 bytes of the mark and one pattern of 64 rows, 4 channels and 4 bytes a note, in all
  // 2108 bytes.
  constexpr size_t kHeader = 20 + 31 * 30 + 2 + 128;
  std::vector<uint8_t> mod(kHeader + 4 + 64 * 4 * 4, 0);
  mod[0] = tag;  // a title byte, to tell modules apart
  // Offset 950 holds the song length, here one position. The position table stays zero, so that
  // position plays pattern 0.
  mod[20 + 31 * 30] = 1;
  mod[20 + 31 * 30 + 1] = 127;
  // Copies four characters without a check, so `mark` must have at least four.
  std::copy(mark, mark + 4, mod.begin() + long(kHeader));
  return mod;
}

// A module in another format. The tests below use it as the tune that the sound kit refuses.
std::vector<uint8_t> XmFixture() {
  return ReadBytes(fs::path(FOLIANT_TEST_DATA) / "xm-with-mk-signature.xm");
}

// Lines of `err` that start a fault (not its source line, caret or notes).
std::vector<std::string> Headlines(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    const std::string p = "foliant-issue pack: ";
    // rfind from position 0 tests whether the line begins with the prefix. Source lines and carets
    // lack it and drop out here.
    if (line.rfind(p, 0) != 0) continue;
    const std::string rest = line.substr(p.size());
    // Notes, warnings and the closing total carry the same prefix but are no faults. The line "and
    // N more faults" is not filtered out, so a capped run counts one more than the faults it
    // lists.
    if (rest.rfind("note:", 0) == 0 || rest.rfind("warning:", 0) == 0 ||
        rest.find(" faults; nothing written") != std::string::npos)
      continue;
    out.push_back(rest);
  }
  return out;
}

// Gives each test a small source that packs and an empty output folder. The two lie side by side
// because pack refuses an output inside its source. Pack() writes to the same issue() each time,
// so a second call in a test meets the outputs of the first.
class Workbench : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = dir_.path() / "src";
    out_dir_ = dir_.path() / "out";
    fs::create_directory(source_);
    fs::create_directory(out_dir_);
    WriteSmallSource(source_);
  }
  RunResult Pack(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"pack", source_.string(), "-o", issue().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args);
  }
  // Writes the tunes as 1.mod to 3.mod. The first byte of each is its number, so a test can tell
  // whether m2.dat really came from 2.mod.
  void AddTunes() {
    fs::create_directory(source_ / "tunes");
    for (int k = 1; k <= 3; ++k)
      WriteBytes(source_ / "tunes" / (std::to_string(k) + ".mod"), Module("M.K.", uint8_t(k)));
  }
  fs::path issue() const { return out_dir_ / "my.issue"; }

  TempDir dir_;
  fs::path source_, out_dir_;
};

TEST_F(Workbench, ThirtyFaultsOfManyKindsInOneRun) {
  WriteText(
      source_ / "section1.txt",
      "stray text\n"  // 1 before a title
      "== " +
          std::string(41, 'T') +
          "\n"  // 2 title of 41
          "a \xE2\x80\x94 \xE2\x80\x93 \xE2\x80\x9E \xE2\x80\x9D \xE2\x80\x9C "
          "\xE2\x80\x9A \xE2\x80\x99 \xE2\x80\x98 \xE2\x80\xA6 \xC2\xA0 z\n"  // 3-12 typographic
          "a\tb\n"                                                            // 13 tab
          "smile \xE2\x98\xBA and caf\xC3\xA9\n"                              // 14, 15
          "| " +
          std::string(45, 'v') +
          "\n"                  // 16 verbatim of 45
          "|x\n"                // 17 no space
          "{chapter}\n"         // 18
          "{picture 12}\n"      // 19
          "d2d at the start\n"  // 20
          "\n"
          "the picture shows\n"              // 21
          "| picture001 and picture002\n");  // 22
  // 0xB3 and 0xB9 are UTF-8 continuation bytes without a lead byte, so the line cannot be decoded.
  // The two together count as one fault.
  WriteText(source_ / "section2.txt",
            "== Two\nok\nbad \xB3\xB9 bytes\n"  // 23 not UTF-8
            "== Stra\xC3\x9F"
            "e\nx\n"                                                      // 24 ß
            "{ pag }\n");                                                 // 25
  WriteText(source_ / "section3.txt", "== Empty\n== X\n\xC2\xBFque?\n");  // 26, 27 (¿ é)
  WriteText(source_ / "section4.txt", "== U\n\xC3\xBC \xC2\xA9\n");       // 28, 29
  WriteText(source_ / "tunes.txt", "a\nb\nc\nd\n");                       // 30
  // Packs with faults in five files at once: a reader that stopped at its first fault, or at the
  // first bad file, would fail the count below.
  const RunResult r = Pack();
  EXPECT_EQ(r.code, 1);
  const auto heads = Headlines(r.err);
  EXPECT_EQ(heads.size(), 30u) << r.err;
  // Each fault on a line is followed by that line and a caret under its
  // column.
  EXPECT_NE(
      r.err.find("section1.txt:5:7: character U+263A '☺' is not in the issue's character "
                 "set (ASCII and the 18 Polish letters)\n    smile ☺ and café\n          ^\n"),
      std::string::npos)
      << r.err;
  // Counts the lines whose one visible character is a caret at the very end, after an indent of at
  // least four. One for each fault means that no fault came without its place. In the example
  // above the column is 7, so the caret follows 4 + 6 blanks.
  size_t carets = 0;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);)
    carets +=
        line.size() > 4 && line.back() == '^' && line.find_first_not_of(' ') == line.size() - 1;
  EXPECT_EQ(carets, 30u);
  EXPECT_NE(r.err.find("U+00A0 no-break space"), std::string::npos);
  EXPECT_NE(r.err.find("note: dashes, curly quotes"), std::string::npos);
  EXPECT_NE(r.err.find("convert it with `iconv -f cp1250 -t utf-8`"), std::string::npos);
  EXPECT_NE(r.err.find("30 faults; nothing written"), std::string::npos);
  // The faults must be found before the first output is opened, so a failed run leaves no
  // half-written issue.
  EXPECT_TRUE(fs::is_empty(out_dir_));

  // The typographic ones and the tab are gone with --transliterate; the
  // rest stay.
  const RunResult t = Pack({"--transliterate"});
  EXPECT_EQ(t.code, 1);
  // 30 faults less the 10 typographic characters and the tab leave 19.
  EXPECT_EQ(Headlines(t.err).size(), 19u) << t.err;
  EXPECT_EQ(t.err.find("U+2014"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(out_dir_));
}

TEST_F(Workbench, RepeatsAreCountedOnTheFirstAndTheFaultsCapped) {
  WriteText(
      source_ / "section2.txt",
      "== T\n" + Repeat("a \xE2\x80\x94 b\n", 7) + Repeat("x\xC3\xA9\n", 150) + [] {
        std::string s;  // 110 letters of the Cyrillic alphabet, one a line
        // Different letters are needed here: repeats of one character fold into one fault and
        // could not reach the cap.
        for (char32_t c = 0x410; c < 0x410 + 110; ++c) {
          AppendUtf8(s, c);
          s += "\n";
        }
        return s;
      }());
  // The dash on 7 lines is one fault, the é on 150 lines another, and the 110 letters are one
  // each: 112 faults, of which 100 are shown and 12 counted. The dash names its first place and
  // five more, then "..." stands for the seventh, 8:3.
  const RunResult r = Pack();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("section2.txt:2:3: character U+2014 '—' is not in the issue's character set "
                       "(ASCII and the 18 Polish letters), 7 times; first here, then at 3:3, 4:3, "
                       "5:3, 6:3, 7:3, ..."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Headlines(r.err).size(), 101u);  // 100 faults and "and N more"
  EXPECT_NE(r.err.find("and 12 more faults"), std::string::npos) << r.err;
}

TEST_F(Workbench, TransliterationTellsWhatItChanged) {
  WriteText(source_ / "section2.txt",
            "== Dash \xE2\x80\x94 title\n\xE2\x80\x9ETak\xE2\x80\x9D, rzek\xC5\x82"
            "\xE2\x80\xA6 \xE2\x80\x94 no\xC2\xA0i\n");
  const RunResult r = Pack({"--transliterate"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The changes are listed by code point and not in the order of the text, and counted over title
  // and body together: 1 + 2 + 1 + 1 + 1 = 6.
  EXPECT_NE(r.out.find("transliterated 1 x U+00A0 no-break space to ' ', 2 x U+2014 '—' to '-', "
                       "1 x U+201D '”' to '\"', 1 x U+201E '„' to '\"', 1 x U+2026 '…' to '...' "
                       "(6 characters in all)"),
            std::string::npos)
      << r.out;
  // Reads the source again without packing, to check the bytes themselves and not just the report.
  const SourceResult read = ReadSource(source_, {.transliterate = true});
  ASSERT_TRUE(read.issue);
  const Entry& e = read.issue->sections[1][0];
  // The title is longer than its text, so just the 12 characters of "Dash - title" are compared.
  EXPECT_EQ(std::string(e.title.begin(), e.title.begin() + 12), "Dash - title");
  // ł is the byte 0x92 in the issue's encoding. The ellipsis becomes three characters, so a
  // changed line can grow longer than the source line.
  const std::string expected = "\"Tak\", rzek\x92... - no i";
  EXPECT_EQ(std::string(e.lines[0].begin(), e.lines[0].begin() + long(expected.size())), expected);
}

TEST_F(Workbench, TabsAreExpandedWithTransliterateAndNamedWithoutIt) {
  // The text has four tabs, but the one in the # comment is not counted: 1 in the first line and 2
  // in the last make the 3 that both runs report.
  WriteText(source_ / "section2.txt", "== T\n| a\tb\n# a\tcomment\n|\t\tc\n");
  RunResult r = Pack();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("a tab character: use spaces, 3 times"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("note: pack with --transliterate to expand tabs to spaces"),
            std::string::npos)
      << r.err;
  r = Pack({"--transliterate"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find((source_ / "section2.txt").string() +
                       ": expanded 3 tabs to spaces, to the next multiple of 8 columns\n"),
            std::string::npos)
      << r.out;
}

// Source syntax: each case packs, and section 2's first entry reads as given.
struct SyntaxCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::string text;
  std::vector<std::string> lines;  // the article's lines, trailing spaces trimmed
  bool transliterate = false;
};

class SourceSyntax : public ::testing::TestWithParam<SyntaxCase> {};

// Puts the case's text under a title in section 2 and reads the source directly, so the lines are
// compared before any issue is built. The other files come from the small source and must be free
// of faults.
TEST_P(SourceSyntax, ReadsAsWritten) {
  TempDir dir;
  WriteSmallSource(dir.path());
  WriteText(dir.path() / "section2.txt", "== T\n" + GetParam().text);
  const SourceResult read = ReadSource(dir.path(), {.transliterate = GetParam().transliterate});
  ASSERT_TRUE(read.issue) << RenderFaults(read, "");
  std::vector<std::string> lines;
  for (const Line& l : read.issue->sections[1][0].lines) {
    std::string s(l.begin(), l.end());
    // For a line of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole line is
    // erased and compares as empty.
    s.erase(s.find_last_not_of(' ') + 1);
    lines.push_back(s);
  }
  EXPECT_EQ(lines, GetParam().lines);
}

// In the tab cases the columns count from the start of the source line, marker included. In "|\tx"
// the tab runs from column 1 to 8; the marker and one blank are then taken off, leaving 6 blanks
// before the x. In "| a\tb" it runs from 3 to 8, so 5 blanks. In "| abcdef\tc" it starts on column
// 8, a stop already, and goes on to 16, so 8 blanks.
const SyntaxCase kSyntax[] = {
    {"VerbatimTrailingSpacesAreNoColumns",
     "| " + std::string(44, 'v') + "      \n",
     {std::string(44, 'v')}},
    {"PageWithSpaces", "one\n{ page }\ntwo\n",
     [] {
       std::vector<std::string> v{"one"};
       v.resize(18);
       v.push_back("two");
       return v;
     }()},
    // A verbatim space is a line the article keeps, even at its start.
    {"VerbatimSpaceKeepsALeadingEmptyLine", "|  \nx\n", {"", "x"}},
    {"PictureWithSpaces", "{  picture 123 }\n", {"picture123"}},
    {"ForcedBreaks",
     "Roses are red, \\\nviolets blue \\\n\\\nthe end\n",
     {"Roses are red,", "violets blue", "the end"}},
    {"BackslashInsideALineStays", "a\\b c\n", {"a\\b c"}},
    // A base letter and a combining mark are the one letter (normal form C).
    {"DecomposedLetters", "Z\xCC\x87o\xCC\x81\xC5\x82w a\xCC\xA8\n", {"\xA1\xA2\x92w \x86"}},
    // --transliterate expands a tab to the next multiple of 8 columns of the
    // source line, as an editor shows it; a composed letter is one column.
    {"TabsToTheNextStopOfEight",
     "|\tx\n| a\tb\n| abcdef\tc\n| Z\xCC\x87\td\n",
     {std::string(6, ' ') + "x", "a" + std::string(5, ' ') + "b",
      "abcdef" + std::string(8, ' ') + "c", "\xA1" + std::string(5, ' ') + "d"},
     true},
    {"TabsInAParagraphAreSpaces", "one\ttwo\n", {"one two"}, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, SourceSyntax, ::testing::ValuesIn(kSyntax),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Workbench, TunesGoBesideTheIssueAndComeBackWithUnpack) {
  AddTunes();
  RunResult r = Pack();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("wrote 3 tunes beside it (m1.dat to m3.dat) and MIDAS.CFG"),
            std::string::npos)
      << r.out;
  // The outputs must be byte for byte the tunes of the source, in the order of their numbers.
  for (int k = 1; k <= 3; ++k)
    EXPECT_EQ(ReadBytes(out_dir_ / ("m" + std::to_string(k) + ".dat")), Module("M.K.", uint8_t(k)));
  EXPECT_EQ(ReadBytes(out_dir_ / "MIDAS.CFG").size(), 14u);
  r = RunTool({"check", issue().string()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("MIDAS.CFG and 3 tune file(s) load"), std::string::npos) << r.out;

  // The round trip: unpack brings the tunes back, pack gives the same bytes.
  const fs::path again = dir_.path() / "again", second = dir_.path() / "second";
  // The second issue gets a folder of its own, so its tunes cannot be taken for those the first
  // pack left. Pack is given a folder that exists, while unpack is left to make `again` itself.
  fs::create_directory(second);
  ASSERT_EQ(RunTool({"unpack", issue().string(), "-o", again.string()}).code, 0);
  EXPECT_EQ(ReadBytes(again / "tunes" / "2.mod"), Module("M.K.", 2));
  ASSERT_EQ(RunTool({"pack", again.string(), "-o", (second / "my.issue").string()}).code, 0);
  // Unpacking and packing again must lose nothing: the issue comes out with the same bytes.
  EXPECT_EQ(ReadBytes(second / "my.issue"), ReadBytes(issue()));
  EXPECT_EQ(ReadBytes(second / "m3.dat"), Module("M.K.", 3));

  // Other tunes beside the output stay unless --force.
  WriteBytes(source_ / "tunes" / "2.mod", Module("FLT4", 9));
  r = Pack();
  EXPECT_EQ(r.code, 73);
  EXPECT_NE(r.err.find("m2.dat: holds another tune than"), std::string::npos) << r.err;
  // The refused run must leave the old tune in place; with --force below the new one takes over.
  EXPECT_EQ(ReadBytes(out_dir_ / "m2.dat"), Module("M.K.", 2));
  EXPECT_EQ(Pack({"--force"}).code, 0);
  EXPECT_EQ(ReadBytes(out_dir_ / "m2.dat"), Module("FLT4", 9));
}

TEST_F(Workbench, CheckNamesTunesTheKitRefusesOrThatAreMissing) {
  AddTunes();
  ASSERT_EQ(Pack().code, 0);
  // Spoils the outputs after a good pack: tune 2 is a file the kit refuses and tune 3 is gone.
  // Check has to report both in one run and say nothing of tune 1.
  WriteBytes(out_dir_ / "m2.dat", XmFixture());
  fs::remove(out_dir_ / "m3.dat");
  const RunResult r = RunTool({"check", issue().string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("m2.dat: the sound kit refuses it (Invalid module file): the reader ends "
                       "with the kit's error when tune 2 is chosen"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("m3.dat: missing: the reader ends with the kit's error when tune 3 is "
                       "chosen"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("m1.dat"), std::string::npos) << r.out;
  // Without the tunes the same folder passes, so the faults above come from the tunes and not from
  // the issue.
  EXPECT_EQ(RunTool({"check", "--no-tunes", issue().string()}).code, 0);
  fs::remove(out_dir_ / "MIDAS.CFG");
  EXPECT_NE(RunTool({"check", issue().string()}).out.find("MIDAS.CFG: missing"), std::string::npos);

  // Pack refuses such a tune in the source, and a missing one.
  WriteBytes(source_ / "tunes" / "2.mod", XmFixture());
  fs::remove(source_ / "tunes" / "3.mod");
  // --force allows existing outputs to be replaced; it does not let a refused or missing tune of
  // the source through. Both faults are reported in one run, in the order of the tunes.
  const RunResult p = Pack({"--force"});
  EXPECT_EQ(p.code, 1);
  const auto heads = Headlines(p.err);
  ASSERT_EQ(heads.size(), 2u) << p.err;
  EXPECT_NE(heads[0].find("tunes/2.mod: the sound kit refuses it: Invalid module file"),
            std::string::npos)
      << heads[0];
  EXPECT_NE(heads[1].find("tunes/3.mod: missing: tune 3 of tunes.txt needs it"), std::string::npos);
}

TEST_F(Workbench, OutputsNeverGoOverTheSource) {
  // Three ways to point into the source: a new file, a file that pack reads, and the folder
  // itself.
  for (const fs::path& bad : {source_ / "my.issue", source_ / "section1.txt", source_}) {
    const RunResult r = RunTool({"pack", source_.string(), "-o", bad.string()});
    EXPECT_EQ(r.code, 73) << bad;
    EXPECT_NE(r.err.find("the output is inside the source folder"), std::string::npos) << r.err;
  }
  // A source file that lies elsewhere, through a link in SRC, is no output.
  const fs::path elsewhere = dir_.path() / "elsewhere.txt";
  fs::rename(source_ / "section1.txt", elsewhere);
  // Now the output path lies outside the source folder, so a comparison of paths would let it
  // pass. Pack has to see that it is the very file section1.txt leads to.
  fs::create_symlink(elsewhere, source_ / "section1.txt");
  const RunResult linked = RunTool({"pack", source_.string(), "-o", elsewhere.string()});
  EXPECT_EQ(linked.code, 73);
  EXPECT_NE(linked.err.find("is the source file"), std::string::npos) << linked.err;
  // Read through the link: the refused run must not have emptied the file.
  EXPECT_EQ(ReadBytes(source_ / "section1.txt").empty(), false);
  fs::remove(source_ / "section1.txt");
  // Puts the real file back in the source for the packs below.
  fs::rename(elsewhere, source_ / "section1.txt");
  EXPECT_FALSE(fs::exists(source_ / "my.issue"));

  // Unpack asks for --force before writing into a folder with files, and
  // leaves one font there.
  ASSERT_EQ(Pack().code, 0);
  // Unpack writes the font as font.png. A font.psf left beside it would give the folder two fonts,
  // which pack refuses, so --force must remove the old one.
  WriteText(source_ / "font.psf", "an old font");
  RunResult r = RunTool({"unpack", issue().string(), "-o", source_.string()});
  EXPECT_EQ(r.code, 73);
  EXPECT_NE(r.err.find("the folder holds files already (title.png, "), std::string::npos);
  // The refusal comes before any change: the old font is still there.
  EXPECT_TRUE(fs::exists(source_ / "font.psf"));
  r = RunTool({"unpack", issue().string(), "-o", source_.string(), "--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(source_ / "font.psf"));
  EXPECT_TRUE(fs::exists(source_ / "font.png"));
  // Shows that the folder can be packed after the forced unpack. The output goes beside the
  // source, not into it.
  EXPECT_EQ(RunTool({"pack", source_.string(), "-o", (dir_.path() / "b.issue").string()}).code, 0);
}

TEST_F(Workbench, FilesPackDoesNotKnowAreNamed) {
  // A section number that does not exist, another picture format, and the right name in the wrong
  // case. The last needs a file system that tells case apart; elsewhere it would overwrite
  // title.png.
  for (const char* name : {"section5.txt", "title.jpg", "Title.PNG"})
    WriteText(source_ / name, "x");
  const RunResult r = Pack();
  // Unknown files bring warnings, not faults: the issue is still packed.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("warning: " + (source_ / "section5.txt").string() +
                       ": not a file pack reads; left out (an issue has section1.txt to "
                       "section4.txt)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Title.PNG: not a file pack reads; left out (the name is title.png"),
            std::string::npos);
  EXPECT_NE(r.err.find("title.jpg: not a file pack reads; left out (the title picture is "
                       "title.png"),
            std::string::npos);

  // A folder in place of a file it needs is named as one, with the rest.
  fs::remove(source_ / "title.png");
  // The name exists but cannot be read as a file. Pack must call it a folder and not missing, and
  // go on to section2.txt in the same run.
  fs::create_directory(source_ / "title.png");
  fs::remove(source_ / "section2.txt");
  fs::create_directory(source_ / "section2.txt");
  const RunResult f = Pack();
  EXPECT_EQ(f.code, 66);
  const auto heads = Headlines(f.err);
  ASSERT_EQ(heads.size(), 2u) << f.err;
  EXPECT_NE(heads[0].find("title.png: is a folder"), std::string::npos) << heads[0];
  EXPECT_NE(heads[1].find("section2.txt: is a folder"), std::string::npos) << heads[1];
}

TEST_F(Workbench, AGzippedPsfFontIsTaken) {
  // The glyph table names the printable ASCII characters after the space, and U+25C4 for glyph 17.
  // It has no Polish letters, so below section 1 gets plain ASCII text and sections 2 and 4 are
  // emptied.
  const std::vector<uint8_t> psf = MakePsf2(14, [] {
    std::vector<char32_t> u(256, 0);
    for (char32_t c = 0x21; c < 0x7F; ++c) u[c] = c;
    u[0x20] = 0;
    u[17] = 0x25C4;
    return u;
  }());
  const auto path = (source_ / "font.psf.gz").string();
  gzFile gz = gzopen(path.c_str(), "wb");
  ASSERT_TRUE(gz);
  gzwrite(gz, psf.data(), unsigned(psf.size()));
  // Closing writes out what zlib still holds; before it the file on disk is not complete.
  gzclose(gz);
  WriteText(source_ / "section1.txt", "== Plain\nascii text\n");
  WriteText(source_ / "section2.txt", "");
  WriteText(source_ / "section4.txt", "");
  const RunResult r = Pack();
  EXPECT_EQ(r.code, 0) << r.err;
  // The same font unpacked beside the compressed one: two fonts are refused even when they are
  // equal.
  WriteBytes(source_ / "font.psf", psf);
  EXPECT_NE(Pack().err.find("the folder holds font.psf too; give one font"), std::string::npos);
}

TEST(IssueTool, AnUnknownCommandIsNamedWithTheCommands) {
  const RunResult r = RunTool({"frobnicate"});
  EXPECT_EQ(r.code, 64);
  // The expected text spells out the whole list up to the line's end, so adding a command means
  // changing it here.
  EXPECT_NE(r.err.find("unknown command 'frobnicate'; the commands are pack, unpack, check, "
                       "palette, sheet, new, preview, text, export, search, shelf\n"),
            std::string::npos)
      << r.err;
}

// The pack command that new suggests runs as shown, whatever the folder's
// name: a shell takes it back as the words meant.
// A label whose accents or descenders reach out of the rows the reader
// lights is refused as a text that does not fit, before anything is
// written; the same letters fit the taller rows of items 1, 2 and 5.
TEST(NewIssue, ALabelThatLeavesItsRowsIsABadCommandLine) {
  TempDir dir;
  // The label rows of items 1, 2 and 5 are 24 pixels high, those of items 3 and 4 are 18. "Sport"
  // with its descender fails as item 3 and fits as item 1; the accented word fails as item 4 and
  // fits as item 2. The exit label is item 5.
  const struct {
    const char* sections;
    const char* exit;
    const char* refused;  // nullptr: it fits
  } cases[] = {
      {"A,B,Sport,D", "KONIEC", "Sport"},
      {"A,B,C,\xC5\x81\xC3\x93"
       "D\xC5\xB9",
       "KONIEC",
       "\xC5\x81\xC3\x93"
       "D\xC5\xB9"},
      {"Sport,\xC5\x81\xC3\x93"
       "D\xC5\xB9,C,D",
       "Koniec gry", nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh folder for each case, because new refuses a folder that holds files.
    const fs::path frame = dir.path() / ("f" + std::to_string(n++));
    const RunResult r = RunTool({"new", frame.string(), "--name", "X", "--number", "1",
                                 "--sections", c.sections, "--exit", c.exit});
    if (!c.refused) {
      EXPECT_EQ(r.code, 0) << c.sections << ": " << r.err;
      continue;
    }
    EXPECT_EQ(r.code, 64) << c.sections;
    EXPECT_NE(r.err.find(std::string("the menu label \"") + c.refused +
                         "\" does not fit its place on the title"),
              std::string::npos)
        << r.err;
    // The labels must be measured before the folder is made, so a refused command leaves nothing
    // behind.
    EXPECT_FALSE(fs::exists(frame)) << c.sections;
  }
}

TEST(NewIssue, ItsPackHintRunsAsShownInAShell) {
  TempDir dir;
  // One plain name, then names with a blank, a single quote, a dollar sign and double quotes:
  // characters that a shell would split at or expand if the hint did not quote them.
  for (const std::string leaf : {"plain", "x 'y", "a$b \"c\""}) {
    const fs::path frame = dir.path() / leaf;
    const RunResult r =
        RunTool({"new", frame.string(), "--name", "X", "--number", "1", "--sections", "A,B,C,D"});
    ASSERT_EQ(r.code, 0) << r.err;
    const size_t at = r.out.find("  foliant-issue pack ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // "  foliant-issue " is 16 characters, so the words start at "pack" and run to the end of that
    // line.
    const std::string words = r.out.substr(at + 16, r.out.find('\n', at) - at - 16);
    // The shell does not run the tool: printf prints each word it receives on a line of its own,
    // which shows how the shell split and unquoted the hint.
    FILE* shell = popen(("printf '%s\\n' " + words).c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string got;
    // The result of fgetc is kept as an int, so that EOF stays apart from the byte 0xFF.
    for (int c; (c = std::fgetc(shell)) != EOF;) got += char(c);
    pclose(shell);
    EXPECT_EQ(got, "pack\n" + frame.string() + "\n-o\nOUT/issue.dat\n") << words;
  }
}

}  // namespace
}  // namespace foliant::issue_tool::testing

namespace foliant::issue_tool::testing {
namespace {

// The RGB of the title picture in `folder` as the title palette shows it.
std::vector<uint8_t> TitleRgb(const fs::path& png_file) {
  std::string error;
  const auto png = ReadPng(png_file.string(), error);
  EXPECT_TRUE(png && png->indexed) << error;
  std::vector<uint8_t> rgb;
  if (!png) return rgb;
  // The colours come from the title palette and not from the PNG's own, so the result is what the
  // entry numbers would show in the reader.
  const auto palette = TitlePalette8();
  for (uint8_t i : png->pixels)
    for (size_t c = 0; c < 3; ++c) rgb.push_back(palette[3 * i + c]);
  return rgb;
}

// Pixels of the rectangle that differ between two 640 x 480 RGB pictures.
size_t Differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t x1,
              uint32_t y1, uint32_t x2, uint32_t y2) {
  // Adds one for each colour byte that differs, so one pixel can add up to 3; the callers just
  // compare with zero. Both corners belong to the rectangle. Nothing checks the sizes, so both
  // pictures must be 640 wide and reach down to row y2.
  size_t n = 0;
  for (uint32_t y = y1; y <= y2; ++y)
    for (uint32_t x = x1; x <= x2; ++x)
      for (size_t c = 0; c < 3; ++c) n += a[3 * (y * 640 + x) + c] != b[3 * (y * 640 + x) + c];
  return n;
}

TEST(NewIssue, AFrameThatPacksAndReadsWithItsLabelsLit) {
  TempDir dir;
  const fs::path frame = dir.path() / "frame", other = dir.path() / "other";
  const fs::path out = dir.path() / "out", issue = out / "g.issue";
  fs::create_directory(out);
  RunResult r = RunTool({"new", frame.string(), "--name", "GAZETKA", "--number", "1/97",
                         "--sections", "NOWOŚCI,TEKSTY,GRY,LISTY"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The second frame has the same name and number but other labels, the exit label included, so
  // any difference between the two pictures comes from the labels.
  ASSERT_EQ(RunTool({"new", other.string(), "--name", "GAZETKA", "--number", "1/97", "--sections",
                     "A,B,C,D", "--exit", "END"})
                .code,
            0);
  r = RunTool({"pack", frame.string(), "-o", issue.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // Stricter than the exit code: warnings do not fail a pack, but a new frame should bring none.
  EXPECT_EQ(r.err, "") << "no unlit label, no stray lighting entry, readable ink";
  r = RunTool({"check", issue.string()});
  EXPECT_EQ(r.code, 0) << r.out;

  // The labels are the ones given: the two frames differ in every label,
  // and nowhere in the text area.
  const auto mine = TitleRgb(frame / "title.png"), theirs = TitleRgb(other / "title.png");
  // First and last pixel row of each of the five labels, top to bottom; they share the columns 32
  // to 165.
  const uint32_t rows[5][2] = {{189, 212}, {231, 254}, {275, 292}, {317, 334}, {358, 381}};
  for (const auto& row : rows) EXPECT_GT(Differ(mine, theirs, 32, row[0], 165, row[1]), 0u);
  EXPECT_EQ(Differ(mine, theirs, 210, 150, 608, 435), 0u);
  // The number is painted on the diskette's label as well: the label of
  // 2/97 differs from that of 1/97, and a long number still fits it.
  for (const char* number : {"2/97", "12/1997"}) {
    // The first two characters of the number give each run its own folder: "n2/" and "n12".
    const fs::path numbered = dir.path() / (std::string("n") + number[0] + number[1]);
    ASSERT_EQ(RunTool({"new", numbered.string(), "--name", "GAZETKA", "--number", number,
                       "--sections", "A,B,C,D", "--exit", "END"})
                  .code,
              0);
    const auto label = TitleRgb(numbered / "title.png");
    // Apart from the number this frame is made like `other`, so a difference here can only come
    // from the number. The rows just below, 85 to 92, must not change, even for the longer number.
    EXPECT_GT(Differ(label, theirs, 38, 62, 92, 84), 0u) << number;
    EXPECT_EQ(Differ(label, theirs, 20, 85, 104, 92), 0u) << number << " stays on the label";
  }

  // The reader shows the title with item 1 lit: its label's colours change,
  // item 2's stay.
  std::string error;
  const auto bytes = ReadBytes(issue);
  const auto text = ReadIssueText(bytes, error);
  ASSERT_TRUE(text) << error;
  const fs::path shots = dir.path() / "shots";
  fs::create_directory(shots);
  // Draws the title as the reader shows it, with the first menu item lit, along with the pages of
  // the text.
  ASSERT_TRUE(RenderPages(issue, *text, shots, error)) << error;
  const auto png = ReadPng((shots / "title.png").string(), error);
  ASSERT_TRUE(png) << error;
  std::vector<uint8_t> shown;
  // The drawn picture may be indexed or have 4 bytes a pixel. Both are brought to 3 bytes, the
  // fourth dropped, so that it can be compared with `mine`.
  for (size_t p = 0; p < size_t{png->width} * png->height; ++p)
    for (size_t c = 0; c < 3; ++c)
      shown.push_back(png->indexed ? png->palette[3 * png->pixels[p] + c] : png->pixels[4 * p + c]);
  EXPECT_GT(Differ(shown, mine, 32, 189, 165, 212), 0u) << "item 1 is lit";
  EXPECT_EQ(Differ(shown, mine, 32, 231, 165, 254), 0u) << "item 2 is not";

  // A folder with files is refused; so are texts that do not fit.
  EXPECT_EQ(
      RunTool({"new", frame.string(), "--name", "X", "--number", "1", "--sections", "A,B,C,D"})
          .code,
      73);
  // Three sections where four are needed, a name that is too long, and a label that is too long.
  // The cases share one folder, which works because a refused command does not create it; the
  // check after the loop relies on that.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--name", "X", "--number", "1", "--sections", "A,B,C"},
        {"--name", "A VERY LONG NAME", "--number", "1", "--sections", "A,B,C,D"},
        {"--name", "X", "--number", "1", "--sections", "A,B,C,MUCH TOO LONG A LABEL"}}) {
    std::vector<std::string> args = {"new", (dir.path() / "bad").string()};
    args.insert(args.end(), bad.begin(), bad.end());
    EXPECT_EQ(RunTool(args).code, 64) << bad[1];
  }
  EXPECT_FALSE(fs::exists(dir.path() / "bad"));
}

}  // namespace
}  // namespace foliant::issue_tool::testing
