#include "commands.h"

#include <CLI/CLI.hpp>

#include "datafile_reader.h"
#include "datafile_writer.h"
#include "platform/exit_codes.h"
#include "source_reader.h"
#include "source_writer.h"
#include "text_cli.h"
#include "tool_files.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

std::optional<std::vector<uint8_t>> ReadIssueFile(const fs::path& file, tools::FileFault& fault) {
  return tools::ReadInputFile(file, kMaxIssueFileBytes, "an issue file", fault);
}

}  // namespace

int Pack(const fs::path& source, const fs::path& output, bool dither, std::ostream& out,
         std::ostream& err) {
  SourceResult read = ReadSource(source, SourceOptions{dither});
  if (!read.issue) {
    err << "foliant-issue pack: " << read.error << "\n";
    return read.exit_code;
  }
  for (const std::string& note : read.notes) out << note << "\n";
  std::string error;
  auto bytes = BuildDataFile(*read.issue, error);
  if (!bytes) {
    err << "foliant-issue pack: " << source.string() << ": " << error << "\n";
    return exit_code::kRefusedOrFaults;
  }
  tools::FileBatch batch;
  tools::FileFault fault;
  if (!batch.Add(output, *bytes, {.mode = 0755}, fault) || !batch.Commit(fault)) {
    err << "foliant-issue pack: " << fault.message << "\n";
    return fault.exit_code;
  }
  out << "wrote " << output.string() << ": " << CheckDataFile(*bytes).Summary() << "\n";
  return exit_code::kOk;
}

int Unpack(const fs::path& file, const fs::path& folder, std::ostream& out, std::ostream& err) {
  tools::FileFault fault;
  const auto bytes = ReadIssueFile(file, fault);
  if (!bytes) {
    err << "foliant-issue unpack: " << fault.message << "\n";
    return fault.exit_code;
  }
  std::string error;
  auto issue = ReadDataFile(*bytes, error);
  if (!issue) {
    err << "foliant-issue unpack: " << file.string() << ": " << error << "\n";
    return exit_code::kRefusedOrFaults;
  }
  if (const auto program = ForeignLauncher(*bytes))
    err << "foliant-issue unpack: warning: " << file.string() << ": "
        << ForeignLauncherFault(*program) << "; the unpacked source does not keep that line\n";
  if (!WriteSource(*issue, folder, fault)) {
    err << "foliant-issue unpack: " << fault.message << "\n";
    return fault.exit_code;
  }
  out << "unpacked " << file.string() << " into " << folder.string() << "\n";
  return exit_code::kOk;
}

int Check(const fs::path& file, std::ostream& out, std::ostream& err) {
  tools::FileFault fault;
  const auto bytes = ReadIssueFile(file, fault);
  if (!bytes) {
    err << "foliant-issue check: " << fault.message << "\n";
    return fault.exit_code;
  }
  const CheckReport report = CheckDataFile(*bytes);
  for (const std::string& fault : report.faults) out << file.string() << ": " << fault << "\n";
  if (report.faults_not_kept > 0)
    out << file.string() << ": ... and " << report.faults_not_kept << " more faults\n";
  if (!report.clean()) return exit_code::kRefusedOrFaults;
  out << file.string() << ": no faults: " << report.Summary() << "\n";
  return exit_code::kOk;
}

int RunIssueTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"foliant-issue: makes, checks and unpacks the DataFiles of the Foliant reader.",
               "foliant-issue"};
  app.set_version_flag("--version", std::string("foliant-issue ") + FOLIANT_VERSION);
  app.require_subcommand(1);
  app.footer(kExitCodeHelp);

  std::string source, output, file, folder;
  bool dither = false;
  CLI::App* pack = app.add_subcommand("pack", "Build a DataFile from a source folder");
  pack->add_option("SRC", source, "the source folder (see docs/issue-source.md)")->required();
  pack->add_option("-o,--output", output, "the DataFile to write")->required();
  pack->add_flag("--dither", dither,
                 "Floyd-Steinberg dithering when mapping a full-colour title picture");

  CLI::App* unpack = app.add_subcommand("unpack", "Write a DataFile back as a source folder");
  unpack->add_option("FILE", file, "the DataFile")->required();
  unpack->add_option("-o,--output", folder, "the folder to write (made when missing)")->required();

  std::string check_file;
  CLI::App* check = app.add_subcommand("check", "Report the faults of a DataFile");
  check->add_option("FILE", check_file, "the DataFile")->required();

  const std::unique_ptr<TextCommands> text_commands = AddTextCommands(app);

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? exit_code::kOk : exit_code::kUsage;
  }
  if (auto code = RunTextCommands(*text_commands, out, err)) return *code;
  if (pack->parsed()) return Pack(source, output, dither, out, err);
  if (unpack->parsed()) return Unpack(file, folder, out, err);
  return Check(check_file, out, err);
}

}  // namespace foliant::issue_tool
