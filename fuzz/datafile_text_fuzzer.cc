// The text commands over any DataFile (a valid file patched by the input,
// as the datafile_check fuzzer has it): `text` gives every form of the text
// the reader pages, with the file's facts, whatever the bytes.
#include <cstdint>
#include <string>

#include "datafile_base.h"
#include "fuzz_support.h"
#include "issue_text.h"
#include "text_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foliant;
  const std::vector<uint8_t> file = fuzz::PatchDataFile(fuzz::BaseDataFile(), data, size);
  std::string error;
  const auto text = issue_tool::ReadIssueText(file, error);
  if (!text) {
    FUZZ_EXPECT(!error.empty());
    return 0;
  }
  for (const bool markers : {false, true}) {
    (void)issue_tool::FormatJson(*text, issue_tool::FactsOf(file), "fuzz", markers);
    (void)issue_tool::FormatMarkdown(*text, markers);
    (void)issue_tool::FormatPlain(*text, markers);
  }
  return 0;
}
