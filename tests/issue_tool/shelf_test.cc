// foliant-issue shelf: shelf.toml and its faults, a failing issue named
// with the rest built (its earlier pages kept when the site had them), the
// incremental rebuild, the outputs it refuses, the TEI edition of an issue
// with a picture marker and an empty section.
#include "shelf.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "fixture.h"
#include "platform_interface/exit_codes.h"
#include "shelf_pages.h"
#include "shelf_source.h"

namespace foliant::issue_tool {
namespace {
namespace fs = std::filesystem;

// Checks the shelf command at two levels: ParseShelfToml is called directly on short TOML texts,
// and the whole tool is run over a folder of packed issues. For the runs, the ShelfRun fixture
// packs one small source into two issue folders, and Shelf starts the tool on them with site_ as
// its output. The tests then judge a run by its exit code, the count of rendered issues it prints,
// its error text and the files in the site, which ReadFile loads whole.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ShelfToml, ReadsTheMagazineAndItsIssues) {
  OpenFault fault;
  const auto plan = ParseShelfToml(
      "name = \"Inkaust\"\nlanguage = \"pl\"\n"
      "[[issue]]\nfile = \"nr1\"\nnumber = 1\ndate = \"1996\"\ntitle = \"Wiosna\"\n"
      "notes = \"Z dyskietki.\"\n"
      "[[issue]]\nfile = \"archiwum/nr2.zip\"\nnumber = \"2/97\"\ndate = \"1997-05\"\n"
      "[[issue]]\nfile = \"nr3\"\n",
      "shelf.toml", fault);
  ASSERT_TRUE(plan) << fault.message;
  EXPECT_EQ(plan->name, "Inkaust");
  ASSERT_EQ(plan->issues.size(), 3u);
  // The TOML gives a bare integer here and a string for the next issue; both are held as text.
  EXPECT_EQ(plan->issues[0].number, "1");
  EXPECT_EQ(plan->issues[0].notes, "Z dyskietki.");
  EXPECT_EQ(plan->issues[1].number, "2/97");
  // A slash would split the address into two folders, so the slug has a hyphen in its place.
  EXPECT_EQ(IssueSlug(plan->issues[1].number), "2-97");
  EXPECT_EQ(plan->issues[1].date, "1997-05");
  EXPECT_EQ(plan->issues[2].number, "3");  // its place on the shelf
}

TEST(ShelfToml, RefusesWhatItMustNotHold) {
  // Each text is paired with a piece of the message that must come back; where the fault has a
  // place, it is given as file, line and column. Numbers may differ and still clash: "3/97" and
  // "3-97" both become the folder 3-97. So may paths: "a" and "./a" are the same folder.
  const struct {
    const char* text;
    const char* said;
  } kCases[] = {
      {"name = \"x\"\n[[issue]\n", "shelf.toml:2:"},
      {"title = \"x\"\n", "shelf.toml:1:1: unknown key title"},
      {"[[issue]]\nfile = \"a\"\nnumer = 1\n", "shelf.toml:3:1: unknown key numer"},
      {"[[issue]]\nnumber = 1\n", "an issue without its file"},
      {"[[issue]]\nfile = \"../a\"\n", "inside the shelf's folder"},
      {"[[issue]]\nfile = \"/srv/a\"\n", "inside the shelf's folder"},
      {"[[issue]]\nfile = \"a\"\ndate = \"1996-13\"\n", "neither a year"},
      {"[[issue]]\nfile = \"a\"\ndate = \"96\"\n", "neither a year"},
      {"[[issue]]\nfile = \"a\"\ndate = 1996-05-01\n", "give the date as a string"},
      {"[[issue]]\nfile = \"a\"\nnumber = 1\n[[issue]]\nfile = \"b\"\nnumber = 1\n",
       "two issues numbered 1"},
      {"[[issue]]\nfile = \"a\"\nnumber = \"3/97\"\n[[issue]]\nfile = \"b\"\nnumber = \"3-97\"\n",
       "share the address issues/3-97/"},
      {"[[issue]]\nfile = \"a\"\n[[issue]]\nfile = \"./a\"\n", "two issues in ./a"},
      {"language = \"p l\"\n", "no language tag"},
      {"name = 3\n", "name must be a string"},
      {"issue = \"a\"\n", "[[issue]] tables"},
  };
  for (const auto& c : kCases) {
    OpenFault fault;
    EXPECT_FALSE(ParseShelfToml(c.text, "shelf.toml", fault)) << c.text;
    EXPECT_EQ(fault.exit_code, exit_code::kDataErr) << c.text;
    EXPECT_NE(fault.message.find(c.said), std::string::npos) << c.text << "\n" << fault.message;
  }
}

// gtest builds a new ShelfRun for each test, so each begins with a fresh source of two issues and
// no site. Runs within one test share both folders, and a later run builds on what the earlier one
// left, so their order matters.
class ShelfRun : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = dir_.path() / "src";
    site_ = dir_.path() / "site";
    testing::WriteSmallSource(dir_.path() / "source");
    Pack("a-first", "ISSUE.DAT");
    Pack("c-third", "nr3.dat");
  }
  // The small issue packed into SRC/folder/name.
  void Pack(const std::string& folder, const std::string& name) {
    const auto packed = testing::RunTool({"pack", (dir_.path() / "source").string(), "-o",
                                          (src_ / folder / name).string(), "--force"});
    ASSERT_EQ(packed.code, 0) << packed.err;
  }
  testing::RunResult Shelf(std::vector<std::string> extra = {}) {
    // --no-index leaves out the search index, so these runs do not depend on an indexer being
    // installed.
    std::vector<std::string> args = {"shelf", src_.string(), "-o", site_.string(), "--no-index"};
    args.insert(args.end(), extra.begin(), extra.end());
    return testing::RunTool(args);
  }
  testing::TempDir dir_;
  fs::path src_, site_;
};

