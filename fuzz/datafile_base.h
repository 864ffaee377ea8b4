// The valid DataFile that the DataFile fuzzers patch with their input (see
// PatchDataFile): records as fuzz/make_seeds.py counts them, a font with a
// glyph for every code but 0 and the space, any title and cursor pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datafile_writer.h"
#include "fuzz_support.h"
#include "issue_model.h"

namespace foliant::fuzz {

inline const std::vector<uint8_t>& BaseDataFile() {
  static const std::vector<uint8_t> file = [] {
    using issue_tool::Issue;
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    Issue issue;
    for (size_t i = 0; i < issue.title_picture.size(); ++i)
      issue.title_picture[i] = uint8_t(i % 251);
    for (size_t i = 0; i < issue.font.size(); ++i) {
      const size_t code = i / size_t(issue_tool::kGlyphHeight);
      issue.font[i] = code == 0 || code == 0x20 ? 0 : uint8_t(0x18 | (i % 3));
    }
    for (size_t i = 0; i < issue.cursor.size(); ++i) issue.cursor[i] = uint8_t(i % 97);
    auto entry = [&](const std::string& title, int lines) {
      issue_tool::Entry e{issue_tool::MakeTitle(text(title)), {}};
      for (int i = 1; i <= lines; ++i)
        e.lines.push_back(issue_tool::MakeLine(text("line " + std::to_string(i))));
      return e;
    };
    issue.sections[0] = {entry("Short", 2), entry("Long", 40), entry("Page", 18)};
    issue.sections[0][1].lines[3] = issue_tool::MakeLine(text("text picture007 more"));
    issue.sections[2] = {entry("One", 19)};
    for (int i = 0; i < 18; ++i)
      issue.sections[3].push_back(entry("Entry " + std::to_string(i), 1));
    for (const char* t : {"First", "Second", "Third"})
      issue.tunes.push_back(issue_tool::MakeTitle(text(t)));
    std::string error;
    auto built = issue_tool::BuildDataFile(issue, error);
    if (!built) Broken("the base issue does not pack");
    return *built;
  }();
  return file;
}

}  // namespace foliant::fuzz
