// Every command of the three programs with an argument that is empty, not
// UTF-8 or 100 KB long in each place that takes one: each ends with one of
// its documented exit codes and says why, never by a signal or an uncaught
// exception (which aborts with 134).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "frontend/program_run.h"

namespace foliant::testing {
namespace {

namespace fs = std::filesystem;

// A command line; "@" marks the argument that takes each hostile value.
struct Template {
  std::string program;
  std::vector<std::string> args;
};

// GoogleTest finds this overload by argument lookup and uses it to print the parameter of a failed
// test, as a command line with the program's file name in place of its full path.
void PrintTo(const Template& t, std::ostream* os) {
  *os << fs::path(t.program).filename().string();
  for (const std::string& a : t.args) *os << " " << a;
}

const std::string kReader = FOLIANT_READER;
const std::string kIssueTool = FOLIANT_ISSUE_TOOL;
const std::string kMsetup = FOLIANT_MSETUP;

std::vector<Template> Templates() {
  std::vector<Template> t;
  const auto tool = [&](std::vector<std::string> args) { t.push_back({kIssueTool, args}); };
  tool({"@"});
  tool({"pack", "@", "-o", "o.issue"});
  tool({"pack", "src", "-o", "@"});
  tool({"unpack", "@", "-o", "out"});
  tool({"unpack", "sample.issue", "-o", "@"});
  tool({"check", "@"});
  tool({"palette", "-o", "@"});
  tool({"sheet", "@", "-o", "s.png"});
  tool({"sheet", "sample.issue", "-o", "@"});
  tool({"sheet", "sample.issue", "-o", "s.png", "--pages", "@"});
  const std::vector<std::string> make = {"new",      "d",       "--name",     "N",
                                         "--number", "1/97",    "--sections", "a,b,c,d",
                                         "--exit",   "Wyjście", "--tagline",  "T"};
  // The odd indices of make hold the values and the even ones the command word and option names,
  // so each round spoils one value and leaves the rest intact: slot 5 gives --number @ with the
  // name still N.
  for (size_t slot : {1, 3, 5, 7, 9, 11}) {
    std::vector<std::string> args = make;
    args[slot] = "@";
    tool(args);
  }
  tool({"preview", "@", "-o", "p.png", "--once"});
  tool({"preview", "src", "-o", "@", "--once"});
  tool({"preview", "src", "-o", "p.png", "--at", "@", "--once"});
  tool({"text", "@"});
  tool({"text", "@", "--markdown"});
  tool({"text", "@", "--json"});
  tool({"export", "@", "-o", "web"});
  tool({"export", "sample.issue", "-o", "@"});
  tool({"export", "sample.issue", "-o", "web", "--title", "@"});
  tool({"export", "sample.issue", "-o", "web", "--reader-url", "@"});
  tool({"export", "sample.issue", "-o", "web", "--reader-url", "r", "--issue-url", "@"});
  tool({"search", "@", "sample.issue"});
  tool({"search", "jeden", "@"});
  for (const char* option : {"--device", "--rate", "--mode", "--card", "--port", "--irq", "--dma"})
    t.push_back({kMsetup, {option, "@", "--file", "new.cfg"}});
  t.push_back({kMsetup, {"--file", "@", "--device", "sb"}});
  t.push_back({kMsetup, {"--show", "@"}});
  const std::vector<std::string> run = {"--headless", "--script", "s.txt"};
  const auto reader = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = run;
    args.insert(args.end(), extra.begin(), extra.end());
    t.push_back({kReader, args});
  };
  reader({"@"});
  reader({"--open", "@", "sample.issue"});
  reader({"--dir", "@", "sample.issue"});
  reader({"--shots", "@", "sample.issue"});
  reader({"--audio-out", "@", "sample.issue"});
  reader({"--trace", "@", "sample.issue"});
  // Built without the reader helper, whose fixed arguments already name s.txt as the script.
  t.push_back({kReader, {"--headless", "--script", "@", "sample.issue"}});
  return t;
}

class HostileArguments : public ::testing::TestWithParam<Template> {};

TEST_P(HostileArguments, EndWithADocumentedCodeAndAMessage) {
  const std::set<int> documented = {0, 1, 2, 3, 64, 65, 66, 73};
  // The name that is not UTF-8 is that of a copy of the sample issue, so
  // that the commands that read an issue get that far.
  const struct {
    const char* what;
    std::string value;
    bool issue_there;
  } values[] = {
      {"an empty argument", "", false},
      {"an argument that is not UTF-8", "\xFF\xFE\x1B[31m\xC3(", true},
      {"a 100 KB argument", std::string(100 * 1024, 'x'), false},
  };
  // Counts on across the commands run in one process, so the three values of the first command get
  // folders 0 to 2 and those of the next 3 to 5.
  static int serial = 0;
  for (const auto& value : values) {
    // Each value gets its own copy of the inputs, because a command may write into the folder and
    // would change what the next one reads.
    const fs::path dir = FreshFolder("hostile-args-" + std::to_string(serial++));
    for (const auto& entry : fs::directory_iterator(FOLIANT_SAMPLE_DIR))
      fs::copy_file(entry.path(), dir / entry.path().filename());
    fs::copy(FOLIANT_SAMPLE_SOURCE, dir / "src", fs::copy_options::recursive);
    WriteText(dir / "s.txt", "wait 500\n");
    if (value.issue_there) fs::copy_file(dir / "sample.issue", dir / value.value);
    std::vector<std::string> args = GetParam().args;
    // Only an argument that is exactly @ is replaced, and in a copy, since the parameter itself is
    // const and serves all three values.
    for (std::string& a : args)
      if (a == "@") a = value.value;
    const ProgramRun r = RunProgram(GetParam().program, args, dir);
    // The set leaves out 134, so an abort fails here. The quoted stderr is cut because a program
    // may echo the 100 KB argument back.
    EXPECT_TRUE(documented.count(r.code))
        << value.what << ": exit " << r.code << "\nstderr: " << r.err.substr(0, 1000);
    // search answers "not found" with 1 and no word, as grep does.
    const bool answer = r.code == 1 && GetParam().args[0] == "search";
    // Text on either stream counts as the reason. The checks are EXPECTs, so after a failed one
    // the remaining values still run and the folder is still removed.
    if (r.code != 0 && !answer) {
      EXPECT_FALSE(r.err.empty() && r.out.empty()) << value.what << ": a failure says why";
    }
    fs::remove_all(dir);
  }
}

// GoogleTest wants unique names of letters, digits and underscores. Other characters are dropped,
// @ becomes AT so that its place stays visible, and the index keeps apart commands that end up
// alike: pack @ -o o.issue becomes issue_tool_pack_AT_o_oissue_1.
std::string Name(const ::testing::TestParamInfo<Template>& info) {
  std::string name;
  for (const std::string& part : info.param.args) {
    name += '_';
    // The cast below is needed because isalnum is undefined for negative values, which the bytes
    // of a Polish letter are where char is signed.
    for (char c : (part == "@" ? std::string("AT") : part))
      if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  name = fs::path(info.param.program).filename() == "foliant-issue"
             ? "issue_tool" + name
             : fs::path(info.param.program).filename().string() + name;
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(AllCommands, HostileArguments, ::testing::ValuesIn(Templates()), Name);

}  // namespace
}  // namespace foliant::testing
