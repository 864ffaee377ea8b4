// foliant: the reader of one issue of the disk magazine, in a window or
// headless. `foliant [OPTIONS] [DATAFILE]`; without a DATAFILE it reads the
// bundled sample issue.
#include <SDL.h>
#include <malloc.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmp.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "archive/archive_issue.h"
#include "common/named_path.h"
#include "frontend/app/reader_advice.h"
#include "frontend/app/resume_state.h"
#include "frontend/app/run.h"
#include "host_files/input_file.h"
#include "platform/midas_cfg.h"
#include "platform/sound_kit_xmp.h"
#include "reader.h"

namespace fs = std::filesystem;
namespace exit_code = foliant::exit_code;
namespace app = foliant::frontend::app;
namespace frontend = foliant::frontend;

namespace {

constexpr const char* kKeysHelp =
    "Keys: Up and Down choose, Enter opens, Esc goes back (on the title screen it\n"
    "ends the reader), Left and Right turn pages; Alt+Enter toggles full screen,\n"
    "F12 writes a screenshot, Ctrl+Break (Ctrl+C in the terminal) breaks off.\n"
    "In the window Ctrl+C copies the page or list shown to the clipboard as text,\n"
    "and F5 reads it aloud (Polish, with espeak-ng; F5 again, Esc or a page turn\n"
    "stops it); headless, a `key f5` step does the same into --audio-out.\n"
    "Buttons along the bottom: 1 a note (the tune list), 2 a cross (stop the\n"
    "music), 3 first page, 4 previous page, 5 ENTER (acts as Enter, leaves a\n"
    "list), 6 next page, 7 last page.\n"
    "\n";

// The files of the run's folder that the reader and its sound kit read
// (their names in any case): no output replaces them.
std::vector<foliant::frontend::RunInput> RunFolderInputs(const fs::path& dir) {
  std::vector<foliant::frontend::RunInput> inputs;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (strcasecmp(name.c_str(), "MIDAS.CFG") == 0) {
      inputs.push_back({it->path().string(), "the sound setup"});
    } else {
      for (const char* tune : {"m1.dat", "m2.dat", "m3.dat"}) {
        if (strcasecmp(name.c_str(), tune) == 0) inputs.push_back({it->path().string(), "a tune"});
      }
    }
  }
  return inputs;
}

// This program links no window libraries, so that a headless run does not
// load SDL and all that SDL pulls in: a window run is handed to
// foliant-window beside it, the same reader with the window (the process
// stays the same, its arguments too). --help stays here; --version goes
// too, for the version of the SDL2 that the window links.
void HandWindowRunOver(char** argv) {
#if !FOLIANT_WINDOW
  for (char** arg = argv + 1; *arg && std::string_view(*arg) != "--"; ++arg) {
    const std::string_view a = *arg;
    if (a == "--headless" || a == "--help" || a == "-h") return;
  }
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  const fs::path program = self.parent_path() / "foliant-window";
  if (access(program.c_str(), X_OK) == 0) execv(program.c_str(), argv);
#else
  (void)argv;
#endif
}

std::string VersionText() {
  SDL_version linked;
#if FOLIANT_WINDOW
  SDL_GetVersion(&linked);
#else
  SDL_VERSION(&linked);  // this program links none: the headers' version
#endif
  char text[256];
  std::snprintf(text, sizeof text, "foliant %s\ncommit %s\nSDL2 %d.%d.%d\nlibxmp %s",
                FOLIANT_VERSION, FOLIANT_COMMIT, linked.major, linked.minor, linked.patch,
                xmp_version);
  return text;
}

// The reader's records lie within the first 347,244 + 44 x 65,536 bytes of
// the issue file: the checks of --open read no further.
constexpr size_t kMaxIssueBytes = 4u << 20;

// Reads the issue file (its first kMaxIssueBytes), for the checks of --open.
bool ReadIssueBytes(const std::string& path, std::vector<uint8_t>* bytes) {
  const foliant::host_files::FileRead read =
      foliant::host_files::ReadRegularFile(path, kMaxIssueBytes, bytes);
  if (bytes->size() > kMaxIssueBytes) bytes->resize(kMaxIssueBytes);
  return read.error == 0 && !read.refused;
}

