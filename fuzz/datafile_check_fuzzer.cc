// The DataFile as `foliant-issue check` and `unpack` see it: any bytes (a
// valid file patched by the input, see PatchDataFile, or the input alone).
// Check never fails; a file it calls clean can be unpacked, and an issue
// unpacked from a clean file packs again into a clean file. The text that
// `text` and `search` read keeps the reader's limits.
#include <cstdint>
#include <string>

#include "datafile_reader.h"
#include "datafile_writer.h"
#include "fuzz_support.h"
#include "issue_model.h"
#include "issue_text.h"
#include "source_reader.h"
#include "source_writer.h"
#include "text_command.h"

namespace foliant::fuzz {
namespace {

using issue_tool::Issue;

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

const std::vector<uint8_t>& BaseFile() {
  static const std::vector<uint8_t> file = [] {
    Issue issue;
    for (size_t i = 0; i < issue.title_picture.size(); ++i)
      issue.title_picture[i] = uint8_t(i % 251);
    issue.font = issue_tool::DefaultFont();
    issue.cursor = issue_tool::DefaultCursor();
    auto entry = [](const std::string& title, int lines) {
      issue_tool::Entry e{issue_tool::MakeTitle(Text(title)), {}};
      for (int i = 1; i <= lines; ++i)
        e.lines.push_back(issue_tool::MakeLine(Text("line " + std::to_string(i))));
      return e;
    };
    issue.sections[0] = {entry("Short", 2), entry("Long", 40), entry("Page", 18)};
    issue.sections[0][1].lines[3] = issue_tool::MakeLine(Text("text picture007 more"));
    issue.sections[2] = {entry("One", 19)};
    for (int i = 0; i < 18; ++i)
      issue.sections[3].push_back(entry("Entry " + std::to_string(i), 1));
    for (const char* t : {"First", "Second", "Third"})
      issue.tunes.push_back(issue_tool::MakeTitle(Text(t)));
    std::string error;
    auto built = issue_tool::BuildDataFile(issue, error);
    if (!built) Broken("the base issue does not pack");
    return *built;
  }();
  return file;
}

}  // namespace
}  // namespace foliant::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foliant;
  const std::vector<uint8_t> file = fuzz::PatchDataFile(fuzz::BaseFile(), data, size);
  const issue_tool::CheckReport report = issue_tool::CheckDataFile(file);
  FUZZ_EXPECT(report.faults.size() <= issue_tool::kMaxFaultsKept);
  std::string error;
  // The text as the reader pages it: whatever the bytes, the reader's
  // limits hold and every form can be written.
  if (const auto text = issue_tool::ReadIssueText(file, error)) {
    for (const auto& section : text->sections) {
      FUZZ_EXPECT(section.size() <= size_t(issue_tool::kListCapacity));
      for (const auto& entry : section)
        FUZZ_EXPECT(!entry.pages.empty() &&
                    entry.pages.size() <= size_t(issue_tool::kMaxReaderPages));
    }
    (void)issue_tool::FormatJson(*text, issue_tool::IssueFacts{}, "fuzz", true);
    (void)issue_tool::FormatMarkdown(*text, false);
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
  for (int s = 0; s < issue_tool::kSectionCount; ++s) (void)issue_tool::SectionText(*issue, s);
  (void)issue_tool::TunesText(*issue);
  if (!report.clean()) return 0;
  (void)report.Summary();
  const auto again = issue_tool::BuildDataFile(*issue, error);
  // Entries that share an article are laid out once each in a new file, so
  // a clean file may hold more than fits again.
  if (!again) return 0;
  FUZZ_EXPECT(issue_tool::CheckDataFile(*again).clean());
  return 0;
}
