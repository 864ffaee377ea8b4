// Outputs into folders that are not there yet: every command with -o makes
// the missing folders of its output, never through a link, and a run that
// fails takes the folders it made away again.
#include <gtest/gtest.h>

#include "fixture.h"
#include "tool_files.h"

namespace foliant::issue_tool::testing {
namespace {
namespace fs = std::filesystem;

class OutputFolders : public ::testing::Test {
 protected:
  // The folder "built" is not there yet, so the set-up already needs pack to make it. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    source_ = dir_.path() / "src";
    fs::create_directory(source_);
    WriteSmallSource(source_);
    issue_ = dir_.path() / "built" / "i.issue";
    ASSERT_EQ(RunTool({"pack", source_.string(), "-o", issue_.string()}).code, 0);
  }
  TempDir dir_;
  fs::path source_, issue_;
};

TEST_F(OutputFolders, EveryCommandMakesTheFoldersOfItsOutput) {
  struct Case {
    std::vector<std::string> args;  // the output follows them
    const char* output;             // below dir_/a/b/
  };
  const std::string src = source_.string(), issue = issue_.string();
  const Case cases[] = {
      {{"pack", src, "-o"}, "issue.dat"},    {{"palette", "-o"}, "title.gpl"},
      {{"sheet", issue, "-o"}, "sheet.png"}, {{"preview", src, "--once", "-o"}, "screen.png"},
      {{"unpack", issue, "-o"}, "source"},   {{"export", issue, "-o"}, "editions/nr1"},
  };
  for (const Case& c : cases) {
    // Each command works below a folder named after itself, so a and b are missing again for every
    // case.
    const fs::path top = dir_.path() / c.args[0];
    const fs::path output = top / "a" / "b" / c.output;
    std::vector<std::string> args = c.args;
    args.push_back(output.string());
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.code, 0) << c.args[0] << ": " << r.err;
    EXPECT_TRUE(fs::exists(output)) << c.args[0];
  }
  // The pages of a sheet go to a folder made for them, too.
  const fs::path pages = dir_.path() / "pages" / "of" / "i";
  // The sheet itself goes into the temporary folder, which exists, so only the --pages path has
  // folders to make.
  const RunResult r =
      RunTool({"sheet", issue, "-o", (dir_.path() / "s.png").string(), "--pages", pages.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::is_empty(pages));
}

TEST_F(OutputFolders, NothingIsMadeThroughADanglingLinkOrAFile) {
  const fs::path dangling = dir_.path() / "gone";
  fs::create_symlink(dir_.path() / "nowhere", dangling);
  WriteText(dir_.path() / "file", "x");
  // Both outputs lie two levels below the obstacle, so two parent_path() calls lead back to the
  // link or the plain file. The message has to name that path, not the folder "a" that could not
  // be made.
  for (const fs::path& output :
       {dangling / "a" / "issue.dat", dir_.path() / "file" / "a" / "issue.dat"}) {
    const RunResult r = RunTool({"pack", source_.string(), "-o", output.string()});
    EXPECT_EQ(r.code, 73) << output;
    EXPECT_NE(r.err.find(output.parent_path().parent_path().string() + ": is "), std::string::npos)
        << r.err;
  }
  // Making a folder through the link would have created its target.
  EXPECT_FALSE(fs::exists(dir_.path() / "nowhere"));
  // Here the output is itself a folder, directly below the link.
  EXPECT_EQ(RunTool({"export", issue_.string(), "-o", (dangling / "nr1").string()}).code, 73);
  EXPECT_FALSE(fs::exists(dir_.path() / "nowhere"));
}

TEST_F(OutputFolders, FoldersMadeForAFailedRunGoAgain) {
  const fs::path top = dir_.path() / "new";
  {
    // Add makes the folders at once, before any Commit. The closing brace destroys the uncommitted
    // batch, and that has to remove "new" and everything below it, including the folder "a" that
    // both files share.
    tools::FileBatch batch;
    tools::FileFault fault;
    ASSERT_TRUE(batch.Add(top / "a" / "b" / "f.txt", std::string("x"), {}, fault)) << fault.message;
    ASSERT_TRUE(batch.Add(top / "a" / "g.txt", std::string("y"), {}, fault)) << fault.message;
    EXPECT_TRUE(fs::is_directory(top / "a" / "b"));
  }
  EXPECT_FALSE(fs::exists(top)) << "not committed: the folders made go";
  {
    // The same top folder again, this time committed: the file and its folders must outlive the
    // batch.
    tools::FileBatch batch;
    tools::FileFault fault;
    ASSERT_TRUE(batch.Add(top / "a" / "f.txt", std::string("x"), {}, fault));
    ASSERT_TRUE(batch.Commit(fault));
  }
  EXPECT_TRUE(fs::exists(top / "a" / "f.txt"));
}

}  // namespace
}  // namespace foliant::issue_tool::testing