// The remedy of the desktop's message box for a refusal for want of
// MIDAS.CFG: writes the per-user one, as msetup --user does, and starts
// the same command again; says why on stderr when it cannot.
void WriteUserSetupAndRestart(const std::string& path, char** argv) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    std::fprintf(stderr, "foliant: %s is there but is no regular file; not replacing it\n",
                 path.c_str());
    return;
  }
  std::string error;
  if (!foliant::platform::WriteMidasCfgFile(path, foliant::platform::KitConfig{}, &error,
                                            /*make_folder=*/true)) {
    std::fprintf(stderr, "foliant: %s\n", error.c_str());
    return;
  }
  std::fprintf(stderr, "foliant: wrote %s; starting again\n", path.c_str());
  std::fflush(nullptr);
  execv("/proc/self/exe", argv);
  std::fprintf(stderr, "foliant: cannot start again: %s\n", std::strerror(errno));
}

int Main(int argc, char** argv);

}  // namespace

// What is not a message of its own ends the program with one line, never
// an abort.
int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "foliant: internal error: %s\n", e.what());
    return foliant::exit_code::kSoftware;
  }
}

namespace {

// The window takes blocks of 32 KiB and more straight from the system,
// not from the heap: libxmp's mixer asks calloc for 144 KiB for each
// player it starts (the kit's two and the limiter's scan), of which it
// writes a few KiB a frame. calloc clears a block from the heap, and so
// makes all of it resident; a fresh mapping's pages that nothing writes
// are never mapped (about 0.25 MiB less at the window's peak). The window
// makes no such block per frame, so the mappings cost nothing in time.
void KeepLargeBlocksOutOfTheHeap() {
#if FOLIANT_WINDOW
  mallopt(M_MMAP_THRESHOLD, 32 * 1024);
#endif
}

int Main(int argc, char** argv) {
  HandWindowRunOver(argv);
  KeepLargeBlocksOutOfTheHeap();
  CLI::App cli{
      "Foliant reads an issue of the disk magazine: the issue file (DATAFILE, name.issue)\n"
      "with its tunes m1.dat to m3.dat and the sound setup MIDAS.CFG, which it finds\n"
      "beside the issue; when that folder has no MIDAS.CFG and the current folder\n"
      "has one, in the current folder; --dir names another folder. When the folder\n"
      "has no MIDAS.CFG, the per-user one is read ($XDG_CONFIG_HOME/foliant/MIDAS.CFG,\n"
      "default ~/.config/foliant/MIDAS.CFG, written by msetup --user).\n"
      "DATAFILE can be the archive of the issue's disk (zip, 7z, rar, lha, tar):\n"
      "the reader then finds the tunes and MIDAS.CFG in the issue's folder inside\n"
      "it, and what that lacks beside the archive, as for an issue file.\n"
      "Without a DATAFILE it reads the bundled sample issue.",
      "foliant"};
  cli.set_version_flag("--version", VersionText(),
                       "print the version, the build's commit and "
                       "the versions of SDL2 and libxmp, and exit");
  foliant::frontend::FrontendOptions options;
  std::string datafile, dir_option, open_option, member_option;
  cli.add_option("DATAFILE", datafile,
                 "the issue file, or an archive holding it (after --, a name that starts with "
                 "'-'); an issue can also be run as a program")
      ->check(foliant::common::NamedPath());
  cli.add_option("--member", member_option,
                 "the issue to read when the archive holds several (its name inside, as the "
                 "list of them gives it)")
      ->type_name("NAME");
  cli.add_option("--dir", dir_option,
                 "the folder of the tunes and MIDAS.CFG (default: the issue's folder)")
      ->type_name("DIR")
      ->check(foliant::common::NamedPath());
  CLI::Option* open_flag =
      cli.add_option("--open", open_option,
                     "start at section S (1 to 4), its entry E and the entry's page P, reached by "
                     "the keys a person would press")
          ->type_name("S[/E[/P]]");
  bool resume = false;
  cli.add_flag("--resume", resume,
               "go to the section, entry and page last read in this issue, and remember them "
               "when the reader ends (in $XDG_STATE_HOME/foliant, by the issue's SHA-256); "
               "--open wins over it");
  foliant::frontend::AddFrontendOptions(cli, &options);
  cli.footer(std::string(kKeysHelp) + foliant::frontend::kExitCodesHelp);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = cli.exit(e);
    return code == 0 ? exit_code::kOk : exit_code::kUsage;
  }

