/*
 * Tells by leading bytes, total size or both whether a file is of a given kind, and pairs each
 * test with the name of its kind.
 */
#include "output_kinds.h"

#include <algorithm>

#include "issue/issue_data.h"

namespace foliant::issue_tool {
namespace {

bool IsDataFile(std::string_view, uint64_t size) { return size == issue::kDataFileBytes; }

// A file with no XM header needs 1084 bytes in `head` to reach the end of its signature.
bool IsTune(std::string_view head, uint64_t) {
  if (head.substr(0, 17) == "Extended Module: ") return true;
  constexpr size_t kSignature = 1080;
  if (head.size() < kSignature + 4) return false;
  // Four printable characters, no spaces: "M.K." passes, four zero bytes do not.
  return std::all_of(head.begin() + kSignature, head.begin() + kSignature + 4,
                     [](char c) { return c > ' ' && c < 0x7F; });
}

bool IsText(std::string_view head, uint64_t size) {
  // The DataFile test goes by size alone, so even plain text of exactly that length is refused.
  return head.find('\0') == std::string_view::npos && !host_files::LooksLikePng(head, size) &&
         !IsDataFile(head, size);
}

bool IsGimpPalette(std::string_view head, uint64_t) { return head.substr(0, 12) == "GIMP Palette"; }

// 256 colours of 3 bytes make 768; the content is not looked at.
bool IsAdobePalette(std::string_view, uint64_t size) { return size == 768 || size == 772; }

}  // namespace

const host_files::OutputKind kDataFileOutput{"DataFile", &IsDataFile};
const host_files::OutputKind kTuneOutput{"tune", &IsTune};
const host_files::OutputKind kTextOutput{"text file", &IsText};
const host_files::OutputKind kGimpPaletteOutput{"GIMP palette", &IsGimpPalette};
const host_files::OutputKind kAdobePaletteOutput{"Adobe colour table", &IsAdobePalette};

}  // namespace foliant::issue_tool
