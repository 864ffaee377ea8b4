// The programs on an archive as it is found: the reader runs on the zipped
// (or 7z) disk exactly as on the loose files, the tunes and MIDAS.CFG that
// the archive lacks come from beside it, and the issue tool's commands read
// the issue and its tunes out of it.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "archive/archive_fixture.h"
#include "commands.h"
#include "frontend/program_run.h"
#include "platform_interface/exit_codes.h"

namespace foliant::testing {
namespace {

namespace fs = std::filesystem;

const std::string kReader = FOLIANT_READER;

// The title, a section's list, an article's second page, then tune 2 from
// the tune list, with the music playing throughout.
constexpr const char* kScript =
    "wait 500\nshot title\nkey down\nkey enter\nwait 200\nshot list\nkey enter\nkey right\n"
    "wait 200\nshot page\nclick left 75 458\nwait 300\nkey down\nkey enter\nwait 500\n"
    "shot tune\n";

void Unpacked(const fs::path& dir, const std::vector<ArchiveEntry>& entries) {
  for (const ArchiveEntry& e : entries) {
    fs::create_directories((dir / e.name).parent_path());
    WriteText(dir / e.name, e.bytes);
  }
}

// The trace with the path by which the reader opened its DataFile
// replaced: a run from the archive opens ARCHIVE/DISK/FOLIANT.EXE.
std::string TraceWithout(const fs::path& trace, const std::string& path) {
  std::string text = ReadText(trace);
  for (size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "@");
  return text;
}

TEST(ArchivePrograms, TheReaderRunsOnTheArchiveAsOnTheLooseFiles) {
  const fs::path root = FreshFolder("archive-run");
  const std::vector<ArchiveEntry> disk = SampleDisk();
  Unpacked(root / "loose", disk);
  WriteText(root / "s.txt", kScript);
  const ProgramRun loose =
      RunProgram(kReader,
                 {"--headless", "--script", "s.txt", "--shots", "loose-shots", "--trace",
                  "loose.jsonl", "--audio-out", "loose.wav", "loose/DISK/FOLIANT.EXE"},
                 root);
  ASSERT_EQ(loose.code, exit_code::kOk) << loose.err;
  const std::string loose_trace = TraceWithout(root / "loose.jsonl", (root / "loose").string());
  ASSERT_NE(loose_trace.find("LoadModule m2.dat"), std::string::npos);
  for (const auto& [name, format] :
       {std::pair{"x.zip", ArchiveFormat::kZip}, std::pair{"x.7z", ArchiveFormat::k7z}}) {
    SCOPED_TRACE(name);
    WriteArchive(root / name, format, disk);
    const ProgramRun run = RunProgram(kReader,
                                      {"--headless", "--script", "s.txt", "--shots", "shots",
                                       "--trace", "t.jsonl", "--audio-out", "a.wav", name},
                                      root);
    ASSERT_EQ(run.code, exit_code::kOk) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* shot : {"title", "list", "page", "tune"})
      EXPECT_TRUE(ReadText(root / "shots" / (std::string(shot) + ".png")) ==
                  ReadText(root / "loose-shots" / (std::string(shot) + ".png")))
          << shot;
    EXPECT_EQ(TraceWithout(root / "t.jsonl", (root / name).string()), loose_trace);
    EXPECT_TRUE(ReadText(root / "a.wav") == ReadText(root / "loose.wav"));
  }
  fs::remove_all(root);
}

// What the archive lacks comes from beside it, as for an issue file;
// --dir's folder comes before the archive's own.
TEST(ArchivePrograms, WhatTheArchiveLacksComesFromBesideIt) {
  const fs::path root = FreshFolder("archive-beside");
  fs::create_directories(root / "shell");
  WriteArchive(root / "x.zip", ArchiveFormat::kZip, SampleDisk("DISK", "FOLIANT.EXE", false));
  WriteText(root / "shell" / "s.txt", "wait 100\n");
  const std::vector<std::string> args = {"--headless", "--script", "s.txt", "--trace", "t.jsonl"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = args;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // Nowhere: the original's refusal and the command that mends it.
  ProgramRun run = RunProgram(kReader, with({"../x.zip"}), root / "shell");
  EXPECT_EQ(run.code, exit_code::kRefusedOrFaults);
  EXPECT_NE(run.err.find("run: msetup --file " + root.string() + "/MIDAS.CFG"), std::string::npos)
      << run.err;
  // Beside the archive, in lower case.
  WriteText(root / "midas.cfg", ReadText(fs::path(FOLIANT_SAMPLE_DIR) / "MIDAS.CFG"));
  run = RunProgram(kReader, with({"../x.zip"}), root / "shell");
  EXPECT_EQ(run.code, exit_code::kOk) << run.err;
  EXPECT_NE(ReadText(root / "shell" / "t.jsonl").find("LoadModule m1.dat"), std::string::npos);
  // --dir: a broken first tune there is the one loaded.
  fs::create_directories(root / "tunes");
  WriteText(root / "tunes" / "M1.DAT", "not a module");
  WriteText(root / "tunes" / "MIDAS.CFG", ReadText(fs::path(FOLIANT_SAMPLE_DIR) / "MIDAS.CFG"));
  run = RunProgram(kReader, with({"--dir", "../tunes", "../x.zip"}), root / "shell");
  EXPECT_EQ(run.code, exit_code::kKitError) << run.err;
  EXPECT_NE(run.out.find("Invalid module file"), std::string::npos) << run.out;
  fs::remove_all(root);
}

// The per-user MIDAS.CFG is read only when neither the archive nor the
// folders beside it have one: a broken one inside the archive is still the
// one loaded.
TEST(ArchivePrograms, ThePerUserSetupComesAfterTheArchivesOwn) {
  const fs::path root = FreshFolder("archive-user-setup");
  fs::create_directories(root / "config" / "foliant");
  WriteText(root / "config" / "foliant" / "MIDAS.CFG",
            ReadText(fs::path(FOLIANT_SAMPLE_DIR) / "MIDAS.CFG"));
  WriteText(root / "s.txt", "wait 100\n");
  const ChildEnv env = {{"XDG_CONFIG_HOME", (root / "config").string()}};
  std::vector<ArchiveEntry> disk = SampleDisk("DISK", "FOLIANT.EXE", false);
  WriteArchive(root / "none.zip", ArchiveFormat::kZip, disk);
  disk.push_back({"DISK/midas.cfg", "short"});
  WriteArchive(root / "own.zip", ArchiveFormat::kZip, disk);
  const std::vector<std::string> args = {"--headless", "--script", "s.txt"};
  auto with = [&](const std::string& archive) {
    std::vector<std::string> all = args;
    all.push_back(archive);
    return all;
  };
  ProgramRun run = RunProgram(kReader, with("none.zip"), root, env);
  EXPECT_EQ(run.code, exit_code::kOk) << run.err;
  run = RunProgram(kReader, with("own.zip"), root, env);
  EXPECT_EQ(run.code, exit_code::kKitError) << run.err;
  fs::remove_all(root);
}

struct ToolRun {
  int code;
  std::string out, err;
};
ToolRun Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = issue_tool::RunIssueTool(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(ArchivePrograms, TheToolReadsTheIssueAndItsTunesOutOfTheArchive) {
  const fs::path root = FreshFolder("archive-tool");
  const fs::path zip = root / "x.zip", two = root / "two.zip";
  WriteArchive(zip, ArchiveFormat::kZip, SampleDisk());
  std::vector<ArchiveEntry> both = SampleDisk("ONE");
  for (const ArchiveEntry& e : SampleDisk("TWO", "ISSUE2.EXE")) both.push_back(e);
  WriteArchive(two, ArchiveFormat::kZip, both);
  const std::string sample = (fs::path(FOLIANT_SAMPLE_DIR) / "sample.issue").string();

  // check loads the tunes and MIDAS.CFG of the archive, not of its folder.
  ToolRun run = Tool({"check", zip.string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find(zip.string() + "/DISK/FOLIANT.EXE: no faults: "), std::string::npos);
  EXPECT_NE(run.out.find("MIDAS.CFG and 3 tune file(s) load"), std::string::npos) << run.out;
  // text is the loose issue's text, picked by --member in a two-issue archive.
  EXPECT_EQ(Tool({"text", "--member", "TWO/ISSUE2.EXE", two.string()}).out,
            Tool({"text", sample}).out);
  run = Tool({"text", two.string()});
  EXPECT_EQ(run.code, exit_code::kUsage);
  EXPECT_NE(run.err.find("holds 2 issues (ONE/FOLIANT.EXE, TWO/ISSUE2.EXE)"), std::string::npos);
  EXPECT_EQ(Tool({"text", "--member", "x", sample}).code, exit_code::kUsage);
  // search goes through every issue of the archive.
  run = Tool({"search", "zazolc", two.string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find(two.string() + "/ONE/FOLIANT.EXE: section 2"), std::string::npos);
  EXPECT_NE(run.out.find(two.string() + "/TWO/ISSUE2.EXE: section 2"), std::string::npos);
  // unpack brings the archive's tunes back as tunes/k.mod.
  run = Tool({"unpack", zip.string(), "-o", (root / "src").string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadText(root / "src" / "tunes" / "2.mod"),
            ReadText(fs::path(FOLIANT_SAMPLE_DIR) / "m2.dat"));
  fs::remove_all(root);
}

TEST(ArchivePrograms, TheShelfTakesAnArchiveOfADiskBesideLooseIssues) {
  const fs::path root = FreshFolder("archive-shelf");
  fs::create_directories(root / "src");
  WriteArchive(root / "src" / "2-disk.zip", ArchiveFormat::kZip, SampleDisk("NR2"));
  Unpacked(root / "src" / "1-loose", SampleDisk("."));
  ToolRun run =
      Tool({"shelf", (root / "src").string(), "-o", (root / "site").string(), "--no-index"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("rendered 2 of 2 issues"), std::string::npos) << run.out;
  // The zipped disk's pages are the loose one's: the same issue, with its
  // tunes and MIDAS.CFG read out of the archive.
  for (const char* page : {"s2-e1.html", "s1-e1-p1.png"}) {
    SCOPED_TRACE(page);
    const fs::path loose = root / "site" / "issues" / "1" / "text" / page;
    ASSERT_TRUE(fs::exists(loose));
    EXPECT_EQ(ReadText(root / "site" / "issues" / "2" / "text" / page).size(),
              ReadText(loose).size());
  }
  // The original archive is what a visitor downloads.
  bool offered = false;
  for (const auto& e : fs::recursive_directory_iterator(root / "site" / "issues" / "2"))
    offered = offered || e.path().filename() == "2-disk.zip";
  EXPECT_TRUE(offered);
  fs::remove_all(root);
}

// The web page reads zip archives alone and looks for no tunes beside one:
// the shelf's reader opens a zip that holds the whole disk as it is, and
// the DataFile, put beside the archive, otherwise.
TEST(ArchivePrograms, TheShelfsReaderOpensAZipOfTheWholeDiskElseItsDataFile) {
  const fs::path root = FreshFolder("archive-shelf-reader");
  const fs::path src = root / "src";
  fs::create_directories(src);
  WriteArchive(src / "1-disk.zip", ArchiveFormat::kZip, SampleDisk("NR1"));
  WriteArchive(src / "2-disk.7z", ArchiveFormat::k7z, SampleDisk("NR2"));
  // The DataFile alone, its first tune beside the archive.
  WriteArchive(src / "3-bare.zip", ArchiveFormat::kZip, {{"NR3/FOLIANT.EXE", SampleIssueBytes()}});
  WriteText(src / "M1.DAT", ReadText(fs::path(FOLIANT_SAMPLE_DIR) / "m1.dat"));
  ToolRun run = Tool({"shelf", src.string(), "-o", (root / "site").string(), "--no-index"});
  ASSERT_EQ(run.code, 0) << run.err;
  const struct {
    const char* issue;
    const char* reader_file;
  } cases[] = {{"1", "1-disk.zip"}, {"2", "FOLIANT.EXE"}, {"3", "FOLIANT.EXE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.issue);
    const fs::path issue = root / "site" / "issues" / c.issue;
    std::smatch m;
    const std::string facts = ReadText(issue / "issue.json");
    ASSERT_TRUE(std::regex_search(facts, m, std::regex("\"reader_file\": *\"([^\"]*)\""))) << facts;
    EXPECT_EQ(m[1].str(), std::string(c.reader_file));
    // The DataFile lies loose in the site only where the reader opens it.
    EXPECT_EQ(fs::exists(issue / "file" / "FOLIANT.EXE"),
              std::string(c.reader_file) == "FOLIANT.EXE");
  }
  EXPECT_EQ(ReadText(root / "site" / "issues" / "2" / "file" / "FOLIANT.EXE"), SampleIssueBytes());
  EXPECT_TRUE(fs::exists(root / "site" / "issues" / "3" / "file" / "m1.dat"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace foliant::testing