  std::optional<frontend::OpenTarget> open_target;
  if (open_flag->count() > 0) {
    std::string why;
    open_target = frontend::ParseOpenTarget(open_option, &why);
    if (!open_target) {
      std::fprintf(stderr, "foliant: %s\n", frontend::OpenTargetRefusal(open_option, why).c_str());
      return exit_code::kUsage;
    }
  }

  foliant::platform::PcConfig config;
  std::error_code ec;
  fs::path issue_dir;
  if (datafile.empty()) {
    // The sample: where FOLIANT_SAMPLE_DIR says, else installed beside the
    // program (PREFIX/share/foliant/sample-issue), else in the build tree.
    const char* env = std::getenv("FOLIANT_SAMPLE_DIR");
    fs::path dir = env && *env ? fs::path(env) : fs::path(FOLIANT_SAMPLE_DIR);
    if (!(env && *env)) {
      const fs::path installed =
          fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "share" / "foliant" /
          "sample-issue";
      if (!ec && fs::is_regular_file(installed / "sample.issue", ec)) dir = installed;
    }
    const fs::path issue = dir / "sample.issue";
    if (!fs::is_regular_file(issue, ec)) {
      std::fprintf(stderr,
                   "foliant: the sample issue %s is not there (build the project, or set "
                   "FOLIANT_SAMPLE_DIR); or name an issue file\n",
                   issue.string().c_str());
      return exit_code::kNoInput;
    }
    config.program_path = fs::absolute(issue, ec).lexically_normal().string();
  } else {
    if (const std::string why = foliant::frontend::CheckIssueFile(datafile); !why.empty()) {
      std::fprintf(stderr, "foliant: %s\n", why.c_str());
      return exit_code::kNoInput;
    }
    config.program_path = fs::absolute(datafile, ec).lexically_normal().string();
  }
  issue_dir = fs::path(config.program_path).parent_path();

  // An archive: the issue and its folder inside are read into memory, where
  // the DOS of the virtual PC finds them; the folder beside the archive
  // takes the place of the issue's for what the archive lacks.
  std::optional<foliant::archive::ArchiveIssue> from_archive;
  if (!datafile.empty() && foliant::archive::IsArchiveFile(datafile)) {
    foliant::archive::ArchiveFault fault;
    from_archive = foliant::archive::OpenArchiveIssue(datafile, member_option, fault);
    // (A fault for want of an issue names them itself.)
    if (from_archive || fault.exit_code != exit_code::kNoInput)
      for (const std::string& note : from_archive ? from_archive->notes : fault.notes)
        std::fprintf(stderr, "foliant: note: %s: passed over %s\n", datafile.c_str(), note.c_str());
    if (!from_archive) {
      std::fprintf(stderr, "foliant: %s\n", fault.message.c_str());
      return fault.exit_code;
    }
    config.program_path = from_archive->program_path;
  } else if (!member_option.empty()) {
    std::fprintf(stderr, "foliant: --member %s: %s is no archive; --member picks an issue in one\n",
                 member_option.c_str(), datafile.empty() ? "the sample issue" : datafile.c_str());
    return exit_code::kUsage;
  }
  // The issue's bytes for --open and --resume: the archive's member, or
  // read from the issue file.
  const auto read_issue = [&](std::vector<uint8_t>* bytes) {
    if (!from_archive) return ReadIssueBytes(config.program_path, bytes);
    *bytes = from_archive->bytes;
    return true;
  };

  std::string dir_folder;
  if (!dir_option.empty()) {
    if (!fs::is_directory(dir_option, ec)) {
      std::fprintf(stderr, "foliant: --dir %s: no such folder\n", dir_option.c_str());
      return exit_code::kNoInput;
    }
    dir_folder = fs::absolute(dir_option, ec).lexically_normal().string();
  }
  // The folders of the tunes and MIDAS.CFG, and the per-user MIDAS.CFG for
  // when none of them has one.
  const std::string user_setup = foliant::platform::UserMidasCfgPath();
  const app::KitFiles kit_files =
      app::ChooseKitFiles(dir_folder, issue_dir.string(), fs::current_path(ec).string(),
                          from_archive ? from_archive->folder.get() : nullptr, user_setup);
  const std::string folder = kit_files.folder;
  config.current_directory = folder;
  if (from_archive) {
    // The DOS of the virtual PC and the kit find the archive's folder in
    // memory.
    auto memory = std::make_shared<foliant::platform::MemoryFolder>(*from_archive->folder);
    memory->before_host = kit_files.archive_first;
    config.memory_folder = std::move(memory);
  }

