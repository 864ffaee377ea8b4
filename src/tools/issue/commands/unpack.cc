// unpack FILE -o DIR: a DataFile written back as a source folder, with the
// tunes beside it.
#include <string>
#include <system_error>

#include "command_support.h"
#include "command_table.h"
#include "commands.h"
#include "common/named_path.h"
#include "datafile_reader.h"
#include "platform_interface/exit_codes.h"
#include "source_writer.h"
#include "tool_files.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

// file and member together become the IssueRef in RunUnpack; member stays empty when no member is
// named.
struct UnpackLine {
  std::string file, member, folder;
  bool force = false;
};

void AddUnpackOptions(CLI::App& unpack, UnpackLine& line) {
  const CLI::Validator named = common::NamedPath();
  unpack
      .add_option("FILE", line.file,
                  "the DataFile (its tunes beside it come along), or an archive holding it")
      ->required()
      ->check(named);
  AddMemberOption(unpack, line.member);
  unpack.add_option("-o,--output", line.folder, "the folder to write (made when missing)")
      ->required()
      ->check(named);
  unpack.add_flag("--force", line.force, "write into a folder that holds files");
}

// The braces build the IssueRef in the order file, member.
int RunUnpack(const UnpackLine& line, std::ostream& out, std::ostream& err) {
  return Unpack({line.file, line.member}, line.folder, line.force, out, err);
}

constexpr ExitCodeMeaning kUnpackCodes[] = {
    {0, "written"},
    {1, "a DataFile too short or whose lists cannot be followed"},
    {64, "a bad command line; an archive of several issues without --member"},
    {65,
     "the file too large to be an issue; an archive that cannot be read or a member past its cap"},
    {66, "the file missing, unreadable or not a regular file; an archive with no issue inside"},
    {73,
     "DIR holds files (without --force), a link or a folder stands where a file "
     "goes, or DIR cannot be written"}};

}  // namespace

// Works in two halves: everything up to the tune loop only reads and checks, and WriteSource is
// the one call that is handed the folder to fill. A refusal before it returns an exit code with a
// message on err.
int Unpack(const IssueRef& ref, const fs::path& folder, bool force, std::ostream& out,
           std::ostream& err) {
  tools::FileFault fault;
  InputIssue input;
  // A nonzero code means the issue could not be opened. It is returned as it is, with no further
  // message from here, since OpenInputIssue was given the prefix and err.
  if (const int code = OpenInputIssue(ref, input, "foliant-issue unpack: ", err)) return code;
  const std::string file = input.name;
  // Points into input, which owns the bytes and must therefore live until the function ends.
  const std::vector<uint8_t>* bytes = &input.bytes;
  std::error_code ec;
  // A missing folder is no directory, so it passes. If the folder cannot be listed, is_empty gives
  // false and the folder is treated as one that holds files.
  if (!force && fs::is_directory(folder, ec) && !fs::is_empty(folder, ec)) {
    // Name the files unpack would write over, first.
    std::string names;
    // symlink_status looks at the link itself, so a dangling link under one of these names is
    // listed too. With title.png and tunes present, names becomes " (title.png, tunes" and the
    // closing bracket is added in the message.
    for (const char* name :
         {"title.png", "font.png", "cursor.png", "section1.txt", "section2.txt", "section3.txt",
          "section4.txt", "tunes.txt", "tunes", "font.psf", "font.psf.gz"})
      if (fs::exists(fs::symlink_status(folder / name, ec)))
        names += (names.empty() ? " (" : ", ") + std::string(name);
    // The refusal does not depend on the list: a folder holding only unrelated files is refused as
    // well, just without names in brackets.
    err << "foliant-issue unpack: " << folder.string() << ": the folder holds files already"
        << (names.empty() ? "" : names + ")") << "; --force writes over them\n";
    return exit_code::kCantCreate;
  }
  // What is there is replaced only by its own kind, never an input, and
  // never through a linked folder.
  std::vector<host_files::RunInput> inputs = {{ref.file.string(), "the issue"}};
  // The DataFile has not been decoded yet, so the number of its tunes is unknown; all three
  // possible places are named as inputs.
  for (size_t k = 1; k <= 3; ++k) inputs.push_back({TuneBeside(ref.file, k).string(), "a tune"});
  // Comes after the --force test and applies with --force too, so the flag does not lift these
  // limits.
  if (!MayWriteSource(folder, inputs, fault)) {
    err << "foliant-issue unpack: " << fault.message << "\n";
    return fault.exit_code;
  }
  std::string error;
  // Refuses only what cannot be followed; ReadDataFile lets a file with other faults through, and
  // it is unpacked with them.
  auto issue = ReadDataFile(*bytes, error);
  if (!issue) {
    err << "foliant-issue unpack: " << file << ": " << error << "\n";
    return exit_code::kRefusedOrFaults;
  }
  // A warning and no refusal: unpacking goes on and can still end with exit code 0.
  if (const auto program = ForeignLauncher(*bytes))
    err << "foliant-issue unpack: warning: " << file << ": " << ForeignLauncherFault(*program)
        << "; the unpacked source does not keep that line\n";
  // The tunes beside the issue, as the reader finds them, come back as
  // tunes/k.mod.
  std::vector<std::vector<uint8_t>> tunes;
  // Stops at the first tune that cannot be had, so that tunes[k - 1] always belongs to title k.
  // With m1.dat and m3.dat but no m2.dat, only the first comes along; skipping the gap would turn
  // the third tune into the second.
  for (size_t k = 1; k <= issue->tunes.size(); ++k) {
    // A tune found in memory is taken from there and needs no file checks; otherwise its path is
    // tested and read with the size cap.
    const platform::DosFile tune = input.Find("m" + std::to_string(k) + ".dat");
    if (tune.memory) {
      tunes.push_back(tune.memory->bytes);
      continue;
    }
    // Filled by the two calls below but not printed. A tune that is absent or unreadable ends the
    // loop and does not fail the command.
    tools::FileFault missing;
    if (!tools::IsRegularInput(tune.path, missing)) break;
    auto tune_bytes = tools::ReadInputFile(tune.path, kMaxTuneFileBytes, "a tune", missing);
    if (!tune_bytes) break;
    tunes.push_back(std::move(*tune_bytes));
  }
  if (!WriteSource(*issue, folder, tunes, fault)) {
    err << "foliant-issue unpack: " << fault.message << "\n";
    return fault.exit_code;
  }
  out << "unpacked " << file << " into " << folder.string();
  if (!tunes.empty()) out << ", with " << tunes.size() << (tunes.size() == 1 ? " tune" : " tunes");
  out << "\n";
  return exit_code::kOk;
}

Command UnpackCommand() {
  return MakeCommand<UnpackLine>("unpack", "Write a DataFile back as a source folder", kUnpackCodes,
                                 AddUnpackOptions, RunUnpack);
}

}  // namespace foliant::issue_tool
