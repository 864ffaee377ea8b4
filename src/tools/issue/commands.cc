/*
 * Turns a parsed command line into one run of a command: RunIssueTool fills local variables from
 * the arguments and hands them to a function that prints to the given streams and returns the exit
 * code. Pack reads a source folder, builds the DataFile in memory, stages it with its tunes in one
 * batch and commits last. Unpack goes the other way, from DataFile bytes and the tunes beside them
 * to a source folder. Check writes no files and reports what would stop the reader. Pack, Unpack
 * and WritePalette settle their refusals before they commit or write.
 */
#include "commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>

#include "datafile_reader.h"
#include "datafile_writer.h"
#include "new_issue.h"
#include "platform/exit_codes.h"
#include "platform/midas_cfg.h"
#include "preview.h"
#include "sheet.h"
#include "source_reader.h"
#include "source_writer.h"
#include "text_cli.h"
#include "title_check.h"
#include "title_mapping.h"
#include "tool_files.h"
#include "tune_check.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

// `path` made absolute with its links resolved as far as it exists.
fs::path Resolved(const fs::path& path) {
  // weakly_canonical resolves the part of the path that exists and normalises the rest, so an
  // output not yet written can still be compared with the source folder.
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  // The fallback is lexical only: "." and ".." are folded, but links stay unresolved.
  return ec ? fs::absolute(path).lexically_normal() : p;
}

// Purely lexical, so both paths must come from Resolved. With folder /a/src, /a/src/x gives "x"
// and is inside, while /a/out gives "../out" and is not. The folder itself gives "." and counts as
// inside; an empty result means that no relative path exists.
bool IsInside(const fs::path& path, const fs::path& folder) {
  const fs::path rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

// A file beside the issue that differs from `bytes` (or is no regular file).
bool HoldsOther(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  // symlink_status does not follow a link, so a link whose target is gone still counts as a file
  // that is there.
  if (!fs::exists(fs::symlink_status(file, ec))) return false;
  tools::FileFault fault;
  const auto old = tools::ReadInputFile(file, kMaxTuneFileBytes, "a tune", fault);
  // A file that cannot be read, or is over the size limit, counts as different, so Pack does not
  // replace it without --force.
  return !old || *old != bytes;
}

// The issue's tunes beside it: m1.dat for tune 1 and so on.
fs::path TuneBeside(const fs::path& issue_file, size_t k) {
  // k counts from 1. For out/issue.dat and k = 2 this is out/m2.dat; a bare file name has an empty
  // parent path, so the tune lands in the current folder.
  return issue_file.parent_path() / ("m" + std::to_string(k) + ".dat");
}

}  // namespace

