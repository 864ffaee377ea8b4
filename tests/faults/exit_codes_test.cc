// One table of exit codes for the three programs: each kind of failure
// gives its own code, the same in foliant, foliant-issue and msetup.
#include "platform_interface/exit_codes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "frontend/program_run.h"

namespace foliant::testing {
namespace {

namespace fs = std::filesystem;
namespace code = foliant::exit_code;

// Copies the sample folder's files into the case's own folder, so a setup can cut, overwrite or
// delete them without touching the shared sample. copy_file throws if the target exists or the
// source is a folder, so this runs before a setup writes its own files, and the sample folder has
// to stay flat.
void CopySample(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(FOLIANT_SAMPLE_DIR)) {
    fs::copy_file(entry.path(), dir / entry.path().filename());
  }
}

// Needs CopySample first, since resize_file throws on a missing file. A size above the file's
// present length would lengthen it with zeros instead of cutting it.
void CutIssue(const fs::path& dir, size_t bytes) { fs::resize_file(dir / "sample.issue", bytes); }

// One row of the table. The name becomes both the test's name and part of its folder's name, so it
// must be unique and use only letters, digits and underscores.
struct ExitCase {
  std::string name;
  std::string program;
  // Prepares the folder before the program starts; null where the case needs nothing in it.
  std::function<void(const fs::path&)> setup;
  std::vector<std::string> args;
  int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in ExitCase's namespace.
// Failure messages then show the case's name instead of raw bytes.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitCodes : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodes, EachFailureHasItsOwnCode) {
  const ExitCase& c = GetParam();
  // Each case gets its own folder, for example "exit-reader_ok", so files left by one setup cannot
  // change the result of another.
  const fs::path dir = FreshFolder("exit-" + c.name);
  // Calling an empty std::function throws, hence the test for the rows with a null setup.
  if (c.setup) c.setup(dir);
  const ProgramRun run = RunProgram(c.program, c.args, dir);
  EXPECT_EQ(run.code, c.expected) << "stdout: " << run.out << "\nstderr: " << run.err;
  // The message may come on either stream; the check fails only when both are empty. The kOk row
  // may stay silent.
  if (c.expected != code::kOk) {
    EXPECT_FALSE(run.err.empty() && run.out.empty()) << "a failure says why";
  }
  // The checks above are EXPECTs, which do not return, so the folder is removed even after a wrong
  // code.
  fs::remove_all(dir);
}

const std::string kReader = FOLIANT_READER;
const std::string kIssueTool = FOLIANT_ISSUE_TOOL;
const std::string kMsetup = FOLIANT_MSETUP;

const auto kSample = [](const fs::path& dir) { CopySample(dir); };
// Shared by reader_ok and reader_open_out_of_range. Their command lines differ only in "--open
// 3/99", so that option alone accounts for kUsage instead of kOk.
const auto kShotScript = [](const fs::path& dir) {
  CopySample(dir);
  WriteText(dir / "s.txt", "shot a\n");
};

// The closing lambda names the tests after their rows, as in
// AllPrograms/ExitCodes.EachFailureHasItsOwnCode/reader_ok, which a test filter can pick out. Rows
// that look alike may expect different codes: msetup --show gives kDataErr for 5000 bytes but
// kRefusedOrFaults for three.
INSTANTIATE_TEST_SUITE_P(
    AllPrograms, ExitCodes,
    ::testing::Values(
        // A bad command line.
        ExitCase{"reader_bad_option", kReader, nullptr, {"--bogus"}, code::kUsage},
        ExitCase{"issue_tool_bad_option", kIssueTool, nullptr, {"--bogus"}, code::kUsage},
        ExitCase{"msetup_bad_option", kMsetup, nullptr, {"--bogus"}, code::kUsage},
        ExitCase{"reader_open_out_of_range",
                 kReader,
                 kShotScript,
                 {"--headless", "--script", "s.txt", "--open", "3/99", "sample.issue"},
                 code::kUsage},
        // A malformed script or file that cannot be read as such.
        ExitCase{"reader_bad_script",
                 kReader,
                 [](const fs::path& dir) {
                   CopySample(dir);
                   WriteText(dir / "s.txt", "key nosuchkey\n");
                 },
                 {"--headless", "--script", "s.txt", "sample.issue"},
                 code::kDataErr},
        ExitCase{"msetup_oversized_file",
                 kMsetup,
                 [](const fs::path& dir) { WriteText(dir / "big.cfg", std::string(5000, '\0')); },
                 {"--show", "big.cfg"},
                 code::kDataErr},
        // An input missing.
        ExitCase{"reader_no_issue", kReader, nullptr, {"none.issue"}, code::kNoInput},
        ExitCase{"reader_no_script",
                 kReader,
                 kSample,
                 {"--headless", "--script", "none.txt", "sample.issue"},
                 code::kNoInput},
        ExitCase{
            "reader_no_dir", kReader, kSample, {"--dir", "none", "sample.issue"}, code::kNoInput},
        ExitCase{
            "issue_tool_no_issue", kIssueTool, nullptr, {"check", "none.issue"}, code::kNoInput},
        ExitCase{"msetup_no_file", kMsetup, nullptr, {"--show", "none.cfg"}, code::kNoInput},
        // An output that cannot be written.
        ExitCase{"reader_shots_folder_is_a_file",
                 kReader,
                 [](const fs::path& dir) {
                   CopySample(dir);
                   WriteText(dir / "s.txt", "shot a\n");
                   // An ordinary file holds the name given to --shots, so no folder can be made
                   // there.
                   WriteText(dir / "shots", "");
                 },
                 {"--headless", "--script", "s.txt", "--shots", "shots", "sample.issue"},
                 code::kCantCreate},
        ExitCase{"issue_tool_unpack_onto_a_file",
                 kIssueTool,
                 [](const fs::path& dir) {
                   CopySample(dir);
                   WriteText(dir / "out", "");
                 },
                 {"unpack", "sample.issue", "-o", "out"},
                 code::kCantCreate},
        ExitCase{"msetup_file_is_a_folder",
                 kMsetup,
                 [](const fs::path& dir) { fs::create_directory(dir / "MIDAS.CFG"); },
                 {"--device", "none"},
                 code::kCantCreate},
        // A refusal, or faults found.
        ExitCase{"reader_refuses_without_midas_cfg",
                 kReader,
                 [](const fs::path& dir) {
                   CopySample(dir);
                   // Removed after the copy, which would otherwise bring it back.
                   fs::remove(dir / "MIDAS.CFG");
                   WriteText(dir / "s.txt", "shot a\n");
                 },
                 {"--headless", "--script", "s.txt", "sample.issue"},
                 code::kRefusedOrFaults},
        ExitCase{"issue_tool_check_finds_faults",
                 kIssueTool,
                 [](const fs::path& dir) {
                   CopySample(dir);
                   // The same kind of damage as in reader_datafile_error, but the checking tool
                   // reports it as kRefusedOrFaults, while the reader ends with kDataFile.
                   CutIssue(dir, 1000);
                 },
                 {"check", "sample.issue"},
                 code::kRefusedOrFaults},
        ExitCase{"msetup_show_unusable_file",
                 kMsetup,
                 [](const fs::path& dir) { WriteText(dir / "bad.cfg", "abc"); },
                 {"--show", "bad.cfg"},
                 code::kRefusedOrFaults},
        // The reader's own failure ends.
        ExitCase{"reader_kit_error",
                 kReader,
                 [](const fs::path& dir) {
                   CopySample(dir);
                   // Written after the copy, so that it replaces the sample's tune and copy_file
                   // does not meet an existing file.
                   WriteText(dir / "m1.dat", "not a module");
                   WriteText(dir / "s.txt", "shot a\n");
                 },
                 {"--headless", "--script", "s.txt", "sample.issue"},
                 code::kKitError},
        ExitCase{"reader_datafile_error",
                 kReader,
                 [](const fs::path& dir) {
                   CopySample(dir);
                   CutIssue(dir, 490000);  // ends inside the font
                   WriteText(dir / "s.txt", "shot a\n");
                 },
                 {"--headless", "--script", "s.txt", "sample.issue"},
                 code::kDataFile},
        ExitCase{"reader_ok",
                 kReader,
                 kShotScript,
                 {"--headless", "--script", "s.txt", "sample.issue"},
                 code::kOk}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace foliant::testing
