// The SHA-256 of an issue file, as the text's facts, the reader's kept
// places and the preview name an issue.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace foliant::issue_tool {

// Lower-case hex of the SHA-256 of `bytes`.
std::string Sha256Hex(std::span<const uint8_t> bytes);

// The same of a file read in pieces; "" when it cannot be read.
std::string FileSha256Hex(const std::string& path);

}  // namespace foliant::issue_tool
