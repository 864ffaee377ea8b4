// The largest inputs the tools read, and the largest members an archive
// may hold, each well above what its format can hold, so that a huge file
// (or a member that inflates to one) is refused at once rather than read.
#pragma once
#include <cstdint>

#include "issue/issue_data.h"

namespace foliant::archive {

// An issue file: a DataFile is 495,878 bytes; check reports the bytes after
// that as trailing bytes, up to eight DataFiles' worth. Every member of an
// archive but the tunes is held to it.
inline constexpr uint64_t kMaxIssueFileBytes = 8 * uint64_t{issue::kDataFileBytes};
// A tune (m1.dat to m3.dat, tunes/k.mod): more than the sound kit loads.
inline constexpr uint64_t kMaxTuneFileBytes = uint64_t{64} << 20;
// An archive file itself, as the shelf copies it for download: as much as
// all its members may inflate to.
inline constexpr uint64_t kMaxArchiveTotalBytes = uint64_t{512} << 20;

}  // namespace foliant::archive