  std::string resume_key;
  const std::string resume_folder = resume ? app::ResumeFolder() : "";
  if (resume) {
    resume_key =
        from_archive ? app::Sha256(from_archive->bytes) : app::FileSha256(config.program_path);
    if (resume_key.empty()) {
      std::fprintf(stderr, "foliant: %s: cannot read the issue file\n",
                   config.program_path.c_str());
      return exit_code::kNoInput;
    }
    if (!open_target) {
      std::string unusable;
      std::optional<frontend::OpenTarget> kept =
          app::LoadResumePlace(resume_folder, resume_key, &unusable);
      if (!unusable.empty()) {
        std::fprintf(stderr, "foliant: --resume: passing over %s\n", unusable.c_str());
      }
      std::vector<uint8_t> bytes;
      std::string why;
      // A place this issue no longer has is passed over: the reader starts
      // on its title screen.
      if (kept && read_issue(&bytes) && frontend::CheckOpenTarget(*kept, bytes, &why)) {
        options.opening_keys = frontend::OpeningKeys(*kept);
      }
    }
  }

  if (open_target) {
    std::vector<uint8_t> bytes;
    if (!read_issue(&bytes)) {
      std::fprintf(stderr, "foliant: %s: cannot read the issue file\n",
                   config.program_path.c_str());
      return exit_code::kNoInput;
    }
    std::string refusal;
    std::optional<std::vector<const frontend::PcKey*>> keys =
        frontend::OpeningKeysTo(open_option, bytes, &refusal);
    if (!keys) {
      std::fprintf(stderr, "foliant: %s\n", refusal.c_str());
      return exit_code::kUsage;
    }
    options.opening_keys = std::move(*keys);
  }

  foliant::platform::KitLastError kit_error;
  const auto make_kit = [&](foliant::platform::Host& host, foliant::platform::VirtualPc& pc) {
    return foliant::platform::MakeXmpSoundKit({.host = &host,
                                               .trace = &pc.trace(),
                                               .current_directory = folder,
                                               .last_error = &kit_error,
                                               .memory_folder = config.memory_folder,
                                               .setup_file = kit_files.setup_file});
  };
  // What the reader shows; however it ends, the page it showed last is kept
  // for --resume.
  foliant::frontend::ShownTextRecord shown;
  const auto program = [&shown](foliant::platform::VirtualPc& pc) {
    foliant::platform::Platform platform = pc.platform();
    foliant::Reader reader(platform, shown);
    reader.Run();
  };
  app::AdviceContext context{config.program_path, issue_dir.string(), folder, kit_files.setup_file};
  if (from_archive) context.archive = {datafile, from_archive->member};
  const auto advice = [&](const foliant::frontend::RunEnd& end) {
    foliant::frontend::EndAdvice said;
    said.text = app::ReaderAdvice(end, kit_error, context);
    if (app::SetupMissing(end) && !user_setup.empty()) {
      said.question = "Write the sound setup " + user_setup +
                      " for every issue without one (the detection defaults, as msetup --user "
                      "does) and start again?";
      said.remedy = "Write it and start";
      said.mend = [&user_setup, argv] { WriteUserSetupAndRestart(user_setup, argv); };
    }
    return said;
  };
  const std::string title = "Foliant - " + fs::path(config.program_path).filename().string();
  std::vector<foliant::frontend::RunInput> inputs = RunFolderInputs(folder);
  if (!kit_files.setup_file.empty()) inputs.push_back({kit_files.setup_file, "the sound setup"});
  inputs.push_back({from_archive ? datafile : config.program_path,
                    from_archive ? "the issue's archive" : "the issue"});
  try {
    const int code = foliant::frontend::RunFrontend(options, config, program, shown, make_kit,
                                                    title, inputs, advice);
    const foliant::reader::TextPlace last_read = shown.last_page_read();
    if (resume && last_read.section != 0) {
      std::string why;
      if (!app::SaveResumePlace(resume_folder, resume_key,
                                {last_read.section, last_read.entry, last_read.page}, &why)) {
        std::fprintf(stderr, "foliant: --resume: cannot keep the place read: %s\n", why.c_str());
        if (code == exit_code::kOk) return exit_code::kCantCreate;
      }
    }
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "foliant: internal error: %s\n", e.what());
    return exit_code::kSoftware;
  }
}

}  // namespace
