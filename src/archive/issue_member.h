// How the issue is told among the members of an archive, for the archive
// reader and for the web page's (which unpacks a zip in the browser).
#pragma once
#include <cstdint>
#include <span>

#include "issue/issue_data.h"

namespace foliant::archive {

// Whether `bytes` read as a DataFile: every block in place (at least the
// 495,878 bytes that reach the end of the cursor picture) and an index
// record whose five start numbers are four ASCII digits each, naming
// records inside the record block.
inline bool ReadsAsDataFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < issue::kDataFileBytes) return false;
  const uint8_t* index = bytes.data() + issue::kIndexOffset;
  const issue::StartNumbers numbers = issue::DecodeStartNumbers(index);
  for (int j = 0; j < 5; ++j)
    if (!issue::StartNumberHasDigits(index, j) || numbers[size_t(j)] >= issue::kRecordCount)
      return false;
  return true;
}

}  // namespace foliant::archive
