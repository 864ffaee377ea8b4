// check FILE: the faults of a DataFile and of MIDAS.CFG and the tunes
// beside it.
#include <algorithm>
#include <string>

#include "command_support.h"
#include "command_table.h"
#include "commands.h"
#include "common/named_path.h"
#include "datafile_reader.h"
#include "platform/midas_cfg.h"
#include "platform_interface/exit_codes.h"
#include "tool_files.h"
#include "tune_check.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

// Carries the arguments from AddCheckOptions, which binds them to the parser, to RunCheck, which
// reads them after parsing.
struct CheckLine {
  std::string file, member;
  bool no_tunes = false;
};

// The parser keeps references to the fields of line, so the same object must stay in place until
// parsing is over.
void AddCheckOptions(CLI::App& check, CheckLine& line) {
  check.add_option("FILE", line.file, "the DataFile, or an archive holding it")
      ->required()
      ->check(common::NamedPath());
  AddMemberOption(check, line.member);
  check.add_flag("--no-tunes", line.no_tunes,
                 "check the DataFile alone, not MIDAS.CFG and the tunes beside it");
}

// The option says what to leave out and Check takes what to include, hence the negation; without
// --no-tunes the tunes are checked.
int RunCheck(const CheckLine& line, std::ostream& out, std::ostream& err) {
  return Check({line.file, line.member}, !line.no_tunes, out, err);
}

// These rows are help text only. Check returns its codes by itself, so a change to what it returns
// needs a change here as well.
constexpr ExitCodeMeaning kCheckCodes[] = {
    {0, "no faults"},
    {1, "faults found, in the DataFile (a short one too), MIDAS.CFG or the tunes"},
    {64, "a bad command line; an archive of several issues without --member"},
    {65,
     "the file too large to be an issue; an archive that cannot be read or a member past its cap"},
    {66, "the file missing, unreadable or not a regular file; an archive with no issue inside"}};

}  // namespace

// Only a failure to open the issue returns early. Later faults are printed to out and remembered
// in clean, so a broken configuration does not hide a broken tune.
int Check(const IssueRef& ref, bool tunes, std::ostream& out, std::ostream& err) {
  InputIssue input;
  if (const int code = OpenInputIssue(ref, input, "foliant-issue check: ", err)) return code;
  const std::string file = input.name;
  const CheckReport report = CheckDataFile(input.bytes);
  for (const std::string& fault : report.faults) out << file << ": " << fault << "\n";
  // The report keeps a limited list of faults; the rest are known only as a number.
  if (report.faults_not_kept > 0)
    out << file << ": ... and " << report.faults_not_kept << " more faults\n";
  bool clean = report.clean();
  if (tunes) {
    // What the reader finds beside the issue (in an archive: in the issue's
    // folder inside it, else beside the archive): MIDAS.CFG, m1.dat at
    // start-up, and a file for each further tune of its list.
    const fs::path dir = input.beside;
    const platform::DosFile cfg_file = input.Find(platform::kMidasCfgName);
    const fs::path cfg = cfg_file.memory ? fs::path(cfg_file.path) : dir / platform::kMidasCfgName;
    tools::FileFault cfg_fault;
    // The path on disk is tested only when the file is not held in memory, for an archive member
    // has no regular file to find.
    if (!cfg_file.memory && !tools::IsRegularInput(cfg_file.path, cfg_fault)) {
      out << cfg.string() << ": missing: the reader does not start without it (\"Configuration "
          << "file not found - run MSETUP.EXE\"); msetup writes one\n";
      clean = false;
    } else {
      platform::KitConfig config;
      std::string why;
      // Bytes in memory are decoded directly and a file on disk is read first; either way why
      // explains a failure.
      const bool read = cfg_file.memory
                            ? platform::DecodeMidasCfg(cfg_file.memory->bytes.data(),
                                                       cfg_file.memory->bytes.size(), &config, &why)
                            : platform::ReadMidasCfgFile(cfg_file.path, &config, &why);
      if (!read) {
        out << cfg.string() << ": " << why
            << ": the reader ends at start-up with the kit's error\n";
        // A configuration can decode well and still hold values that the kit does not accept, so
        // there are two tests, the second only after the first has passed.
        clean = false;
      } else if (const std::string bad = platform::CheckKitConfig(config); !bad.empty()) {
        out << cfg.string() << ": " << bad
            << ": the reader ends at start-up with the kit's error\n";
        clean = false;
      }
    }
    // At least one tune is checked, because m1.dat is loaded at start-up whatever the list says: a
    // count of 0 checks m1.dat, a count of 2 checks m1.dat and m2.dat.
    const int count = std::max(report.tunes, 1);
    for (int k = 1; k <= count; ++k) {
      const std::string name = "m" + std::to_string(k) + ".dat";
      const platform::DosFile tune_file = input.Find(name);
      const fs::path tune = tune_file.memory ? fs::path(tune_file.path) : dir / name;
      const std::string then = k == 1 ? "the reader ends at start-up with the kit's error"
                                      : "the reader ends with the kit's error when tune " +
                                            std::to_string(k) + " is chosen";
      tools::FileFault tune_fault;
      if (!tune_file.memory && !tools::IsRegularInput(tune_file.path, tune_fault)) {
        out << tune.string() << ": "
            << (tune_fault.message.empty() ? std::string("missing")
                                           : "not a regular file (" + tune_fault.message + ")")
            << ": " << then << "\n";
        clean = false;
        // Goes on to the next tune, so a missing m1.dat does not keep m2.dat from being checked.
        continue;
      }
      // Loading finds damage that the file test above cannot see; a code other than 0 is turned
      // into the kit's error text.
      if (const int code = LoadTuneAsReaderDoes(dir, name, input.folder); code != 0) {
        out << tune.string() << ": the sound kit refuses it (" << KitErrorText(code)
            << "): " << then << "\n";
        clean = false;
      }
    }
  }
  // Any single fault, in the DataFile or beside it, leads to the same exit code, and the summary
  // is printed only without faults.
  if (!clean) return exit_code::kRefusedOrFaults;
  out << file << ": no faults: " << report.Summary();
  if (tunes) out << "; MIDAS.CFG and " << std::max(report.tunes, 1) << " tune file(s) load";
  out << "\n";
  return exit_code::kOk;
}

// Binds the parts above into one table entry; CheckLine is the type that both functions share.
Command CheckCommand() {
  return MakeCommand<CheckLine>("check", "Report the faults of a DataFile and its tunes",
                                kCheckCodes, AddCheckOptions, RunCheck);
}

}  // namespace foliant::issue_tool