// The order matters: the output path is checked against the source, then the source is read, the
// DataFile built, the files added to the batch, and the batch committed. Each failure returns
// before Commit.
int Pack(const fs::path& source, const fs::path& output, const PackOptions& options,
         std::ostream& out, std::ostream& err) {
  // Both are resolved first, so that a link or a ".." in either argument cannot hide that the
  // output lies in the source folder.
  const fs::path out_path = Resolved(output), src_path = Resolved(source);
  if (out_path == src_path || IsInside(out_path, src_path)) {
    err << "foliant-issue pack: " << output.string() << ": the output is inside the source folder "
        << source.string() << "; write it elsewhere\n";
    return exit_code::kCantCreate;
  }
  // Nor over a file of the source that lies elsewhere (a link in SRC).
  std::error_code ec;
  // Only the direct entries of the two folders are compared. A folder that cannot be opened sets
  // ec and its loop body does not run, so a source without tunes passes.
  for (const fs::path& dir : {source, source / "tunes"}) {
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code same;
      // equivalent compares the files themselves, not their names, so it catches a link in SRC
      // that leads to the output. Its errors go to a separate code, because ec steers the loop; an
      // output that does not exist yet simply does not match.
      if (fs::equivalent(it->path(), output, same)) {
        err << "foliant-issue pack: " << output.string() << ": is the source file "
            << it->path().string() << "; write the issue elsewhere\n";
        return exit_code::kCantCreate;
      }
    }
  }
  SourceResult read = ReadSource(source, SourceOptions{options.dither, options.transliterate});
  // Warnings are printed before the result is tested, so they appear for a refused source as well.
  for (const std::string& warning : read.warnings)
    err << "foliant-issue pack: warning: " << warning << "\n";
  if (!read.issue) {
    err << RenderFaults(read, "foliant-issue pack: ");
    // One kept fault can stand for several, and others may only have been counted. Two kept faults
    // with counts 1 and 3, and 2 not kept, make a total of 6. The total line is left out for a
    // single fault.
    size_t total = read.faults_not_kept;
    for (const SourceFault& f : read.faults) total += size_t(f.count);
    if (total > 1) err << "foliant-issue pack: " << total << " faults; nothing written\n";
    return read.exit_code;
  }
  for (const std::string& note : read.notes) out << note << "\n";
  std::string error;
  // The whole DataFile is built in memory before the batch exists, so a source that cannot be
  // encoded leaves the output untouched.
  auto bytes = BuildDataFile(*read.issue, error);
  if (!bytes) {
    err << "foliant-issue pack: " << source.string() << ": " << error << "\n";
    return exit_code::kRefusedOrFaults;
  }
  tools::FileBatch batch;
  tools::FileFault fault;
  // 0755 sets the execute bits on the DataFile; the tunes and MIDAS.CFG are added with default
  // options.
  if (!batch.Add(output, *bytes, {.mode = 0755}, fault)) {
    err << "foliant-issue pack: " << fault.message << "\n";
    return fault.exit_code;
  }
  // The tunes go beside the issue, where the reader looks for them, with a
  // MIDAS.CFG of the kit's defaults when there is none.
  for (size_t k = 0; k < read.tunes.size(); ++k) {
    // The vector counts from 0 and the file names from 1, so read.tunes[0] becomes m1.dat.
    const fs::path target = TuneBeside(output, k + 1);
    // A tune that already holds the same bytes passes without --force, so packing the same source
    // again works. The refusal comes before Commit, so one conflicting tune also holds back the
    // DataFile.
    if (!options.force && HoldsOther(target, read.tunes[k].bytes)) {
      err << "foliant-issue pack: " << target.string() << ": holds another tune than "
          << read.tunes[k].file.string() << "; --force replaces it\n";
      return exit_code::kCantCreate;
    }
    if (!batch.Add(target, read.tunes[k].bytes, {}, fault)) {
      err << "foliant-issue pack: " << fault.message << "\n";
      return fault.exit_code;
    }
  }
  const fs::path cfg = output.parent_path() / platform::kMidasCfgName;
  // MIDAS.CFG is written only along with tunes and only where nothing has that name, a dangling
  // link included. --force does not change this: an existing configuration is kept.
  const bool write_cfg = !read.tunes.empty() && !fs::exists(fs::symlink_status(cfg, ec));
  if (write_cfg) {
    const auto defaults = platform::EncodeMidasCfg(platform::KitConfig{});
    if (!batch.Add(cfg, std::span<const uint8_t>(defaults), {}, fault)) {
      err << "foliant-issue pack: " << fault.message << "\n";
      return fault.exit_code;
    }
  }
  // Commit stands after the last Add, so the DataFile, the tunes and the configuration go out as
  // one set.
  if (!batch.Commit(fault)) {
    err << "foliant-issue pack: " << fault.message << "\n";
    return fault.exit_code;
  }
  // The summary comes from running the checker over the bytes just built, not from the source
  // model.
  out << "wrote " << output.string() << ": " << CheckDataFile(*bytes).Summary() << "\n";
  // One tune prints "(m1.dat)", three print "(m1.dat to m3.dat)".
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

