// An archive as found: the input is the file (zip, 7z, rar, lha, tar and
// their compressed forms are all tried by libarchive). Reading it never
// fails but by one of its three exit codes with a line that names the
// archive; the issue found reads as a DataFile (or is the member named),
// lies in its folder in memory under the name the reader opens, and no
// member held is larger than its cap.
#include <cstdint>
#include <string>

#include "archive/archive_issue.h"
#include "fuzz_support.h"
#include "platform_interface/exit_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foliant;
  const fuzz::Folder& dir = fuzz::Folder::Of("archive");
  dir.Write("x.zip", std::span<const uint8_t>(data, size));
  // Small caps, so that a member past them is cheap to make.
  archive::ArchiveLimits limits;
  limits.member_bytes = 600000;
  limits.tune_bytes = 100000;
  limits.total_bytes = 2000000;
  limits.members = 64;
  for (const std::string member : {"", "DISK/FOLIANT.EXE"}) {
    archive::ArchiveFault fault;
    const auto found = archive::OpenArchiveIssue(dir.File("x.zip"), member, fault, limits);
    if (!found) {
      FUZZ_EXPECT(fault.exit_code == exit_code::kUsage || fault.exit_code == exit_code::kDataErr ||
                  fault.exit_code == exit_code::kNoInput);
      FUZZ_EXPECT(fault.message.rfind(dir.File("x.zip") + ": ", 0) == 0);
      continue;
    }
    FUZZ_EXPECT(!member.empty() || archive::ReadsAsDataFile(found->bytes));
    FUZZ_EXPECT(found->program_path.rfind(found->folder->path + "/", 0) == 0);
    const std::string leaf = found->program_path.substr(found->folder->path.size() + 1);
    const platform::MemoryFile* issue = found->folder->Find(leaf);
    FUZZ_EXPECT(issue != nullptr && issue->bytes == found->bytes);
    for (const platform::MemoryFile& file : found->folder->files) {
      FUZZ_EXPECT(file.bytes.size() <= limits.tune_bytes ||
                  file.bytes.size() <= limits.member_bytes);
      FUZZ_EXPECT(file.name.find('/') == std::string::npos && file.name != "..");
    }
  }
  return 0;
}
