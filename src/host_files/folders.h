// The folders an output needs: made when missing, never through a link
// where a folder is to be made, and taken away again when the output fails.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace foliant::host_files {

// The folders an output needs, made when missing as mkdir -p makes them,
// and removed again (those it made, when still empty) unless kept: a run
// that fails leaves no empty folders behind.
class MadeFolders {
 public:
  MadeFolders() = default;
  ~MadeFolders();
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;

  // Makes `folder` and the folders above it that are missing. A folder
  // that is there may be reached through a link, as the user named it; a
  // link met where a folder is to be made (a dangling one, or one put there
  // while the folders are made) is refused and nothing is made through it,
  // and so is a file in the way: false and *why naming it.
  bool Make(const std::filesystem::path& folder, std::string* why);
  // The folders made stay.
  void Keep() { made_.clear(); }

 private:
  std::vector<std::filesystem::path> made_;  // outermost first
};

// An output is never written through a linked folder inside the folder it
// goes to: the line naming the first folder on the way from `top` (itself
// not looked at) to `target` that is a symbolic link, or "".
std::string LinkedFolderOnTheWay(const std::filesystem::path& top,
                                 const std::filesystem::path& target);

// A new, empty folder beside `folder` (".NAME.WHAT-XXXXXX"), with `mode`;
// "" when none can be made.
std::string MakeFolderBeside(const std::filesystem::path& folder, const char* what, mode_t mode);

// How putting a finished folder in the place of another went.
enum class FolderSwap {
  kDone,           // `made` has the name; the folder it replaced is gone
  kNotMovedAside,  // the folder there could not be moved aside: nothing changed
  kNotPutInPlace,  // `made` could not take the name: the old folder is back
};

// Renames the folder `made` to `folder`; a folder that has the name is
// moved aside first, and removed once `made` is in its place.
FolderSwap PutFolderInPlace(const std::string& made, const std::filesystem::path& folder);

}  // namespace foliant::host_files
