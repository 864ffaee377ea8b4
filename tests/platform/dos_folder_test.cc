// Where the virtual PC's DOS and its kit find a name: in any case, as DOS
// did, on the host and in an archive's folder held in memory, the memory
// first unless a folder the user named comes before it.
#include "platform/dos_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace foliant::platform {
namespace {

namespace fs = std::filesystem;

TEST(DosFolder, FindsNamesInAnyCaseInMemoryAndOnTheHost) {
  const fs::path host =
      fs::temp_directory_path() / ("foliant-dos-folder-" + std::to_string(getpid()));
  fs::create_directories(host);
  std::ofstream(host / "midas.cfg") << "host";
  std::ofstream(host / "M2.DAT") << "host";
  MemoryFolder memory{"/a/x.zip/DISK", {{"M1.DAT", {1}}, {"M2.DAT", {2}}, {"FOLIANT.EXE", {3}}}};
  struct Case {
    const char* name;
    bool before_host;
    const char* memory_file;  // found in memory, or
    std::string host_path;    // found (or not) on the host
  };
  const Case cases[] = {
      {"m1.dat", true, "M1.DAT", ""},
      {"M2.DAT", true, "M2.DAT", ""},
      {"MIDAS.CFG", true, nullptr, (host / "midas.cfg").string()},
      {"m3.dat", true, nullptr, (host / "m3.dat").string()},  // nowhere: as written
      {"/a/x.zip/DISK/foliant.exe", true, "FOLIANT.EXE", ""},
      {"/a/x.zip/foliant.exe", true, nullptr, "/a/x.zip/foliant.exe"},  // another folder
      {"m2.dat", false, nullptr, (host / "M2.DAT").string()},           // the host's first
      {"m1.dat", false, "M1.DAT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.before_host ? "" : ", the host first"));
    memory.before_host = c.before_host;
    const DosFile found = FindDosFile(host.string(), &memory, c.name);
    if (c.memory_file) {
      ASSERT_NE(found.memory, nullptr);
      EXPECT_EQ(found.memory->name, c.memory_file);
      EXPECT_EQ(found.path, "/a/x.zip/DISK/" + std::string(c.memory_file));
    } else {
      EXPECT_EQ(found.memory, nullptr);
      EXPECT_EQ(found.path, c.host_path);
    }
  }
  // Without memory: the host alone, in any case.
  EXPECT_EQ(FindDosFile(host.string(), nullptr, "m2.dat").path, (host / "M2.DAT").string());
  fs::remove_all(host);
}

}  // namespace
}  // namespace foliant::platform
