// The issue's text as the reader pages it, its three forms, and search.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "datafile_writer.h"
#include "fixture.h"
#include "issue/issue_data.h"
#include "issue_text.h"
#include "search.h"
#include "text_codec.h"
#include "text_command.h"

namespace foliant::issue_tool {
namespace {

using testing::Build;
using testing::MakeIssue;
using testing::RunTool;
using testing::TempDir;

// Turns a literal into the issue's one-byte codes, one code for each decoded character. Text that
// is not UTF-8 throws at value(), and a character without a code would dereference an empty
// result, so callers pass text the issue can encode.
std::vector<uint8_t> Codes(const std::string& utf8) {
  size_t bad = 0;
  std::vector<uint8_t> codes;
  const std::u32string chars = DecodeUtf8(utf8, bad).value();
  for (char32_t c : chars) codes.push_back(*EncodeChar(c));
  return codes;
}

Line L(const std::string& utf8) { return MakeLine(Codes(utf8)); }

// Reads an image the test expects to be readable. On failure the error is recorded without ending
// the test, and the caller gets an empty text whose sections have no entries to index.
IssueText TextOf(const std::vector<uint8_t>& bytes) {
  std::string error;
  auto text = ReadIssueText(bytes, error);
  EXPECT_TRUE(text) << error;
  return text ? *text : IssueText{};
}

// An issue whose one article has `lines` lines "line 1", "line 2", ...
Issue ArticleOf(int lines) {
  Issue issue = MakeIssue(1, 0);
  for (int l = 1; l <= lines; ++l)
    issue.sections[0][0].lines.push_back(L("line " + std::to_string(l)));
  return issue;
}

TEST(IssueText, ArticlesArePagedAsTheReaderPagesThem) {
  struct Case {
    int lines, pages;
  };
  for (const Case c : {Case{1, 1}, Case{17, 1}, Case{18, 1}, Case{19, 2}, Case{36, 2}, Case{37, 3},
                       Case{359, 20}}) {
    SCOPED_TRACE(c.lines);
    const IssueText text = TextOf(Build(ArticleOf(c.lines)));
    const auto& pages = text.sections[0].at(0).pages;
    // Fatal, because the loop below indexes pages up to c.pages.
    ASSERT_EQ(int(pages.size()), c.pages);
    // Line i of the article is line (i - 1) mod 18 of page (i - 1) div 18;
    // the rest of the last page is blank, the end marker included.
    for (int i = 1; i <= c.pages * kPageLines; ++i) {
      const Line& line = pages[size_t((i - 1) / kPageLines)][size_t((i - 1) % kPageLines)];
      EXPECT_EQ(LineText(line, false), i <= c.lines ? "line " + std::to_string(i) : "") << i;
    }
  }
}

TEST(IssueText, RunsThatTheReaderCutsShortAreCutTheSame) {
  // An article whose end marker is overwritten runs on into the next
  // records; the reader's store keeps 359 lines and blanks the 360th.
  Issue issue = ArticleOf(359);
  // The second copy puts more article records in the file for the first article to run on into.
  issue.sections[0].push_back(issue.sections[0][0]);
  std::vector<uint8_t> bytes = Build(issue);
  IssueText text = TextOf(bytes);
  // An article takes one record a line, so with 359 lines the end marker is record first + 359.
  const uint16_t first = text.sections[0][0].first_record;
  issue::TextRecord filler;
  const Line line = L("more");
  std::copy(line.begin(), line.end(), filler.begin());
  // The line is composed in clear and then scrambled, because the file holds its records scrambled
  // and the reader unscrambles what it finds.
  issue::ScrambleRecord(filler.data());
  std::copy(filler.begin(), filler.end(), bytes.begin() + issue::RecordOffset(first + 359));
  text = TextOf(bytes);
  const auto& pages = text.sections[0][0].pages;
  ASSERT_EQ(pages.size(), 20u);
  EXPECT_EQ(LineText(pages[19][16], false), "line 359");
  EXPECT_EQ(LineText(pages[19][17], false), "");

  // An article that is only its end marker shows one blank page; a run
  // that meets the end of the file ends there.
  issue::TextRecord marker{};
  // The other bytes of the record stay zero from the initialisation above.
  marker[0] = 0x64, marker[1] = 0x32, marker[2] = 0x64;
  issue::ScrambleRecord(marker.data());
  std::copy(marker.begin(), marker.end(), bytes.begin() + issue::RecordOffset(first));
  text = TextOf(bytes);
  ASSERT_EQ(text.sections[0][0].pages.size(), 1u);
  EXPECT_EQ(text.sections[0][0].pages[0], Page{});

  std::string error;
  // 43 bytes past the index offset is one byte less than a 44-byte record, so the file must be
  // refused with a message and not read past its end.
  EXPECT_FALSE(ReadIssueText(std::vector<uint8_t>(issue::kIndexOffset + 43), error));
  EXPECT_NE(error.find("too short"), std::string::npos) << error;
  // Cuts the file after the fifth record of the second article. Its start is taken from the text
  // read before the cut, and the lines at index 0 to 4 remain while index 5 must be blank.
  bytes.resize(issue::RecordOffset(text.sections[0][1].first_record + 5));
  text = TextOf(bytes);
  EXPECT_EQ(text.sections[0][1].pages.size(), 1u);
  EXPECT_EQ(LineText(text.sections[0][1].pages[0][4], false), "line 5");
  EXPECT_EQ(LineText(text.sections[0][1].pages[0][5], false), "");
}

TEST(IssueText, PictureMarkersShowBlankOrAsMarkers) {
  struct Case {
    std::string line, shown, marked;
  };
  // Just the first marker of a line counts, so "picture456" stays as text. "picture123" is 10
  // characters and leaves 10 blanks, with the blank on either side making 12. A word that fills
  // columns 38 to 44 leaves no room for digits and is still a marker, while a capital P or a
  // cut-off word is none. Blanks at the end of a line are dropped, hence the empty text for
  // "picture9".
  const Case cases[] = {
      {"ab picture123 cd picture456", "ab            cd picture456",
       "ab [picture 123] cd picture456"},
      {"picture9", "", "[picture 9]"},
      {std::string(37, 'x') + "picture", std::string(37, 'x'), std::string(37, 'x') + "[picture]"},
      {"Picture123 pictur", "Picture123 pictur", "Picture123 pictur"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(LineText(L(c.line), false), c.shown);
    EXPECT_EQ(LineText(L(c.line), true), c.marked);
  }
}

// Writes one issue to a temporary folder before each test: a title with characters that Markdown
// treats specially, an article of 19 lines that needs two pages, a picture marker, an empty
// section 2 and a second tune. Tests run the tool on `file` and compare with `bytes`.
class TextCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    Issue issue = MakeIssue(1, 0);
    issue.sections[0][0].title = MakeTitle(Codes("Żółw & <ptak>"));
    for (int l = 1; l <= 19; ++l)
      issue.sections[0][0].lines.push_back(L("wiersz " + std::to_string(l)));
    // Takes the place of "wiersz 3", so the article keeps its 19 lines.
    issue.sections[0][0].lines[2] = L("obrazek: picture007 koniec");
    // Index 2 is section 3. Section 2 stays empty, which the plain text must show as "(no
    // entries)".
    issue.sections[2].push_back({MakeTitle(Codes("Drugi")), {L("Tekst")}});
    issue.tunes.push_back(MakeTitle(Codes("Melodia")));
    bytes = Build(issue);
    file = dir.path() / "numer.issue";
    // The string is built from a range and not from a pointer, so zero bytes in the image do not
    // end it.
    testing::WriteText(file, std::string(bytes.begin(), bytes.end()));
  }
  TempDir dir;
  std::filesystem::path file;
  std::vector<uint8_t> bytes;
};

TEST_F(TextCommand, PlainAndMarkdownGiveTheIssueInReadingOrder) {
  auto plain = RunTool({"text", file.string()});
  ASSERT_EQ(plain.code, 0) << plain.err;
  const std::string& p = plain.out;
  for (const char* part : {"SECTION 1", "1. Żółw & <ptak>", "[page 1 of 2]", "wiersz 1\n",
                           "obrazek:            koniec\n", "[page 2 of 2]\nwiersz 19\n",
                           "SECTION 2\n=========\n\n(no entries)", "SECTION 3", "1. Drugi", "TUNES",
                           "1. Tune\n2. Melodia\n"})
    EXPECT_NE(p.find(part), std::string::npos) << part;
  // These order checks rely on the presence checks above: a missing right-hand part would give
  // npos, the largest position, and pass.
  EXPECT_LT(p.find("wiersz 18"), p.find("[page 2 of 2]"));
  EXPECT_LT(p.find("SECTION 3"), p.find("1. Drugi"));

  // With --markers the digits are kept as written, leading zeros included; without it the marker's
  // 10 characters are blanks.
  auto marked = RunTool({"text", "--markers", file.string()});
  EXPECT_NE(marked.out.find("obrazek: [picture 007] koniec"), std::string::npos);

  // The title is escaped for Markdown, but the page's lines stand in a tilde fence, where they are
  // taken literally.
  auto md = RunTool({"text", "--markdown", file.string()});
  ASSERT_EQ(md.code, 0) << md.err;
  // An & would start a character reference ("&lt;" shows as "<").
  for (const char* part : {"# Section 1\n", "## 1. Żółw \\& \\<ptak\\>\n",
                           "### Page 2 of 2\n\n~~~text\nwiersz 19\n~~~\n", "# Tunes\n"})
    EXPECT_NE(md.out.find(part), std::string::npos) << part;
}

TEST_F(TextCommand, JsonGivesTheStructureAndTheFileFacts) {
  auto run = RunTool({"text", "--json", file.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto json = nlohmann::json::parse(run.out);
  // The name alone, without the folder it was given in.
  EXPECT_EQ(json["file"], "numer.issue");
  EXPECT_EQ(json["file_size"], bytes.size());
  EXPECT_EQ(json["font"], "Uni2-VGA14");
  EXPECT_EQ(json["sha256"].get<std::string>().size(), 64u);
  // Sections without entries are listed too, so a section's index stays its number less one.
  ASSERT_EQ(json["sections"].size(), 4u);
  const auto& entry = json["sections"][0]["entries"][0];
  EXPECT_EQ(entry["title"], "Żółw & <ptak>");
  EXPECT_EQ(entry["page_count"], 2);
  ASSERT_EQ(entry["pages"].size(), 2u);
  // A page lists its 18 lines even when the text ends early: page 2 has "wiersz 19" at index 0 and
  // empty strings up to index 17.
  EXPECT_EQ(entry["pages"][0].size(), 18u);
  EXPECT_EQ(entry["pages"][1][0], "wiersz 19");
  EXPECT_EQ(entry["pages"][1][17], "");
  EXPECT_EQ(json["sections"][1]["entries"].size(), 0u);
  EXPECT_EQ(json["sections"][2]["entries"][0]["title"], "Drugi");
  EXPECT_EQ(json["tunes"][1]["title"], "Melodia");
  // The record numbers are the reader's: the list's number opens the article.
  const int first = entry["first_record"];
  issue::TextRecord record;
  // Goes to the file's own bytes and not through the reader: the 44 bytes at the reported record,
  // once unscrambled, must be the article's first line.
  std::copy_n(bytes.begin() + issue::RecordOffset(uint16_t(first)), 44, record.begin());
  issue::UnscrambleRecord(record.data());
  EXPECT_EQ(LineText(MakeLine({record.begin(), record.end()}), false), "wiersz 1");
}

// "abc" is a standard test input for SHA-256 with a known digest. Three bytes hold no font, and
// FactsOf then leaves the name empty and still gives the other facts.
TEST(TextFacts, Sha256AndAnUnknownFont) {
  const std::vector<uint8_t> abc = {'a', 'b', 'c'};
  const IssueFacts facts = FactsOf(abc);
  EXPECT_EQ(facts.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(facts.file_size, 3u);
  EXPECT_EQ(facts.font_name, "");
}

// A path that cannot be read as a file, missing or a folder, gives exit code 66; a file that is
// there but too short to be an issue gives 65. Both messages must name the file.
TEST_F(TextCommand, BadInputsAreRefusedNamingTheFile) {
  auto missing = RunTool({"text", (dir.path() / "none.issue").string()});
  EXPECT_EQ(missing.code, 66);
  EXPECT_NE(missing.err.find("none.issue"), std::string::npos);
  EXPECT_EQ(RunTool({"text", dir.path().string()}).code, 66);
  const auto short_file = dir.path() / "short.issue";
  testing::WriteText(short_file, "MZ");
  auto shorter = RunTool({"text", short_file.string()});
  EXPECT_EQ(shorter.code, 65);
  EXPECT_NE(shorter.err.find("short.issue"), std::string::npos);
  // The two output forms exclude each other.
  EXPECT_NE(RunTool({"text", "--json", "--markdown", file.string()}).code, 0);
}

TEST_F(TextCommand, SearchFindsWordsWithoutCaseOrDiacritics) {
  Issue issue = MakeIssue(1, 1);
  issue.sections[1].push_back({MakeTitle(Codes("Zwierzęta")), {}});
  auto& lines = issue.sections[1][0].lines;
  for (int l = 1; l <= 20; ++l) lines.push_back(L("wiersz"));
  lines[18] = L("  Mały żółw i ŻÓŁW duży  ");
  const auto zoo = dir.path() / "zoo.issue";
  const auto built = Build(issue);
  testing::WriteText(zoo, std::string(built.begin(), built.end()));

  auto found = RunTool({"search", "zolw", zoo.string()});
  EXPECT_EQ(found.code, 0) << found.err;
  EXPECT_EQ(found.out, zoo.string() +
                           ": section 2, entry 1 \"Zwierzęta\", page 2: Mały **żółw** i **ŻÓŁW** "
                           "duży\n");
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // Exit codes follow grep: 0 for a match, 1 for none. An empty pattern is a bad command line
  // (64), and a missing file gives 66 even when another file has a match. With --exact the
  // diacritics count, so "zolw" finds nothing.
  const Case cases[] = {
      {{"search", "ŻÓŁW", zoo.string()}, 0},
      {{"search", "--exact", "żółw", zoo.string()}, 0},
      {{"search", "--exact", "zolw", zoo.string()}, 1},
      {{"search", "mały żółw", zoo.string()}, 0},
      {{"search", "kot", zoo.string(), file.string()}, 1},
      {{"search", "zwierzeta", zoo.string()}, 0},  // titles too
      {{"search", "é", zoo.string()}, 1},          // no code of the issue shows it
      {{"search", "", zoo.string()}, 64},
      {{"search", "zolw", (dir.path() / "none").string(), zoo.string()}, 66},
  };
  for (const Case& c : cases) {
    auto run = RunTool(c.args);
    EXPECT_EQ(run.code, c.code) << c.args[1] << " " << c.args[2] << "\n" << run.err;
  }
  // A missing file is reported, and the other files are still searched.
  auto mixed = RunTool({"search", "zolw", (dir.path() / "none").string(), zoo.string()});
  EXPECT_NE(mixed.err.find("none: no such file"), std::string::npos) << mixed.err;
  EXPECT_NE(mixed.out.find("**żółw**"), std::string::npos);
  // A match in a title is given as "title:" in place of a page number.
  auto title = RunTool({"search", "zwierzeta", zoo.string()});
  EXPECT_NE(title.out.find("title: **Zwierzęta**"), std::string::npos) << title.out;
}

TEST(SearchMatcher, PictureMarkersAreNotFoundWhereTheReaderBlanksThem) {
  std::string error;
  const auto matcher = Matcher::Make("picture", false, error);
  ASSERT_TRUE(matcher);
  IssueText text;
  TextEntry entry;
  entry.pages.resize(1);
  // The first marker of the line reads as blanks, so the pattern can match only in "picture456",
  // and the shown text starts at "and".
  entry.pages[0][0] = L("picture123 and picture456");
  text.sections[0].push_back(entry);
  std::ostringstream out;
  EXPECT_TRUE(SearchIssue(*matcher, text, "x", out));
  EXPECT_EQ(out.str(), "x: section 1, entry 1 \"\", page 1: and **picture**456\n");
}

// A phrase broken across lines of a page is found: a line break (with the
// blanks around it) reads as one space; an empty line or the page's end
// ends the text a phrase can run through.
TEST(SearchMatcher, APhraseIsFoundAcrossTheLineBreaksOfAPage) {
  struct Case {
    const char* pattern;
    std::vector<std::string> lines;  // page 1; "/" starts page 2
    std::string found;               // after "page ": empty when nothing is found
  };
  // A match over several lines is marked piece by piece, with " / " where the line breaks, so the
  // break itself is not marked. A break stands for a space and not for nothing: "jedenjest" is not
  // found, and a hyphen at the line's end does not join the halves of a word.
  const Case cases[] = {
      {"że jeden jest wbity",
       {"Mówią, że jeden", "jest wbity w ziemię."},
       "1: Mówią, **że jeden** / **jest wbity** w ziemię.\n"},
      {"ze jeden jest", {"  ze jeden   ", "   jest tu"}, "1: **ze jeden** / **jest** tu\n"},
      {"a b c", {"x a", "b", "c y"}, "1: x **a** / **b** / **c** y\n"},
      // Two matches, one across a break and one on the next line alone.
      {"a b", {"xa", "b a b", "", "a b"}, "1: x**a** / **b** **a b**\n1: **a b**\n"},
      {"jeden jest", {"jeden", "", "jest"}, ""},
      {"jeden jest", {"jeden", "/", "jest"}, ""},
      {"jedenjest", {"jeden", "jest"}, ""},
      {"wbi ty", {"wbi-", "ty"}, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto matcher = Matcher::Make(c.pattern, false, error);
    ASSERT_TRUE(matcher) << error;
    IssueText text;
    TextEntry entry;
    entry.pages.resize(1);
    size_t row = 0;
    for (const std::string& line : c.lines) {
      // The slash adds a page and starts its rows at 0 again. It is not stored as a line.
      if (line == "/") {
        entry.pages.emplace_back();
        row = 0;
        continue;
      }
      // Nothing checks the row here, so a case must not give a page more than 18 lines.
      entry.pages.back()[row++] = L(line);
    }
    text.sections[0].push_back(entry);
    std::ostringstream out;
    EXPECT_EQ(SearchIssue(*matcher, text, "x", out), !c.found.empty()) << c.pattern;
    std::string want;
    // Puts the common start before each line of `found`; the case with two lines becomes two full
    // result lines. Every non-empty `found` has to end in a newline: without one, find gives npos,
    // `end` wraps round to 0 and the loop does not finish.
    for (size_t at = 0; at < c.found.size();) {
      const size_t end = c.found.find('\n', at) + 1;
      want += "x: section 1, entry 1 \"\", page " + c.found.substr(at, end - at);
      at = end;
    }
    EXPECT_EQ(out.str(), want) << c.pattern;
  }
}

}  // namespace
}  // namespace foliant::issue_tool
