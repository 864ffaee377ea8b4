// Archives made in the tests from the sample issue: zip, 7z and tar.gz by
// libarchive's writer, a zip whose headers understate what its member
// inflates to (a bomb) and an lha archive of stored (-lh0-) members, both
// written byte by byte, since libarchive writes no lha and never lies.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace foliant::testing {

struct ArchiveEntry {
  std::string name;
  std::string bytes;
  std::string link_to = "";  // a symbolic link to this, when not empty
};

enum class ArchiveFormat { kZip, k7z, kTarGz };

void WriteArchive(const std::filesystem::path& file, ArchiveFormat format,
                  const std::vector<ArchiveEntry>& entries);

// The sample issue as the original disk had it: FOLDER/FOLIANT.EXE with
// M1.DAT to M3.DAT and MIDAS.CFG beside it, the names in upper case
// (`with_cfg` false: no MIDAS.CFG).
std::vector<ArchiveEntry> SampleDisk(const std::string& folder = "DISK",
                                     const std::string& issue = "FOLIANT.EXE",
                                     bool with_cfg = true);
// The sample's issue file alone.
std::string SampleIssueBytes();

// A zip of `entries` stored as they are, and one more member `bomb_name`
// of `inflated` zero bytes, deflated, whose headers claim `declared` bytes.
std::string ZipWithBomb(const std::vector<ArchiveEntry>& entries, const std::string& bomb_name,
                        uint64_t inflated, uint32_t declared);

// An lha archive of level-0 headers and stored (-lh0-) members, names with
// DOS's "\" between folders.
std::string StoredLha(const std::vector<ArchiveEntry>& entries);

}  // namespace foliant::testing
