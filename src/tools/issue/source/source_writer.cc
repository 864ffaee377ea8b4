#include "source_writer.h"

#include "output_kinds.h"
#include "platform_interface/exit_codes.h"
#include "png_io.h"
#include "text_codec.h"
#include "title_mapping.h"
#include "tool_files.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

// Text of codes, trailing spaces trimmed.
template <size_t N>
std::string Utf8(const std::array<uint8_t, N>& codes) {
  size_t n = N;
  while (n > 0 && (codes[n - 1] == ' ' || codes[n - 1] == 0)) --n;
  std::string s;
  for (size_t i = 0; i < n; ++i) AppendUtf8(s, DecodeCode(codes[i]));
  return s;
}

// The files of a source folder and their kinds.
struct SourceFile {
  const char* name;
  const host_files::OutputKind& kind;
};
const SourceFile kSourceFiles[] = {
    {"title.png", host_files::OutputKind::kPng},
    {"cursor.png", host_files::OutputKind::kPng},
    {"font.png", host_files::OutputKind::kPng},
    {"section1.txt", kTextOutput},
    {"section2.txt", kTextOutput},
    {"section3.txt", kTextOutput},
    {"section4.txt", kTextOutput},
    {"tunes.txt", kTextOutput},
    {"tunes/1.mod", kTuneOutput},
    {"tunes/2.mod", kTuneOutput},
    {"tunes/3.mod", kTuneOutput},
};

}  // namespace

bool MayWriteSource(const fs::path& folder, const std::vector<host_files::RunInput>& inputs,
                    tools::FileFault& fault) {
  for (const SourceFile& file : kSourceFiles) {
    const fs::path target = folder / file.name;
    if (!tools::NoLinkedFolderOnTheWay(folder, target, fault) ||
        !tools::MayWriteOutput(target, file.kind, inputs, fault))
      return false;
  }
  return true;
}

std::string SectionText(const Issue& issue, int section) {
  std::string s = "# Section " + std::to_string(section + 1) +
                  " of the issue, as foliant-issue unpack wrote it: \"== title\" starts an "
                  "entry,\n# \"| \" gives one article line as it stands.\n";
  for (const Entry& e : issue.sections[section]) {
    const std::string title = Utf8(e.title);
    s += title.empty() ? "==\n" : "== " + title + "\n";
    // Pack drops empty lines before an article's first text and after its
    // last, so blank lines there are written as a verbatim space, which it
    // keeps.
    size_t first = 0, last = e.lines.size();
    while (first < last && Utf8(e.lines[first]).empty()) ++first;
    while (last > first && Utf8(e.lines[last - 1]).empty()) --last;
    for (size_t i = 0; i < e.lines.size(); ++i) {
      const std::string line = Utf8(e.lines[i]);
      if (!line.empty())
        s += "| " + line + "\n";
      else
        s += i < first || i >= last ? "|  \n" : "|\n";
    }
  }
  return s;
}

std::string TunesText(const Issue& issue) {
  std::string s = "# The titles of tunes 1 to 3 (m1.dat to m3.dat), one a line.\n";
  for (const Title& t : issue.tunes) {
    std::string title = Utf8(t);
    // A title that pack would take for a comment or an escape gets a backslash.
    if (!title.empty() && (title[0] == '#' || title[0] == '\\')) title.insert(0, "\\");
    // A title of spaces only would be an empty line, which pack skips.
    s += title + "\n";
  }
  return s;
}

bool WriteSource(const Issue& issue, const fs::path& folder,
                 const std::vector<std::vector<uint8_t>>& tunes, tools::FileFault& fault) {
  std::error_code ec;
  tools::MadeFolders made;
  if (!made.Make(folder, fault)) return false;
  // Every file is written in full before the first one is put in place, and
  // a link in the folder is refused rather than written through.
  tools::FileBatch batch;
  batch.WriteInto(folder);
  const tools::FileBatch::Options options{.mode = 0644, .refuse_links = true};
  auto add_png = [&](const char* name, uint32_t width, uint32_t height,
                     const std::vector<uint8_t>& indexes, const std::vector<uint8_t>& palette,
                     bool transparent_zero) {
    std::string error;
    const auto png = EncodeIndexedPng(width, height, indexes, palette, transparent_zero, error);
    if (!png) {
      fault = {exit_code::kSoftware, (folder / name).string() + ": " + error};
      return false;
    }
    return batch.Add(folder / name, *png, options, fault);
  };
  const auto palette8 = TitlePalette8();
  const std::vector<uint8_t> palette(palette8.begin(), palette8.end());
  const std::vector<uint8_t> cursor(issue.cursor.begin(), issue.cursor.end());
  std::vector<uint8_t> sheet(128 * 224, 0);
  for (uint32_t code = 0; code < 256; ++code)
    for (uint32_t r = 0; r < kGlyphHeight; ++r)
      for (uint32_t b = 0; b < 8; ++b)
        if (issue.font[code * kGlyphHeight + r] & (0x80 >> b))
          sheet[(code / 16 * 14 + r) * 128 + code % 16 * 8 + b] = 1;
  if (!add_png("title.png", kTitleWidth, kTitleHeight, issue.title_picture, palette, false) ||
      !add_png("cursor.png", issue::kCursorWidth, issue::kCursorHeight, cursor, palette, true) ||
      !add_png("font.png", 128, 224, sheet, {0, 0, 0, 255, 255, 255}, false))
    return false;
  for (int s = 0; s < kSectionCount; ++s)
    if (!batch.Add(folder / ("section" + std::to_string(s + 1) + ".txt"), SectionText(issue, s),
                   options, fault))
      return false;
  if (!batch.Add(folder / "tunes.txt", TunesText(issue), options, fault)) return false;
  if (!tunes.empty()) {
    const fs::path dir = folder / "tunes";
    for (size_t k = 0; k < tunes.size(); ++k)
      if (!batch.Add(dir / (std::to_string(k + 1) + ".mod"), tunes[k], options, fault))
        return false;
  }
  if (!batch.Commit(fault)) return false;
  made.Keep();
  // font.png is the font now; another font file would make two.
  for (const char* other : {"font.psf", "font.psf.gz"}) {
    const fs::path p = folder / other;
    if (fs::is_regular_file(fs::symlink_status(p, ec))) fs::remove(p, ec);
  }
  return true;
}

}  // namespace foliant::issue_tool
