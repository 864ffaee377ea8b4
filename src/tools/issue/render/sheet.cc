/*
 * Makes a contact sheet of an issue: every page is rendered at full size into a scratch folder,
 * shrunk to a thumbnail, labelled and laid out in a grid that is written as one RGB PNG. Sheet
 * first tests the output paths, then opens the issue, lists its pages and hands them to
 * RenderPages. The order of that list decides each thumbnail's cell through SheetCellOf. With a
 * pages folder given, the full-size shots are gathered in a batch on the way and committed after
 * the sheet itself.
 */
#include "sheet.h"

#include <stdlib.h>

#include "issue_text.h"
#include "page_renderer.h"
#include "platform_interface/exit_codes.h"
#include "png_io.h"
#include "source_reader.h"
#include "tool_files.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

// Section, entry and page count from 1 and make up the label; the name has no ".png" and finds the
// file that RenderPages wrote.
struct Shot {
  int section, entry, page;
  std::string name;
};

// A private folder removed with its files when it goes.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "foliant-sheet-XXXXXX").string();
    // On failure path_ stays empty, which Sheet tests before rendering and which keeps the
    // destructor from removing anything.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// RGB of a decoded shot, whatever its colour type.
std::vector<uint8_t> ToRgb(const PngImage& png) {
  // An indexed pixel is one byte that picks three palette bytes; any other is four bytes, of which
  // the first three are copied and the last dropped.
  std::vector<uint8_t> rgb(size_t{png.width} * png.height * 3);
  for (size_t p = 0; p < size_t{png.width} * png.height; ++p)
    for (int c = 0; c < 3; ++c)
      rgb[3 * p + size_t(c)] = png.indexed ? png.palette[3 * size_t(png.pixels[p]) + size_t(c)]
                                           : png.pixels[4 * p + size_t(c)];
  return rgb;
}

// Draws `text` in the tool's font, one 8 x 14 cell a character.
void DrawLabel(std::vector<uint8_t>& sheet, uint32_t width, uint32_t x, uint32_t y,
               const std::string& text) {
  const auto& font = DefaultFont();
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast keeps characters above 127 from becoming negative indexes into the font.
    const uint8_t code = uint8_t(text[i]);
    for (uint32_t r = 0; r < uint32_t(kGlyphHeight); ++r)
      for (uint32_t b = 0; b < 8; ++b)
        if (font[size_t{code} * kGlyphHeight + r] & (0x80 >> b)) {
          // The highest bit of a glyph row is its leftmost pixel. Clear bits draw nothing, so the
          // sheet's background shows through between the strokes.
          const size_t p = (size_t{y} + r) * width + x + i * 8 + b;
          sheet[3 * p] = sheet[3 * p + 1] = sheet[3 * p + 2] = 230;
        }
  }
}

}  // namespace

// Cells fill a row from left to right before the next begins: number 0 is at the top left, and
// number kSheetColumns starts the second row. Each step down covers a thumbnail, its label strip
// and one gap.
SheetCell SheetCellOf(size_t n) {
  const uint32_t column = uint32_t(n % kSheetColumns), row = uint32_t(n / kSheetColumns);
  return {kSheetGap + column * (kThumbWidth + kSheetGap),
          kSheetGap + row * (kThumbHeight + kSheetLabel + kSheetGap)};
}

