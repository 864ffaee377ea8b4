// The pack source parsers: section1.txt to section4.txt and tunes.txt of a
// source folder (with a fixed title.png and the built-in font), read by
// ReadSource as `foliant-issue pack` does.
//   byte 0 % 6: 0 to 3 puts the rest of the input into that section file,
//   4 into tunes.txt, 5 splits it at lines "%%" into the five files in turn;
//   bit 3 asks for dithering. The files not given hold a small valid text.
// A source either fails with a message or gives an issue that packs into a
// DataFile that check calls clean and that unpacks into the same issue,
// whose texts written as a source folder read back as that issue again.
#include <cstdint>
#include <string>
#include <string_view>

#include "datafile_reader.h"
#include "datafile_writer.h"
#include "fuzz_support.h"
#include "png_io.h"
#include "source_reader.h"
#include "source_writer.h"
#include "title_mapping.h"

namespace foliant::fuzz {
namespace {

namespace it = issue_tool;

const char* const kFiles[5] = {"section1.txt", "section2.txt", "section3.txt", "section4.txt",
                               "tunes.txt"};

// The folders "source" (the fuzzed texts) and "again" (the texts written
// back), each with the same title.png.
std::string SourceFolder(const char* name) {
  static const bool made = [] {
    const auto palette = it::TitlePalette8();
    for (const char* f : {"source", "again"}) {
      const std::string folder = Folder::Of("pack_source").File(f);
      std::filesystem::create_directories(folder);
      std::string error;
      if (!it::WriteIndexedPng(folder + "/title.png", 640, 480, std::vector<uint8_t>(640 * 480, 0),
                               {palette.begin(), palette.end()}, false, error))
        Broken("cannot write title.png");
    }
    return true;
  }();
  (void)made;
  return Folder::Of("pack_source").File(name);
}

void WriteText(const char* folder, const char* file, const std::string& text) {
  Folder::Of("pack_source").Write(std::string(folder) + "/" + file, text);
}

bool SameEntries(const it::Issue& a, const it::Issue& b) {
  if (a.tunes != b.tunes) return false;
  for (int s = 0; s < it::kSectionCount; ++s) {
    if (a.sections[s].size() != b.sections[s].size()) return false;
    for (size_t e = 0; e < a.sections[s].size(); ++e) {
      if (a.sections[s][e].title != b.sections[s][e].title) return false;
      if (a.sections[s][e].lines != b.sections[s][e].lines) return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace foliant::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foliant;
  namespace it = issue_tool;
  if (size < 1) return 0;
  const std::string source = fuzz::SourceFolder("source");
  std::string texts[5] = {"== Entry\ntext\n", "", "== Other\n| verbatim\n", "", "Tune\n"};
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const int mode = data[0] % 6;
  if (mode < 5) {
    texts[mode] = std::string(rest);
  } else {
    size_t at = 0;
    for (int k = 0; k < 5 && at <= rest.size(); ++k) {
      size_t cut = rest.find("\n%%\n", at);
      if (cut == std::string_view::npos) cut = rest.size();
      texts[k] = std::string(rest.substr(at, cut - at));
      at = cut + 4;
    }
  }
  for (int k = 0; k < 5; ++k) fuzz::WriteText("source", fuzz::kFiles[k], texts[k]);

  const it::SourceResult result = it::ReadSource(source, {.dither = (data[0] & 8) != 0});
  FUZZ_EXPECT(result.issue.has_value() != !result.error.empty());
  if (!result.issue) return 0;
  const it::Issue& issue = *result.issue;

  std::string error;
  const auto file = it::BuildDataFile(issue, error);
  FUZZ_EXPECT(file.has_value());
  FUZZ_EXPECT(it::CheckDataFile(*file).clean());

  const auto unpacked = it::ReadDataFile(*file, error);
  FUZZ_EXPECT(unpacked.has_value());
  FUZZ_EXPECT(fuzz::SameEntries(issue, *unpacked));
  for (int s = 0; s < it::kSectionCount; ++s)
    fuzz::WriteText("again", fuzz::kFiles[s], it::SectionText(*unpacked, s));
  fuzz::WriteText("again", fuzz::kFiles[4], it::TunesText(*unpacked));
  const it::SourceResult reread = it::ReadSource(fuzz::SourceFolder("again"), {});
  FUZZ_EXPECT(reread.issue.has_value());
  FUZZ_EXPECT(fuzz::SameEntries(issue, *reread.issue));
  return 0;
}