// Takes issue 2 through three states: not readable yet, mended, and broken again. Without
// shelf.toml the folders are numbered in order of name, so b-second is 2 and c-third is 3. A
// failure shows in the exit code but does not stop the other issues.
TEST_F(ShelfRun, AFailingIssueIsNamedTheRestBuiltAndItsEarlierPagesKept) {
  fs::create_directories(src_ / "b-second");
  testing::WriteText(src_ / "b-second" / "README.TXT", "not an issue\n");
  auto run = Shelf();
  EXPECT_EQ(run.code, exit_code::kRefusedOrFaults) << run.err;
  EXPECT_NE(run.err.find("issue 2 failed: " + (src_ / "b-second").string() +
                         ": no DataFile in the folder (left off the shelf)"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("rendered 2 of 3 issues\n"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(site_ / "issues" / "1" / "text" / "s1-e1-p2.png"));
  EXPECT_FALSE(fs::exists(site_ / "issues" / "2"));
  EXPECT_TRUE(fs::exists(site_ / "issues" / "3" / "tei.xml"));
  EXPECT_NE(ReadFile(site_ / "index.html").find("Numer 2 nie trafił na półkę"), std::string::npos);

  // Mended, it is the one issue rendered.
  Pack("b-second", "NR2.DAT");
  run = Shelf();
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("rendered 1 of 3 issues\n"), std::string::npos) << run.out;
  const std::string page = ReadFile(site_ / "issues" / "2" / "text" / "s1-e1.html");
  EXPECT_NE(page.find("Zażółć gęślą jaźń"), std::string::npos);

  // Broken again: its earlier pages stay on the shelf.
  testing::WriteText(src_ / "b-second" / "NR2.DAT", "garbage");
  run = Shelf();
  EXPECT_EQ(run.code, exit_code::kRefusedOrFaults);
  EXPECT_NE(run.err.find("issue 2 failed: "), std::string::npos);
  EXPECT_NE(run.err.find("(its earlier pages are kept)"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(site_ / "issues" / "2" / "text" / "s1-e1.html"), page);
  EXPECT_NE(run.out.find("rendered 0 of 3 issues\n"), std::string::npos) << run.out;
}

TEST_F(ShelfRun, RendersAnIssueAgainOnlyWhenItsFileOrFactsChange) {
  auto run = Shelf();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("rendered 2 of 2 issues\n"), std::string::npos);
  // find giving 0 means the output begins with this line; a second run with nothing changed
  // renders no issue.
  EXPECT_EQ(Shelf().out.find("rendered 0 of 2 issues\n"), 0u);
  // A title in shelf.toml is a fact of the first issue's pages.
  testing::WriteText(
      src_ / "shelf.toml",
      "name = \"Mag\"\n[[issue]]\nfile = \"a-first\"\n[[issue]]\nfile = \"c-third\"\n");
  EXPECT_EQ(Shelf().out.find("rendered 2 of 2 issues\n"), 0u);  // the magazine's name: both
  testing::WriteText(src_ / "shelf.toml",
                     "name = \"Mag\"\n[[issue]]\nfile = \"a-first\"\ntitle = \"Wiosna\"\n"
                     "[[issue]]\nfile = \"c-third\"\n");
  run = Shelf();
  // Only the first issue's title is new; the second keeps its file and facts and is left alone.
  EXPECT_EQ(run.out.find("rendered 1 of 2 issues\n"), 0u) << run.out;
  EXPECT_NE(ReadFile(site_ / "issues" / "1" / "index.html").find("Wiosna"), std::string::npos);
  // Without the indexer the run says how to add the index.
  EXPECT_NE(run.out.find("--site "), std::string::npos) << run.out;
}

TEST_F(ShelfRun, RefusesOutputsItMustNotWriteAndInputsItCannotRead) {
  fs::create_directories(dir_.path() / "other");
  testing::WriteText(dir_.path() / "other" / "keep.txt", "mine\n");
  fs::create_directories(dir_.path() / "bad.toml");
  testing::WriteText(dir_.path() / "bad.toml" / "shelf.toml", "name = \n");
  fs::create_directories(dir_.path() / "no-reader");
  const struct {
    std::vector<std::string> args;
    int code;
    const char* said;
  } kCases[] = {
      {{"shelf", (dir_.path() / "missing").string(), "-o", site_.string()}, 66, "no such folder"},
      {{"shelf", src_.string(), "-o", (dir_.path() / "other").string()}, 73, "no shelf"},
      {{"shelf", src_.string(), "-o", (src_ / "site").string()}, 73, "inside the source"},
      {{"shelf", (dir_.path() / "bad.toml").string(), "-o", site_.string()}, 65, "shelf.toml:1:"},
      {{"shelf", src_.string(), "-o", site_.string(), "--reader",
        (dir_.path() / "no-reader").string()},
       66,
       "not the web reader's site"},
      {{"shelf", src_.string(), "-o", site_.string(), "--indexer",
        (dir_.path() / "nowhere" / "pagefind").string()},
       66,
       "no such program"},
      {{"shelf", src_.string(), "-o", site_.string(), "--site-url", "javascript:x"},
       64,
       "absolute address"},
      {{"shelf", src_.string()}, 64, "--output"},
  };
  for (const auto& c : kCases) {
    const auto run = testing::RunTool(c.args);
    EXPECT_EQ(run.code, c.code) << c.args[3] << "\n" << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    // Checked after each case, since they all share site_: a refusal has to come before the tool
    // makes its output folder, even when the source itself is good.
    EXPECT_FALSE(fs::exists(site_)) << c.args[3];
  }
  EXPECT_EQ(ReadFile(dir_.path() / "other" / "keep.txt"), "mine\n");
  EXPECT_FALSE(fs::exists(src_ / "site"));
}

TEST_F(ShelfRun, TheTeiEditionIsValidWithItsPicturesAndEmptySection) {
  // The sitemap needs absolute addresses, so the run is given the address the site will have.
  ASSERT_EQ(Shelf({"--site-url", "https://archive.example/inkaust/"}).code, 0);
  const std::string tei = ReadFile(site_ / "issues" / "1" / "tei.xml");
  EXPECT_NE(tei.find("<figure><figDesc>picture 042</figDesc></figure>"), std::string::npos) << tei;
  // The empty section keeps its number and heading, and one paragraph stands in place of its
  // articles.
  EXPECT_NE(tei.find("<div type=\"section\" n=\"3\">\n<head>Dział 3</head>\n<p>Brak artykułów."),
            std::string::npos);
  // n names section, entry and page; facs is the shot's path relative to tei.xml.
  EXPECT_NE(tei.find("<pb n=\"1/1/2\" facs=\"text/s1-e1-p2.png\"/>"), std::string::npos);
  EXPECT_NE(ReadFile(site_ / "sitemap.xml")
                .find("<loc>https://archive.example/inkaust/issues/1/text/s1-e1.html</loc>"),
            std::string::npos);
  const std::string schema = std::string(FOLIANT_TEST_DATA) + "/tei/tei_all.rng";
  // The text checks above have run by now; only the check against the schema needs jing, and it is
  // skipped where the shell cannot find it.
  if (std::system("command -v jing >/dev/null 2>&1") != 0) GTEST_SKIP() << "no jing";
  const std::string command = "jing '" + schema + "' '" +
                              (site_ / "issues" / "1" / "tei.xml").string() + "' '" +
                              (site_ / "issues" / "2" / "tei.xml").string() + "' 2>/dev/null";
  // system returns a wait status, not an exit code, so it is taken apart below. Both files go
  // through one jing call, which ends with 0 only if both are valid.
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

}  // namespace
}  // namespace foliant::issue_tool
