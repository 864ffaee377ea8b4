// The issue found in an archive: in every format the tools read, in any
// folder, with the files of its folder beside it; and the archives that
// give no issue (several, none, a name that climbs out, a link, a bomb),
// each with its exit code and a message that names what was inside.
#include "archive/archive_issue.h"

#include <gtest/gtest.h>

#include <fstream>

#include "archive/archive_fixture.h"
#include "frontend/program_run.h"
#include "platform_interface/exit_codes.h"

namespace foliant::testing {
namespace {

namespace fs = std::filesystem;
using archive::ArchiveFault;
using archive::OpenArchiveIssue;

std::vector<std::string> Names(const platform::MemoryFolder& folder) {
  std::vector<std::string> names;
  for (const auto& file : folder.files) names.push_back(file.name);
  return names;
}

// The sample disk in a sub-folder, a README at the top and another issue's
// tune in a folder of its own, which is no part of the issue's folder.
std::vector<ArchiveEntry> DiskWithNeighbours() {
  std::vector<ArchiveEntry> entries = {{"README.TXT", "an old upload\r\n"}};
  for (const ArchiveEntry& e : SampleDisk("MAG/DISK1")) entries.push_back(e);
  entries.push_back({"MAG/DISK2/M1.DAT", "another tune"});
  return entries;
}

TEST(ArchiveIssue, FindsTheIssueAndItsFolderInEveryFormat) {
  const fs::path dir = FreshFolder("archive-formats");
  const std::vector<ArchiveEntry> entries = DiskWithNeighbours();
  WriteArchive(dir / "x.zip", ArchiveFormat::kZip, entries);
  WriteArchive(dir / "x.7z", ArchiveFormat::k7z, entries);
  WriteArchive(dir / "x.tar.gz", ArchiveFormat::kTarGz, entries);
  WriteText(dir / "x.lzh", StoredLha(entries));
  for (const char* name : {"x.zip", "x.7z", "x.tar.gz", "x.lzh"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir / name;
    EXPECT_TRUE(archive::IsArchiveFile(file));
    ArchiveFault fault;
    const auto found = OpenArchiveIssue(file, "", fault);
    ASSERT_TRUE(found) << fault.message;
    EXPECT_EQ(found->member, "MAG/DISK1/FOLIANT.EXE");
    EXPECT_EQ(std::string(found->bytes.begin(), found->bytes.end()), SampleIssueBytes());
    EXPECT_EQ(found->folder->path, file.string() + "/MAG/DISK1");
    EXPECT_EQ(found->program_path, file.string() + "/MAG/DISK1/FOLIANT.EXE");
    EXPECT_EQ(Names(*found->folder),
              (std::vector<std::string>{"FOLIANT.EXE", "M1.DAT", "M2.DAT", "M3.DAT", "MIDAS.CFG"}));
    EXPECT_TRUE(found->notes.empty());
  }
  // The issue file itself is none.
  EXPECT_FALSE(archive::IsArchiveFile(fs::path(FOLIANT_SAMPLE_DIR) / "sample.issue"));
  fs::remove_all(dir);
}

TEST(ArchiveIssue, RefusesWhatGivesNoIssueAndNamesWhatIsInside) {
  const std::string issue = SampleIssueBytes();
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    std::string member;
    int code;             // 0: opens
    std::string message;  // a fragment of the fault's message, or of the one note
    std::string chosen = "";
  };
  const std::vector<Case> cases = {
      {"two issues",
       {{"A/ONE.EXE", issue}, {"B/TWO.EXE", issue}},
       "",
       exit_code::kUsage,
       "holds 2 issues (A/ONE.EXE, B/TWO.EXE); name one with --member"},
      {"two issues, one named",
       {{"A/ONE.EXE", issue}, {"B/TWO.EXE", issue}},
       "B/TWO.EXE",
       0,
       "",
       "B/TWO.EXE"},
      {"named in another case",
       {{"A/ONE.EXE", issue}, {"B/TWO.EXE", issue}},
       "b/two.exe",
       0,
       "",
       "B/TWO.EXE"},
      {"named with DOS's backslash", {{"A\\ONE.EXE", issue}}, "A\\ONE.EXE", 0, "", "A/ONE.EXE"},
      {"a member that is not there",
       {{"A/ONE.EXE", issue}},
       "NOPE.EXE",
       exit_code::kUsage,
       "--member NOPE.EXE: no such member; the issues inside are A/ONE.EXE"},
      {"no issue",
       {{"README.TXT", "hello"}, {"M1.DAT", "tune"}},
       "",
       exit_code::kNoInput,
       "no issue inside: no member reads as an issue file (it holds README.TXT, M1.DAT)"},
      {"an issue cut short",
       {{"CUT.EXE", issue.substr(0, 400000)}},
       "",
       exit_code::kNoInput,
       "it holds CUT.EXE"},
      {"an empty archive", {}, "", exit_code::kNoInput, "it holds no regular file"},
      {"the issue named ../x",
       {{"../x", issue}},
       "",
       exit_code::kNoInput,
       "passed over ../x: a name that climbs out of the archive"},
      {"an absolute name",
       {{"/etc/x", issue}},
       "",
       exit_code::kNoInput,
       "/etc/x: an absolute name"},
      {"the issue a link",
       {{"DISK/FOLIANT.EXE", "", "/etc/passwd"}},
       "",
       exit_code::kNoInput,
       "DISK/FOLIANT.EXE: a symbolic link, not followed"},
      {"a link beside the issue",
       {{"DISK/FOLIANT.EXE", issue}, {"DISK/M1.DAT", "", "/dev/zero"}},
       "",
       0,
       "DISK/M1.DAT: a symbolic link, not followed",
       "DISK/FOLIANT.EXE"},
  };
  const fs::path dir = FreshFolder("archive-choice");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteArchive(dir / "x.zip", ArchiveFormat::kZip, c.entries);
    ArchiveFault fault;
    const auto found = OpenArchiveIssue(dir / "x.zip", c.member, fault);
    EXPECT_EQ(found ? 0 : fault.exit_code, c.code) << fault.message;
    if (found) {
      EXPECT_EQ(found->member, c.chosen);
      EXPECT_EQ(std::string(found->bytes.begin(), found->bytes.end()), issue);
      if (!c.message.empty()) {
        EXPECT_EQ(found->notes, std::vector<std::string>{c.message});
      }
      // A link member is no file of the folder.
      EXPECT_EQ(found->folder->Find("M1.DAT"), nullptr);
    } else {
      EXPECT_NE(fault.message.find(c.message), std::string::npos) << fault.message;
      EXPECT_EQ(fault.message.rfind((dir / "x.zip").string() + ": ", 0), 0u) << fault.message;
    }
    fs::remove(dir / "x.zip");
  }
  fs::remove_all(dir);
}

// A member that inflates past the cap is stopped there, whatever its
// headers say; one whose header gives a size past it is not read at all.
TEST(ArchiveIssue, RefusesAMemberPastItsCap) {
  const fs::path dir = FreshFolder("archive-bomb");
  const std::vector<ArchiveEntry> disk = SampleDisk();
  const uint64_t cap = archive::kMaxIssueFileBytes;
  struct Case {
    const char* name;
    std::string zip;
    std::string message;
  };
  const Case cases[] = {
      {"a bomb whose headers say 1,000 bytes",
       ZipWithBomb(disk, "DISK/README.TXT", 64u << 20, 1000),
       "DISK/README.TXT: inflates to more than 3,967,024 bytes, too large for an issue file"},
      {"a member that says what it is", ZipWithBomb(disk, "BIG.DAT", cap + 1, uint32_t(cap + 1)),
       "BIG.DAT: is 3,967,025 bytes, too large for an issue file (at most 3,967,024)"},
      {"a tune past the tunes' cap", ZipWithBomb(disk, "DISK/M1.DAT", 65u << 20, 1000),
       "DISK/M1.DAT: inflates to more than 67,108,864 bytes, too large for a tune"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir / "x.zip", c.zip);
    ArchiveFault fault;
    EXPECT_FALSE(OpenArchiveIssue(dir / "x.zip", "", fault));
    EXPECT_EQ(fault.exit_code, exit_code::kDataErr);
    EXPECT_NE(fault.message.find(c.message), std::string::npos) << fault.message;
  }
  // Under the cap, the same kind of member is only a file beside the issue.
  WriteText(dir / "x.zip", ZipWithBomb(disk, "DISK/README.TXT", 1u << 20, 1000));
  ArchiveFault fault;
  const auto found = OpenArchiveIssue(dir / "x.zip", "", fault);
  ASSERT_TRUE(found) << fault.message;
  EXPECT_EQ(found->folder->Find("readme.txt")->bytes.size(), 1u << 20);
  fs::remove_all(dir);
}

TEST(ArchiveIssue, RefusesAFileThatIsNoReadableArchive) {
  const fs::path dir = FreshFolder("archive-broken");
  std::string zip = ZipWithBomb(SampleDisk(), "X", 10, 10);
  WriteText(dir / "cut.zip", zip.substr(0, 1000));
  ArchiveFault fault;
  EXPECT_FALSE(OpenArchiveIssue(dir / "cut.zip", "", fault));
  EXPECT_EQ(fault.exit_code, exit_code::kDataErr) << fault.message;
  EXPECT_EQ(fault.message.rfind((dir / "cut.zip").string() + ": ", 0), 0u) << fault.message;
  EXPECT_FALSE(OpenArchiveIssue(dir / "missing.zip", "", fault));
  EXPECT_EQ(fault.exit_code, exit_code::kNoInput);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace foliant::testing
