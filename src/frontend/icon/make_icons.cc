// foliant-icons: writes the program's icon as PNG files, one for each size
// of the icon theme (or each of --sizes), as OUTDIR/NxN/apps/NAME.png.
#include <png.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/icon/icon.h"
#include "platform_interface/exit_codes.h"

namespace fs = std::filesystem;

// Draws and writes the sizes one after another and stops at the first that fails; the files
// written before it stay.
int main(int argc, char** argv) {
  CLI::App app{"Writes the program's icon at every size of the icon theme as PNG files."};
  std::string out_dir, name = "foliant";
  app.add_option("-o,--output", out_dir, "the folder for NxN/apps/NAME.png")->required();
  app.add_option("--name", name, "the icon's name")->capture_default_str();
  std::vector<int> sizes(std::begin(foliant::frontend::kIconSizes),
                         std::end(foliant::frontend::kIconSizes));
  // The range matches what DrawIcon accepts; outside it the pixels would come back empty and
  // libpng would have nothing to read.
  app.add_option("--sizes", sizes, "the sizes to draw (8 to 1024; default: the icon theme's)")
      ->check(CLI::Range(8, 1024));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help; exit() prints the text and gives 0 for it, and any other code
    // becomes the usage error.
    const int code = app.exit(e);
    return code == 0 ? 0 : foliant::exit_code::kUsage;
  }
  for (const int size : sizes) {
    // For size 16 and the default name this gives OUTDIR/16x16/apps/foliant.png.
    const fs::path dir =
        fs::path(out_dir) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path path = dir / (name + ".png");
    const std::vector<uint8_t> rgba = foliant::frontend::DrawIcon(size);
    // libpng's simplified API needs the struct zeroed and its version set before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    // A folder error is tested first, so nothing is written then. The stride of 0 means rows
    // packed without gaps, as DrawIcon returns them.
    if (ec || !png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
      std::fprintf(stderr, "foliant-icons: cannot write %s (%s)\n", path.c_str(),
                   ec ? ec.message().c_str() : image.message);
      return foliant::exit_code::kCantCreate;
    }
  }
  return 0;
}
