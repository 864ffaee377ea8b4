// pack SRC -o FILE: the source folder built into a DataFile, its tunes
// beside it.
#include <string>
#include <system_error>

#include "command_support.h"
#include "command_table.h"
#include "commands.h"
#include "common/named_path.h"
#include "datafile_reader.h"
#include "datafile_writer.h"
#include "output_kinds.h"
#include "platform/midas_cfg.h"
#include "platform_interface/exit_codes.h"
#include "source_reader.h"
#include "tool_files.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

// `path` made absolute with its links resolved as far as it exists.
fs::path Resolved(const fs::path& path) {
  // weakly_canonical resolves the part of the path that exists and appends the rest, so it also
  // works for an output not written yet. If it fails, the path is only made absolute and tidied as
  // text, with links left as they are.
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? fs::absolute(path).lexically_normal() : p;
}

// Compares whole path components as text, so both paths should have gone through Resolved. For the
// folder /a/src, /a/src/x/issue.dat gives x/issue.dat and is inside, while /a/src2/issue.dat gives
// ../src2/issue.dat and is not.
bool IsInside(const fs::path& path, const fs::path& folder) {
  const fs::path rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

// A file beside the issue that differs from `bytes` (or is no regular file).
bool HoldsOther(const fs::path& file, const std::vector<uint8_t>& bytes) {
  // Nothing at the path means nothing to lose, so the answer is false. A dangling link counts as
  // present, cannot be read and so counts as other content, as does a file that ReadInputFile
  // refuses for its size. The fault is dropped, because Pack prints its own message.
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return false;
  tools::FileFault fault;
  const auto old = tools::ReadInputFile(file, kMaxTuneFileBytes, "a tune", fault);
  return !old || *old != bytes;
}

struct PackLine {
  std::string source, output;
  PackOptions options;
};

void AddPackOptions(CLI::App& pack, PackLine& line) {
  const CLI::Validator named = common::NamedPath();
  pack.add_option("SRC", line.source, "the source folder (see docs/issue-source.md)")
      ->required()
      ->check(named);
  pack.add_option("-o,--output", line.output,
                  "the DataFile to write; the tunes and MIDAS.CFG go beside it")
      ->required()
      ->check(named);
  AddSourceOptions(pack, line.options.source);
  pack.add_flag("--force", line.options.force, "replace other tunes beside the output");
}

int RunPack(const PackLine& line, std::ostream& out, std::ostream& err) {
  return Pack(line.source, line.output, line.options, out, err);
}

constexpr ExitCodeMeaning kPackCodes[] = {
    {0, "written: the issue, its tunes beside it and MIDAS.CFG when there was none"},
    {1, "faults in the source, each named with its line; nothing written"},
    {64, "a bad command line"},
    {65, "a source file too large for its format"},
    {66, "SRC or a file of it missing, unreadable or not a regular file"},
    {73,
     "the output cannot be written: inside SRC, a file in the way of its folder, "
     "other tunes beside it without --force"}};

}  // namespace

