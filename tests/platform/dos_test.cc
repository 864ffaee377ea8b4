// DOS files, the console, the heap and the end of the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/virtual_pc.h"
#include "support/test_host.h"
#include "support/watchdog.h"

namespace foliant::platform {
namespace {

using foliant::testing::TestHost;

// Runs the DOS side of a VirtualPc against real files in a temporary folder, which serves as the
// PC's current directory. File calls return 0 or a host errno value and hand their result back
// through a pointer, while Exit and a wrong FreeMem throw. SetUp writes the one data file and only
// then builds the PC, whose small heap lets a test reach the limit with two blocks. TearDown takes
// both away again.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("dos_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // Each digit equals its own offset, so the text read shows where the read began.
    std::ofstream(dir_ / "TEN.DAT", std::ios::binary) << "0123456789";
    PcConfig config;
    config.current_directory = dir_.string();
    config.program_path = (dir_ / "READER.EXE").string();
    config.heap_bytes = 100'000;
    pc_ = std::make_unique<VirtualPc>(host_, config);
  }
  void TearDown() override {
    // The PC goes before its folder, since a test may end with files still open in it.
    pc_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  TestHost host_;
  std::unique_ptr<VirtualPc> pc_;
};

TEST_F(DosTest, ReadsStopShortOnlyAtTheEndOfTheFile) {
  int handle = -1;
  ASSERT_EQ(pc_->Open("TEN.DAT", &handle), 0);  // a bare name: the current directory
  EXPECT_EQ(pc_->open_files(), 1);
  uint8_t buffer[16] = {};
  uint32_t got = 0;
  EXPECT_EQ(pc_->Seek(handle, 4), 0);
  EXPECT_EQ(pc_->Read(handle, buffer, 3, &got), 0);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buffer, buffer + 3), "456");
  // Only 3 of the 16 bytes asked for are left after offset 7. A short read still returns 0: the
  // end of the file shows in the count, not as an error.
  EXPECT_EQ(pc_->Read(handle, buffer, 16, &got), 0);
  EXPECT_EQ(got, 3u);  // runs on from the last read
  EXPECT_EQ(std::string(buffer, buffer + 3), "789");
  EXPECT_EQ(pc_->Read(handle, buffer, 16, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(pc_->Seek(handle, 100), 0);  // past the end: reads then find nothing
  EXPECT_EQ(pc_->Read(handle, buffer, 1, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(pc_->Close(handle), 0);
  EXPECT_EQ(pc_->open_files(), 0);
}

// A FIFO would block the open for good and a device would read without
// end: both are refused at once, as DOS refuses a name that is no file
// ("access denied").
TEST_F(DosTest, FifoAndDeviceAreRefusedWithoutBlocking) {
  const std::string fifo = (dir_ / "FIFO.DAT").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The link lies in the current directory under an ordinary name, so the refusal has to depend on
  // what it leads to.
  std::filesystem::create_symlink("/dev/zero", dir_ / "ZERO.DAT");
  foliant::testing::Watchdog dog({fifo});
  for (const char* name : {"FIFO.DAT", "ZERO.DAT", "/dev/null"}) {
    // A value that Open must overwrite, so that -1 below shows a failed open sets the handle too.
    int handle = 123;
    EXPECT_EQ(pc_->Open(name, &handle), EACCES) << name;
    EXPECT_EQ(handle, -1) << name;
  }
  EXPECT_EQ(pc_->open_files(), 0);
}

TEST_F(DosTest, ErrorsCarryTheHostErrorNumber) {
  int handle = 123;
  EXPECT_EQ(pc_->Open("MISSING.DAT", &handle), ENOENT);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(pc_->Open(dir_.string(), &handle), EISDIR);
  EXPECT_EQ(pc_->open_files(), 0);

  uint8_t byte;
  // Starts at 99 to show that a failed read sets the count to 0.
  uint32_t got = 99;
  EXPECT_EQ(pc_->Read(7, &byte, 1, &got), EBADF);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(pc_->Seek(7, 0), EBADF);
  ASSERT_EQ(pc_->Open("TEN.DAT", &handle), 0);
  EXPECT_EQ(pc_->Close(handle), 0);
  EXPECT_EQ(pc_->Close(handle), EBADF);
}

TEST_F(DosTest, HandlesAreSmallAndReused) {
  const std::string absolute = (dir_ / "TEN.DAT").string();
  int first = -1, second = -1, third = -1;
  ASSERT_EQ(pc_->Open(absolute, &first), 0);
  ASSERT_EQ(pc_->Open("TEN.DAT", &second), 0);
  EXPECT_EQ(first, 5);  // the five standard handles come first
  EXPECT_EQ(second, 6);
  // With 5 free and 6 still open, the next open must take the lowest free number, 5, and not go on
  // to 7.
  pc_->Close(first);
  ASSERT_EQ(pc_->Open("TEN.DAT", &third), 0);
  EXPECT_EQ(third, 5);

  int handle = 0;
  while (pc_->open_files() < 15) ASSERT_EQ(pc_->Open("TEN.DAT", &handle), 0);
  // Fifteen open files and the five standard handles make twenty, so the next open finds no
  // handle.
  EXPECT_EQ(pc_->Open("TEN.DAT", &handle), EMFILE);
  EXPECT_EQ(handle, -1);
}

TEST_F(DosTest, ProgramPathAndExit) {
  EXPECT_EQ(pc_->ProgramPath(), (dir_ / "READER.EXE").string());
  try {
    // Exit leaves by throwing, so the FAIL line is reached only if it returns.
    pc_->Exit(255);
    FAIL() << "Exit returned";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 255);
  }
}

TEST_F(DosTest, HeapGivesUpToItsLimit) {
  uint8_t* a = pc_->GetMem(65535);
  ASSERT_NE(a, nullptr);
  a[65534] = 1;
  // 34,465 bytes are left, too few for this request; the refusal must not use any of them, as the
  // next call takes them all.
  EXPECT_EQ(pc_->GetMem(65535), nullptr);
  uint8_t* b = pc_->GetMem(100'000 - 65535);  // exactly what is left
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pc_->heap_in_use(), 100'000u);
  EXPECT_EQ(pc_->GetMem(1), nullptr);
  pc_->FreeMem(a, 65535);
  EXPECT_EQ(pc_->heap_in_use(), 100'000u - 65535);
  EXPECT_NE(pc_->GetMem(65535), nullptr);
  // The size must match the one given to GetMem: b holds 34,465 bytes, not 10.
  EXPECT_THROW(pc_->FreeMem(b, 10), std::invalid_argument);
  uint8_t not_a_block[4];
  EXPECT_THROW(pc_->FreeMem(not_a_block, 4), std::invalid_argument);
}

}  // namespace
}  // namespace foliant::platform
