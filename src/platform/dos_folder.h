// Where the virtual PC's DOS and its sound kit find a file by the name the
// program gives. An issue opened from an archive brings its folder along in
// memory (the members beside it); a bare name is looked for there first,
// then in the folder of the host that the run uses. DOS names are not
// case-sensitive, so neither is the lookup: "M1.DAT" is "m1.dat" and
// "midas.cfg" is "MIDAS.CFG", in memory and on the host alike.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foliant::platform {

struct MemoryFile {
  std::string name;  // the bare name, as the archive spells it ("M1.DAT")
  std::vector<uint8_t> bytes;
};

// A folder held in memory, under the name the program knows it by: the
// archive's path and the folder inside it ("/home/a/x.zip/DISK").
struct MemoryFolder {
  std::string path;
  std::vector<MemoryFile> files;
  // Whether a bare name is looked for here before the host's folder (the
  // usual order), or after it (a folder the user named comes first).
  bool before_host = true;

  // The file of that bare name in any case, or nullptr.
  const MemoryFile* Find(std::string_view name) const;
};

struct DosFile {
  const MemoryFile* memory = nullptr;  // the file in memory, or nullptr for the host's
  std::string path;                    // the host path to open, or the memory file's full name
};

// Finds `name` (bare, relative or absolute): a bare name in `memory` (when
// given) and then in `directory`, or the other way round when memory's
// files come after the host's; an absolute name in `memory` when its
// folder is memory's path, else on the host. A host name not found as
// written is looked for in its folder without regard to case. A name found
// nowhere gives the host path as written, for the open to fail on.
DosFile FindDosFile(const std::string& directory, const MemoryFolder* memory,
                    const std::string& name);

}  // namespace foliant::platform
