#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "datafile_reader.h"
#include "datafile_writer.h"
#include "source_reader.h"
#include "source_writer.h"
#include "text_cli.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

// Writes `bytes` to a new temporary file next to `target`, with the run
// bit, and renames it over `target` only when everything is written.
bool WriteExecutableAtomically(const fs::path& target, const std::vector<uint8_t>& bytes,
                               std::string& error) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = target.string() + ": cannot create a file in " + folder.string() + ": " +
            std::strerror(errno);
    return false;
  }
  const std::string temp(name.data());
  auto fail = [&](const char* what) {
    error = target.string() + ": cannot " + what + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write the file");
    }
    done += size_t(n);
  }
  if (fchmod(fd, 0755) != 0) return fail("set the run bit");
  if (fsync(fd) != 0) return fail("write the file");
  if (close(fd) != 0) {
    error = target.string() + ": cannot write the file: " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    error = target.string() + ": cannot write the file: " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool ReadWholeFile(const fs::path& file, std::vector<uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) {
    error = file.string() + ": is a folder, not a file";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot open the file: " + std::strerror(errno);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = file.string() + ": cannot read the file";
    return false;
  }
  return true;
}

}  // namespace

int Pack(const fs::path& source, const fs::path& output, bool dither, std::ostream& out,
         std::ostream& err) {
  SourceResult read = ReadSource(source, SourceOptions{dither});
  if (!read.issue) {
    err << "foliant-issue pack: " << read.error << "\n";
    return kExitFault;
  }
  for (const std::string& note : read.notes) out << note << "\n";
  std::string error;
  auto bytes = BuildDataFile(*read.issue, error);
  if (!bytes) {
    err << "foliant-issue pack: " << source.string() << ": " << error << "\n";
    return kExitFault;
  }
  if (!WriteExecutableAtomically(output, *bytes, error)) {
    err << "foliant-issue pack: " << error << "\n";
    return kExitFault;
  }
  out << "wrote " << output.string() << ": " << CheckDataFile(*bytes).Summary() << "\n";
  return kExitOk;
}

int Unpack(const fs::path& file, const fs::path& folder, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(file, bytes, error)) {
    err << "foliant-issue unpack: " << error << "\n";
    return kExitUsage;
  }
  auto issue = ReadDataFile(bytes, error);
  if (!issue) {
    err << "foliant-issue unpack: " << file.string() << ": " << error << "\n";
    return kExitFault;
  }
  if (!WriteSource(*issue, folder, error)) {
    err << "foliant-issue unpack: " << error << "\n";
    return kExitFault;
  }
  out << "unpacked " << file.string() << " into " << folder.string() << "\n";
  return kExitOk;
}

int Check(const fs::path& file, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(file, bytes, error)) {
    err << "foliant-issue check: " << error << "\n";
    return kExitUsage;
  }
  const CheckReport report = CheckDataFile(bytes);
  for (const std::string& fault : report.faults) out << file.string() << ": " << fault << "\n";
  if (report.faults_not_kept > 0)
    out << file.string() << ": ... and " << report.faults_not_kept << " more faults\n";
  if (!report.clean()) return kExitFault;
  out << file.string() << ": no faults: " << report.Summary() << "\n";
  return kExitOk;
}

int RunIssueTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"foliant-issue: makes, checks and unpacks the DataFiles of the Foliant reader.",
               "foliant-issue"};
  app.set_version_flag("--version", std::string("foliant-issue ") + FOLIANT_VERSION);
  app.require_subcommand(1);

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
  CLI::App* check = app.add_subcommand(
      "check", "Report the faults of a DataFile (exit 0 clean, 1 faults, 2 usage)");
  check->add_option("FILE", check_file, "the DataFile")->required();

  const std::unique_ptr<TextCommands> text_commands = AddTextCommands(app);

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? kExitOk : kExitUsage;
  }
  if (auto code = RunTextCommands(*text_commands, out, err)) return *code;
  if (pack->parsed()) return Pack(source, output, dither, out, err);
  if (unpack->parsed()) return Unpack(file, folder, out, err);
  return Check(check_file, out, err);
}

}  // namespace foliant::issue_tool