// The bytes are decoded and the tunes gathered before WriteSource is called, so a DataFile that
// cannot be read leaves the folder as it was.
int Unpack(const IssueRef& ref, const fs::path& folder, bool force, std::ostream& out,
           std::ostream& err) {
  tools::FileFault fault;
  InputIssue input;
  // A non-zero code means that OpenInputIssue has reported the failure already; it is passed on as
  // the exit code.
  if (const int code = OpenInputIssue(ref, input, "foliant-issue unpack: ", err)) return code;
  const std::string file = input.name;
  const std::vector<uint8_t>* bytes = &input.bytes;
  std::error_code ec;
  // A missing or empty folder needs no --force.
  if (!force && fs::is_directory(folder, ec) && !fs::is_empty(folder, ec)) {
    // Name the files unpack would write over, first.
    std::string names;
    // The names only make the message more useful; the refusal stands even if none of them is
    // there. With title.png and tunes present, names becomes " (title.png, tunes" and the bracket
    // is closed when it is printed.
    for (const char* name :
         {"title.png", "font.png", "cursor.png", "section1.txt", "section2.txt", "section3.txt",
          "section4.txt", "tunes.txt", "tunes", "font.psf", "font.psf.gz"})
      if (fs::exists(fs::symlink_status(folder / name, ec)))
        names += (names.empty() ? " (" : ", ") + std::string(name);
    err << "foliant-issue unpack: " << folder.string() << ": the folder holds files already"
        << (names.empty() ? "" : names + ")") << "; --force writes over them\n";
    return exit_code::kCantCreate;
  }
  std::string error;
  auto issue = ReadDataFile(*bytes, error);
  if (!issue) {
    err << "foliant-issue unpack: " << file << ": " << error << "\n";
    return exit_code::kRefusedOrFaults;
  }
  // A foreign launcher is a warning, not a fault: unpacking goes on and the exit code is not
  // changed by it.
  if (const auto program = ForeignLauncher(*bytes))
    err << "foliant-issue unpack: warning: " << file << ": " << ForeignLauncherFault(*program)
        << "; the unpacked source does not keep that line\n";
  // The tunes beside the issue, as the reader finds them, come back as
  // tunes/k.mod.
  std::vector<std::vector<uint8_t>> tunes;
  // The place in the vector gives the tune its number, so the loop stops at the first gap. With
  // m1.dat and m3.dat but no m2.dat, only tune 1 comes back; skipping the gap would make tune 3
  // into tune 2.
  for (size_t k = 1; k <= issue->tunes.size(); ++k) {
    const platform::DosFile tune = input.Find("m" + std::to_string(k) + ".dat");
    // Find returns either bytes held in memory or a path on disk. The first kind is taken as it
    // is, without the file checks below.
    if (tune.memory) {
      tunes.push_back(tune.memory->bytes);
      continue;
    }
    // This fault is not printed: a tune that is missing or unreadable ends the list without
    // failing the unpack.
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

// Faults go to out, since they are the result asked for; err gets the failures to open the issue.
// The checks run on after a fault, so one run reports those of the DataFile, the configuration and
// the tunes together.
int Check(const IssueRef& ref, bool tunes, std::ostream& out, std::ostream& err) {
  InputIssue input;
  if (const int code = OpenInputIssue(ref, input, "foliant-issue check: ", err)) return code;
  const std::string file = input.name;
  const std::vector<uint8_t>* bytes = &input.bytes;
  const CheckReport report = CheckDataFile(*bytes);
  for (const std::string& fault : report.faults) out << file << ": " << fault << "\n";
  if (report.faults_not_kept > 0)
    out << file << ": ... and " << report.faults_not_kept << " more faults\n";
  // From here on clean can only turn false, and it is read once, at the end, to choose the exit
  // code.
  bool clean = report.clean();
  if (tunes) {
    // What the reader finds beside the issue (in an archive: in the issue's
    // folder inside it, else beside the archive): MIDAS.CFG, m1.dat at
    // start-up, and a file for each further tune of its list.
    const fs::path dir = input.beside;
    const platform::DosFile cfg_file = input.Find(platform::kMidasCfgName);
    // This path is for messages. A file held in memory shows its own path, another one is shown in
    // the folder beside the issue.
    const fs::path cfg = cfg_file.memory ? fs::path(cfg_file.path) : dir / platform::kMidasCfgName;
    tools::FileFault cfg_fault;
    if (!cfg_file.memory && !tools::IsRegularInput(cfg_file.path, cfg_fault)) {
      out << cfg.string() << ": missing: the reader does not start without it (\"Configuration "
          << "file not found - run MSETUP.EXE\"); msetup writes one\n";
      clean = false;
    } else {
      platform::KitConfig config;
      std::string why;
      // Both ways fill the same config and why, so the handling below need not know whether the
      // file was in memory or on disk.
      const bool read = cfg_file.memory
                            ? platform::DecodeMidasCfg(cfg_file.memory->bytes.data(),
                                                       cfg_file.memory->bytes.size(), &config, &why)
                            : platform::ReadMidasCfgFile(cfg_file.path, &config, &why);
      if (!read) {
        out << cfg.string() << ": " << why
            << ": the reader ends at start-up with the kit's error\n";
        // The values are checked only after a successful decode, as config is not filled in
        // otherwise. An empty string from CheckKitConfig means that there is no fault.
        clean = false;
      } else if (const std::string bad = platform::CheckKitConfig(config); !bad.empty()) {
        out << cfg.string() << ": " << bad
            << ": the reader ends at start-up with the kit's error\n";
        clean = false;
      }
    }
    // The reader loads m1.dat at start-up even if the issue lists no tunes, so 0 tunes still means
    // one check, and 3 means m1.dat to m3.dat.
    const int count = std::max(report.tunes, 1);
    for (int k = 1; k <= count; ++k) {
      const std::string name = "m" + std::to_string(k) + ".dat";
      const platform::DosFile tune_file = input.Find(name);
      const fs::path tune = tune_file.memory ? fs::path(tune_file.path) : dir / name;
      // The first tune stops the reader at once, a later one only when it is picked, and the
      // message says which.
      const std::string then = k == 1 ? "the reader ends at start-up with the kit's error"
                                      : "the reader ends with the kit's error when tune " +
                                            std::to_string(k) + " is chosen";
      tools::FileFault tune_fault;
      if (!tune_file.memory && !tools::IsRegularInput(tune_file.path, tune_fault)) {
        // An empty message from IsRegularInput is taken as a missing file; otherwise the message
        // tells what stands in its place.
        out << tune.string() << ": "
            << (tune_fault.message.empty() ? std::string("missing")
                                           : "not a regular file (" + tune_fault.message + ")")
            << ": " << then << "\n";
        clean = false;
        // Without this the absent file would go on to the load below and be reported twice.
        continue;
      }
      // The tune is loaded, not just looked for, so a file that is there but that the kit refuses
      // is found too. The result 0 means that it loaded.
      if (const int code = LoadTuneAsReaderDoes(dir, name, input.folder); code != 0) {
        out << tune.string() << ": the sound kit refuses it (" << KitErrorText(code)
            << "): " << then << "\n";
        clean = false;
      }
    }
  }
  if (!clean) return exit_code::kRefusedOrFaults;
  out << file << ": no faults: " << report.Summary();
  if (tunes) out << "; MIDAS.CFG and " << std::max(report.tunes, 1) << " tune file(s) load";
  out << "\n";
  return exit_code::kOk;
}

// The extension alone chooses the format, and an unknown one is a usage error that writes nothing.
int WritePalette(const fs::path& output, std::ostream& out, std::ostream& err) {
  const std::string ext = [&] {
    std::string e = output.extension().string();
    // Lower case lets .GPL and .ACT work too. The cast is needed because tolower is undefined for
    // negative values, which a plain char can hold for bytes above 127.
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
  }();
  tools::FileBatch batch;
  tools::FileFault fault;
  bool added;
  if (ext == ".gpl") {
    added = batch.Add(output, TitlePaletteGpl(), {}, fault);
  } else if (ext == ".act") {
    const auto palette = TitlePalette8();  // Adobe's colour table: 256 RGB triples
    added = batch.Add(output, std::span<const uint8_t>(palette), {}, fault);
  } else {
    err << "foliant-issue palette: " << output.string()
        << ": give a name ending in .gpl (GIMP palette) or .act (Adobe colour table)\n";
    return exit_code::kUsage;
  }
  // Commit is skipped when Add failed, so fault still describes the first failure.
  if (!added || !batch.Commit(fault)) {
    err << "foliant-issue palette: " << fault.message << "\n";
    return fault.exit_code;
  }
  out << "wrote " << output.string() << ": the title palette, 256 entries\n";
  return exit_code::kOk;
}

// The options are declared first, then an unknown command is named, then the arguments are parsed,
// and the one parsed subcommand is run.
int RunIssueTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"foliant-issue: makes, checks and unpacks the DataFiles of the Foliant reader.",
               "foliant-issue"};
  app.set_version_flag("--version", std::string("foliant-issue ") + FOLIANT_VERSION);
  app.require_subcommand(1);
  app.footer(kExitCodeHelp);

  // The parser writes into these locals by reference, so they must outlive app.parse. Commands may
  // share one, as they do member, because exactly one subcommand is accepted in a run.
  std::string source, output, file, folder;
  PackOptions pack_options;
  CLI::App* pack = app.add_subcommand("pack", "Build a DataFile from a source folder");
  pack->add_option("SRC", source, "the source folder (see docs/issue-source.md)")->required();
  pack->add_option("-o,--output", output,
                   "the DataFile to write; the tunes and MIDAS.CFG go beside it")
      ->required();
  pack->add_flag("--dither", pack_options.dither,
                 "Floyd-Steinberg dithering when mapping a full-colour title picture");
  pack->add_flag("--transliterate", pack_options.transliterate,
                 "write dashes, curly quotes, ellipses and no-break spaces as - \" ' ... and a "
                 "space");
  pack->add_flag("--force", pack_options.force, "replace other tunes beside the output");

  bool unpack_force = false;
  CLI::App* unpack = app.add_subcommand("unpack", "Write a DataFile back as a source folder");
  std::string member;
  const auto add_member = [&member](CLI::App* command) {
    command
        ->add_option("--member", member,
                     "in an archive of several issues, the one to read (its name inside)")
        ->type_name("NAME");
  };
  unpack
      ->add_option("FILE", file,
                   "the DataFile (its tunes beside it come along), or an archive "
                   "holding it")
      ->required();
  add_member(unpack);
  unpack->add_option("-o,--output", folder, "the folder to write (made when missing)")->required();
  unpack->add_flag("--force", unpack_force, "write into a folder that holds files");

  std::string check_file;
  bool no_tunes = false;
  CLI::App* check = app.add_subcommand("check", "Report the faults of a DataFile and its tunes");
  check->add_option("FILE", check_file, "the DataFile, or an archive holding it")->required();
  add_member(check);
  check->add_flag("--no-tunes", no_tunes,
                  "check the DataFile alone, not MIDAS.CFG and the tunes beside it");

  std::string palette_file;
  CLI::App* palette = app.add_subcommand(
      "palette", "Write the title palette for painting, its entries with roles named");
  palette->add_option("-o,--output", palette_file, "FILE.gpl (GIMP) or FILE.act (Adobe)")
      ->required();

  std::string sheet_issue, sheet_file, sheet_pages;
  CLI::App* sheet = app.add_subcommand(
      "sheet", "Every page of every article as thumbnails in one PNG, for proofreading");
  sheet->add_option("ISSUE", sheet_issue, "the DataFile, or an archive holding it")->required();
  add_member(sheet);
  sheet->add_option("-o,--output", sheet_file, "the PNG to write")->required();
  sheet->add_option("--pages", sheet_pages, "also write each page at full size into this folder");

  std::string new_folder, new_sections;
  NewIssueOptions new_options;
  CLI::App* make = app.add_subcommand("new", "Write a complete source folder to start an issue");
  make->add_option("DIR", new_folder, "the folder to make (missing or empty)")->required();
  make->add_option("--name", new_options.name, "the magazine's name, on the masthead")->required();
  make->add_option("--number", new_options.number, "the issue's number, such as 1/97")->required();
  make->add_option("--sections", new_sections, "the four menu labels, comma-separated")->required();
  make->add_option("--exit", new_options.exit, "the fifth menu label, which ends the reader")
      ->capture_default_str();
  make->add_option("--tagline", new_options.tagline,
                   "the line under the masthead (default: MAGAZYN DYSKOWY · NUMER <number>)");

  std::string preview_source, preview_shot, preview_at = "0";
  bool preview_once = false, preview_transliterate = false, preview_window = false;
  std::string preview_reader = "foliant";
  CLI::App* preview = app.add_subcommand(
      "preview", "Show a screen of SRC as the reader draws it, again on every save in SRC");
  preview->add_option("SRC", preview_source, "the source folder")->required();
  preview->add_option("-o,--output", preview_shot, "the PNG of the screen (outside SRC)")
      ->required();
  preview
      ->add_option("--at", preview_at,
                   "the screen: S/E/P for page P of entry E of section S; 0 the title")
      ->capture_default_str();
  preview->add_flag("--transliterate", preview_transliterate, "as pack --transliterate");
  preview->add_flag("--once", preview_once, "show the screen once and end");
  preview->add_flag("--window", preview_window,
                    "also show the issue in the reader's window at that screen, restarted on "
                    "every good pack");
  preview->add_option("--reader", preview_reader, "the reader's program, for --window")
      ->capture_default_str();

  // The object must live until RunTextCommands below, which is given it after parsing.
  const std::unique_ptr<TextCommands> text_commands = AddTextCommands(app);

  // An unknown command is named, with the list of those there are.
  if (!args.empty() && !args[0].empty() && args[0][0] != '-') {
    bool known = false;
    std::string names;
    // The empty filter returns all subcommands; without an argument get_subcommands would return
    // only the parsed ones, and none are parsed yet.
    for (const CLI::App* sub : app.get_subcommands({})) {
      known = known || sub->get_name() == args[0];
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    // The parser's own words follow, and its exit code.
    if (!known)
      err << "foliant-issue: unknown command '" << args[0] << "'; the commands are " << names
          << "\n";
  }

  // CLI11 takes a vector of arguments last first: "pack SRC -o F" is handed over as F, -o, SRC,
  // pack.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive here as exceptions too, with code 0. The parser's various error
    // codes are folded into the single usage code.
    const int code = app.exit(e, out, err);
    return code == 0 ? exit_code::kOk : exit_code::kUsage;
  }
  // An empty result means that no text command was given, and the dispatch goes on.
  if (auto code = RunTextCommands(*text_commands, out, err)) return *code;
  if (pack->parsed()) return Pack(source, output, pack_options, out, err);
  if (unpack->parsed()) return Unpack({file, member}, folder, unpack_force, out, err);
  if (palette->parsed()) return WritePalette(palette_file, out, err);
  if (make->parsed()) {
    // Splits at commas without trimming and keeps empty labels: "A,B,,D" gives A, B, an empty
    // label and D. The number of labels is not checked here. For the last label comma is npos, and
    // substr cuts the huge length down to the rest of the string.
    for (size_t from = 0;;) {
      const size_t comma = new_sections.find(',', from);
      new_options.sections.push_back(new_sections.substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    return NewIssue(new_folder, new_options, out, err);
  }
  if (preview->parsed()) {
    const auto at = ParseScreenPosition(preview_at);
    if (!at) {
      err << "foliant-issue preview: --at " << preview_at
          << ": give S/E/P (section 1 to 4, entry and page from 1) or 0 for the title\n";
      return exit_code::kUsage;
    }
    PreviewOptions options;
    options.source.transliterate = preview_transliterate;
    options.once = preview_once;
    // --reader has no effect without --window, since its value is passed on only here.
    if (preview_window) options.reader = preview_reader;
    return Preview(preview_source, preview_shot, *at, options, out, err);
  }
  if (sheet->parsed()) return Sheet({sheet_issue, member}, sheet_file, sheet_pages, out, err);
  // Check needs no test of its own: require_subcommand(1) leaves it as the only command still
  // possible. The flag is turned round, as Check takes whether to look at the tunes.
  return Check({check_file, member}, !no_tunes, out, err);
}

}  // namespace foliant::issue_tool
