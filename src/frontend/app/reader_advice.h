// What the foliant command adds around the reader: where the tunes and the
// sound setup are found, the walk of --open S[/E[/P]] and the one line of
// advice after a message the reader writes as the original did.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frontend/common/open_target.h"
#include "frontend/common/pc_keys.h"
#include "frontend/common/program_run.h"
#include "platform/sound_kit_xmp.h"

namespace foliant::frontend::app {

// Where a run finds MIDAS.CFG and the tunes m1.dat to m3.dat, in this one
// order: the folder --dir names (`dir_folder`, "" for none); the issue's
// folder inside its archive (`archive`, nullptr for an issue file); the
// issue's folder `issue_dir` (for an archive, the folder beside it); the
// current folder `shell_dir`, when the issue's folder has no MIDAS.CFG (in
// any case) and that one has; and last, for a MIDAS.CFG none of them has,
// the per-user one `user_setup` when it is a regular file.
struct KitFiles {
  std::string folder;         // the host folder of the tunes and MIDAS.CFG
  std::string setup_file;     // the per-user MIDAS.CFG read instead, or ""
  bool archive_first = true;  // the archive's folder is looked in before `folder`
};
KitFiles ChooseKitFiles(const std::string& dir_folder, const std::string& issue_dir,
                        const std::string& shell_dir, const platform::MemoryFolder* archive,
                        const std::string& user_setup);

struct AdviceContext {
  std::string issue_path;       // the issue file
  std::string issue_dir;        // its folder
  std::string kit_folder;       // where the kit looks for its files
  std::string setup_file = "";  // the sound setup read instead of the folder's ("" for none)
  // When the issue came from an archive: the archive as given and the
  // issue's name inside it.
  struct FromArchive {
    std::string file, member;
  } archive = {};
};

// Whether the reader refused to start for want of a sound setup.
bool SetupMissing(const RunEnd& end);

// The line after the reader's own message ("" when there is nothing to
// add): the exit code, the console lines and the kit's last failing call
// tell what went wrong.
std::string ReaderAdvice(const RunEnd& end, const platform::KitLastError& kit_error,
                         const AdviceContext& context);

// A path as one word for a shell command line (quoted when it must be).
std::string ShellWord(const std::string& path);

}  // namespace foliant::frontend::app