int Sheet(const IssueRef& ref, const fs::path& output, const fs::path& pages_dir, std::ostream& out,
          std::ostream& err) {
  const fs::path& issue_file = ref.file;
  const std::string tool = "foliant-issue sheet: ";
  tools::FileFault fault;
  // The outputs are looked at before any work: each replaces only an
  // earlier PNG (or an empty file), never the issue.
  const std::vector<host_files::RunInput> inputs = {{issue_file.string(), "the issue"}};
  if (!tools::MayWriteOutput(output, host_files::OutputKind::kPng, inputs, fault)) {
    err << tool << fault.message << "\n";
    return fault.exit_code;
  }
  std::error_code ec;
  // A pages folder that does not exist passes this test; only something else standing under its
  // name is refused.
  if (!pages_dir.empty() && fs::exists(pages_dir, ec) && !fs::is_directory(pages_dir, ec)) {
    err << tool << pages_dir.string() << ": is not a folder\n";
    return exit_code::kCantCreate;
  }
  InputIssue issue;
  if (const int code = OpenInputIssue(ref, issue, tool, err)) return code;
  const std::string issue_name = issue.name;
  std::string error;
  const auto text = ReadIssueText(issue.bytes, error);
  if (!text) {
    err << tool << issue_name << ": " << error << "\n";
    return exit_code::kDataErr;
  }
  // The title screen is rendered too but is not listed here, so it appears neither on the sheet
  // nor in the pages folder.
  std::vector<Shot> shots;
  for (int s = 1; s <= kSectionCount; ++s)
    for (size_t e = 1; e <= text->sections[size_t(s - 1)].size(); ++e)
      for (size_t p = 1; p <= text->sections[size_t(s - 1)][e - 1].pages.size(); ++p)
        shots.push_back({s, int(e), int(p), PageShotName(s, int(e), int(p))});
  if (shots.empty()) {
    err << tool << issue_name << ": the issue has no pages\n";
    return exit_code::kDataErr;
  }
  if (!pages_dir.empty()) {
    // Every page's target is tested before the rendering starts, so one that may not be replaced
    // ends the run before that long step.
    for (const Shot& shot : shots) {
      const fs::path page = pages_dir / (shot.name + ".png");
      if (!tools::MayWriteOutput(page, host_files::OutputKind::kPng, inputs, fault)) {
        err << tool << fault.message << "\n";
        return fault.exit_code;
      }
    }
  }
  ScratchFolder scratch;
  if (scratch.path().empty()) {
    err << tool << "cannot make a temporary folder\n";
    return exit_code::kCantCreate;
  }
  int reader_exit = 0;
  if (!RenderPages(issue, *text, scratch.path(), error, &reader_exit)) {
    err << tool << issue_name << ": " << error << "\n";
    // The reader's own exit code tells a fault in the issue's data from a failure of the
    // rendering, and the caller gets a different code for each.
    return reader_exit == exit_code::kDataFile ? exit_code::kDataErr : exit_code::kSoftware;
  }
  // Rounded up, so a last row that is only partly filled still gets its full height: one shot more
  // than kSheetColumns makes two rows.
  const size_t rows = (shots.size() + kSheetColumns - 1) / kSheetColumns;
  // One gap stands before the first column and one after each, which matches the positions that
  // SheetCellOf gives; the two must change together.
  const uint32_t width = kSheetGap + kSheetColumns * (kThumbWidth + kSheetGap);
  const uint32_t height = kSheetGap + uint32_t(rows) * (kThumbHeight + kSheetLabel + kSheetGap);
  // All bytes start at 48, a dark grey that stays wherever no thumbnail or label is drawn.
  std::vector<uint8_t> sheet(size_t{width} * height * 3, 48);
  tools::FileBatch pages;
  for (size_t n = 0; n < shots.size(); ++n) {
    const fs::path file = scratch.path() / (shots[n].name + ".png");
    const auto png = ReadPng(file.string(), error, {640, 480});
    // The averaging below indexes rows of 640 pixels, so a shot of another size must not get past
    // this point.
    if (!png || png->width != 640 || png->height != 480) {
      err << tool << "the shot of " << shots[n].name << ": " << error << "\n";
      return exit_code::kSoftware;
    }
    const std::vector<uint8_t> rgb = ToRgb(*png);
    const SheetCell cell = SheetCellOf(n);
    // Each thumbnail pixel is the mean of a 4 x 4 block, rounded.
    for (uint32_t y = 0; y < kThumbHeight; ++y)
      for (uint32_t x = 0; x < kThumbWidth; ++x)
        for (int c = 0; c < 3; ++c) {
          uint32_t sum = 0;
          for (uint32_t dy = 0; dy < kThumbScale; ++dy)
            for (uint32_t dx = 0; dx < kThumbScale; ++dx)
              sum += rgb[3 * ((size_t{y} * kThumbScale + dy) * 640 + x * kThumbScale + dx) +
                         size_t(c)];
          constexpr uint32_t kBlock = kThumbScale * kThumbScale;
          sheet[3 * ((size_t{cell.y} + y) * width + cell.x + x) + size_t(c)] =
              uint8_t((sum + kBlock / 2) / kBlock);
        }
    DrawLabel(sheet, width, cell.x, cell.y + kThumbHeight + 1,
              std::to_string(shots[n].section) + "/" + std::to_string(shots[n].entry) + " p" +
                  std::to_string(shots[n].page));
    if (!pages_dir.empty()) {
      // The shot is read again as a file, so the pages folder receives the PNG's own bytes and not
      // a new encoding of its pixels.
      const auto shot = tools::ReadInputFile(file, kMaxPictureFileBytes, "a PNG", fault);
      if (!shot || !pages.Add(pages_dir / file.filename(), *shot, {}, fault)) {
        err << tool << fault.message << "\n";
        return fault.exit_code;
      }
    }
  }
  // The sheet is written before the batch is committed, so when it cannot be written the run ends
  // without committing the pages.
  if (!WriteRgbPng(output.string(), width, height, sheet, false, error)) {
    err << tool << error << "\n";
    return exit_code::kCantCreate;
  }
  if (!pages_dir.empty() && !pages.Commit(fault)) {
    err << tool << fault.message << "\n";
    return fault.exit_code;
  }
  out << "wrote " << output.string() << ": " << shots.size()
      << (shots.size() == 1 ? " page" : " pages");
  if (!pages_dir.empty()) out << ", and each at full size in " << pages_dir.string();
  out << "\n";
  return exit_code::kOk;
}

}  // namespace foliant::issue_tool
