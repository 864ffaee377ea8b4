// What the foliant command adds around the reader: where the tunes and the
// sound setup are found, the walk of --open S[/E[/P]] and the one line of
// advice after a message the reader writes as the original did.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frontend/app/open_target.h"
#include "frontend/app/run.h"
#include "frontend/common/pc_keys.h"
#include "platform/sound_kit_xmp.h"

namespace foliant::frontend::app {

// The folder of MIDAS.CFG and m1.dat to m3.dat: the issue's folder; when
// that has no MIDAS.CFG (in any case) and `shell_dir` has one, `shell_dir`.
std::string ChooseKitFolder(const std::string& issue_dir, const std::string& shell_dir);

// The sound setup read instead of the kit folder's MIDAS.CFG: `user_setup`
// (the per-user one) when the folder has none and that is a regular file;
// "" when the folder's own is read, or none at all.
std::string ChooseSetupFile(const std::string& kit_folder, const std::string& user_setup);

struct AdviceContext {
  std::string issue_path;       // the issue file
  std::string issue_dir;        // its folder
  std::string kit_folder;       // where the kit looks for its files
  std::string setup_file = "";  // the sound setup read instead of the folder's ("" for none)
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