int Pack(const fs::path& source, const fs::path& output, const PackOptions& options,
         std::ostream& out, std::ostream& err) {
  // Links and ".." are resolved on both sides, so neither can hide that the output lies in the
  // source. The messages show the paths as the user typed them.
  const fs::path out_path = Resolved(output), src_path = Resolved(source);
  if (out_path == src_path || IsInside(out_path, src_path)) {
    err << "foliant-issue pack: " << output.string() << ": the output is inside the source folder "
        << source.string() << "; write it elsewhere\n";
    return exit_code::kCantCreate;
  }
  // Nor over a file of the source that lies elsewhere (a link in SRC).
  std::error_code ec;
  // The check above compares paths; this one compares the files themselves, so a link in SRC that
  // points to the output is found. It looks at the entries of SRC and SRC/tunes and no deeper. A
  // missing tunes folder sets `ec`, which skips its loop.
  for (const fs::path& dir : {source, source / "tunes"}) {
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code same;
      // `same` is kept apart from `ec` because `ec` ends the loop: when the output does not exist
      // yet, the comparison just gives false and the walk goes on.
      if (fs::equivalent(it->path(), output, same)) {
        err << "foliant-issue pack: " << output.string() << ": is the source file "
            << it->path().string() << "; write the issue elsewhere\n";
        return exit_code::kCantCreate;
      }
    }
  }
  // It replaces only an earlier DataFile (or an empty file).
  tools::FileFault fault;
  if (!tools::MayWriteOutput(output, kDataFileOutput, {}, fault)) {
    err << "foliant-issue pack: " << fault.message << "\n";
    return fault.exit_code;
  }
  SourceResult read = ReadSource(source, options.source);
  // Warnings are printed whether or not the source could be read; the notes further down appear
  // only when it could.
  for (const std::string& warning : read.warnings)
    err << "foliant-issue pack: warning: " << warning << "\n";
  if (!read.issue) {
    err << RenderFaults(read, "foliant-issue pack: ");
    // One kept fault can stand for several occurrences, and some may not be kept at all. Two kept
    // faults with counts 1 and 3, plus 2 not kept, make 6. A single fault gets no total line.
    size_t total = read.faults_not_kept;
    for (const SourceFault& f : read.faults) total += size_t(f.count);
    if (total > 1) err << "foliant-issue pack: " << total << " faults; nothing written\n";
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
  if (!batch.Add(output, *bytes, {.mode = 0755}, fault)) {
    err << "foliant-issue pack: " << fault.message << "\n";
    return fault.exit_code;
  }
  // The tunes go beside the issue, where the reader looks for them, with a
  // MIDAS.CFG of the kit's defaults when there is none.
  for (size_t k = 0; k < read.tunes.size(); ++k) {
    const fs::path target = TuneBeside(output, k + 1);
    // A file with the same bytes is not another tune, so packing the same source again needs no
    // --force.
    if (!options.force && HoldsOther(target, read.tunes[k].bytes)) {
      err << "foliant-issue pack: " << target.string() << ": holds another tune than "
          << read.tunes[k].file.string() << "; --force replaces it\n";
      return exit_code::kCantCreate;
    }
    // Even --force replaces only a tune.
    if (!tools::MayWriteOutput(target, kTuneOutput, {}, fault)) {
      err << "foliant-issue pack: " << fault.message << "\n";
      return fault.exit_code;
    }
    if (!batch.Add(target, read.tunes[k].bytes, {}, fault)) {
      err << "foliant-issue pack: " << fault.message << "\n";
      return fault.exit_code;
    }
  }
  // An existing MIDAS.CFG is left alone even with --force, and a dangling link of that name counts
  // as existing. Without tunes none is written.
  const fs::path cfg = output.parent_path() / platform::kMidasCfgName;
  const bool write_cfg = !read.tunes.empty() && !fs::exists(fs::symlink_status(cfg, ec));
  if (write_cfg) {
    const auto defaults = platform::EncodeMidasCfg(platform::KitConfig{});
    if (!batch.Add(cfg, std::span<const uint8_t>(defaults), {}, fault)) {
      err << "foliant-issue pack: " << fault.message << "\n";
      return fault.exit_code;
    }
  }
  // The issue, its tunes and the configuration are committed by this one call, so each refusal
  // above has returned before it.
  if (!batch.Commit(fault)) {
    err << "foliant-issue pack: " << fault.message << "\n";
    return fault.exit_code;
  }
  // The summary comes from checking the bytes in memory, not from reading the written file back.
  out << "wrote " << output.string() << ": " << CheckDataFile(*bytes).Summary() << "\n";
  // One tune reads "wrote 1 tune beside it (m1.dat)", three read "wrote 3 tunes beside it (m1.dat
  // to m3.dat)".
  if (!read.tunes.empty())
    out << "wrote " << read.tunes.size() << (read.tunes.size() == 1 ? " tune" : " tunes")
        << " beside it (m1.dat" << (read.tunes.size() > 1 ? " to m" : "")
        << (read.tunes.size() > 1 ? std::to_string(read.tunes.size()) + ".dat" : "") << ")"
        << (write_cfg ? " and MIDAS.CFG, the sound kit's defaults" : "") << "\n";
  else
    out << "no tunes written: " << (source / "tunes").string()
        << " is not there (the reader needs m1.dat and MIDAS.CFG beside the issue)\n";
  return exit_code::kOk;
}

Command PackCommand() {
  return MakeCommand<PackLine>("pack", "Build a DataFile from a source folder", kPackCodes,
                               AddPackOptions, RunPack);
}

}  // namespace foliant::issue_tool
