// The DataFile as `foliant-issue check` and `unpack` see it: any bytes (a
// valid file patched by the input, see PatchDataFile, or the input alone).
// Check never fails; a file it calls clean can be read into an issue,
// which packs again into a clean file that reads back as the same issue.
// The text as the reader pages it keeps the reader's limits. Only the
// DataFile layer is linked: the round trip through a source folder is the
// pack_source fuzzer's, the text commands' forms the datafile_text one's.
#include <cstdint>
#include <string>

#include "datafile_base.h"
#include "datafile_reader.h"
#include "datafile_writer.h"
#include "fuzz_support.h"
#include "issue_model.h"
#include "issue_text.h"

namespace foliant::fuzz {
namespace {

bool SameIssue(const issue_tool::Issue& a, const issue_tool::Issue& b) {
  if (a.title_picture != b.title_picture || a.font != b.font || a.cursor != b.cursor ||
      a.tunes != b.tunes)
    return false;
  for (int s = 0; s < issue_tool::kSectionCount; ++s) {
    if (a.sections[s].size() != b.sections[s].size()) return false;
    for (size_t e = 0; e < a.sections[s].size(); ++e)
      if (a.sections[s][e].title != b.sections[s][e].title ||
          a.sections[s][e].lines != b.sections[s][e].lines)
        return false;
  }
  return true;
}

}  // namespace
}  // namespace foliant::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foliant;
  const std::vector<uint8_t> file = fuzz::PatchDataFile(fuzz::BaseDataFile(), data, size);
  const issue_tool::CheckReport report = issue_tool::CheckDataFile(file);
  FUZZ_EXPECT(report.faults.size() <= issue_tool::kMaxFaultsKept);
  std::string error;
  // The text as the reader pages it: whatever the bytes, the reader's
  // limits hold.
  if (const auto text = issue_tool::ReadIssueText(file, error)) {
    for (const auto& section : text->sections) {
      FUZZ_EXPECT(section.size() <= size_t(issue_tool::kListCapacity));
      for (const auto& entry : section)
        FUZZ_EXPECT(!entry.pages.empty() &&
                    entry.pages.size() <= size_t(issue_tool::kMaxReaderPages));
    }
  } else {
    FUZZ_EXPECT(file.size() < issue::kIndexOffset + issue::kRecordBytes);
  }
  error.clear();
  const auto issue = issue_tool::ReadDataFile(file, error);
  FUZZ_EXPECT(issue.has_value() || !error.empty());
  if (!issue) {
    FUZZ_EXPECT(!report.clean());
    return 0;
  }
  if (!report.clean()) return 0;
  (void)report.Summary();
  // DataFile, issue, DataFile. Entries that share an article are laid out
  // once each in a new file, so a clean file may hold more than fits again.
  const auto again = issue_tool::BuildDataFile(*issue, error);
  if (!again) return 0;
  FUZZ_EXPECT(issue_tool::CheckDataFile(*again).clean());
  const auto reread = issue_tool::ReadDataFile(*again, error);
  FUZZ_EXPECT(reread.has_value() && fuzz::SameIssue(*issue, *reread));
  return 0;
}
