// palette -o FILE.gpl|.act: the title palette for painting.
#include <cctype>
#include <span>
#include <string>

#include "command_table.h"
#include "common/named_path.h"
#include "output_kinds.h"
#include "platform_interface/exit_codes.h"
#include "title_check.h"
#include "title_mapping.h"
#include "tool_files.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

struct PaletteLine {
  std::string file;
};

void AddPaletteOptions(CLI::App& palette, PaletteLine& line) {
  palette.add_option("-o,--output", line.file, "FILE.gpl (GIMP) or FILE.act (Adobe)")
      ->required()
      ->check(common::NamedPath());
}

int RunPalette(const PaletteLine& line, std::ostream& out, std::ostream& err) {
  const fs::path output = line.file;
  // Lower-cased so that TITLE.GPL works like title.gpl. The cast is needed because tolower is
  // undefined for negative values, which a char of a non-ASCII name can have.
  const std::string ext = [&] {
    std::string e = output.extension().string();
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
  }();
  // From here on `ext` is one of two values, so the code below tests for .gpl and takes anything
  // else as .act. A third format needs a branch at each of those places.
  if (ext != ".gpl" && ext != ".act") {
    err << "foliant-issue palette: " << output.string()
        << ": give a name ending in .gpl (GIMP palette) or .act (Adobe colour table)\n";
    return exit_code::kUsage;
  }
  tools::FileBatch batch;
  tools::FileFault fault;
  // The kind follows the extension, so a file already at that path is judged against the format
  // about to be written.
  if (!tools::MayWriteOutput(output, ext == ".gpl" ? kGimpPaletteOutput : kAdobePaletteOutput, {},
                             fault)) {
    err << "foliant-issue palette: " << fault.message << "\n";
    return fault.exit_code;
  }
  bool added;
  if (ext == ".gpl") {
    added = batch.Add(output, TitlePaletteGpl(), {}, fault);
  } else {
    // One byte a channel, so the file's content is 256 times 3, or 768 bytes, written as they are.
    const auto palette = TitlePalette8();  // Adobe's colour table: 256 RGB triples
    added = batch.Add(output, std::span<const uint8_t>(palette), {}, fault);
  }
  // Commit runs only if the file was added; whichever of the two failed has filled in `fault`.
  if (!added || !batch.Commit(fault)) {
    err << "foliant-issue palette: " << fault.message << "\n";
    return fault.exit_code;
  }
  out << "wrote " << output.string() << ": the title palette, 256 entries\n";
  return exit_code::kOk;
}

constexpr ExitCodeMeaning kPaletteCodes[] = {
    {0, "written"},
    {64, "a bad command line, or a name that ends in neither .gpl nor .act"},
    {73, "the file cannot be written"}};

}  // namespace

Command PaletteCommand() {
  return MakeCommand<PaletteLine>(
      "palette", "Write the title palette for painting, its entries with roles named",
      kPaletteCodes, AddPaletteOptions, RunPalette);
}

}  // namespace foliant::issue_tool
