// sample-title: paints the sample issue's title picture (or one with other
// texts) and writes it as an indexed PNG in the title palette.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <stdexcept>

#include "canvas.h"
#include "issue/issue_data.h"
#include "png_io.h"
#include "title_picture.h"

// Exits with 0 once the PNG is written and with 1, after a message on stderr, when painting or
// writing fails. CLI11_PARSE returns from main itself for --help, --version and bad arguments, so
// nothing is painted then.
int main(int argc, char** argv) {
  CLI::App app{"Paints the sample issue's title picture: a 640x480 PNG in the title palette."};
  app.set_version_flag("--version", std::string("sample-title ") + FOLIANT_VERSION);
  std::string output = "title.png";
  foliant::sample::TitleTexts texts;
  std::vector<std::string> labels;
  app.add_option("-o,--output", output, "the PNG to write")->capture_default_str();
  app.add_option("--name", texts.name, "the masthead")->capture_default_str();
  app.add_option("--tagline", texts.tagline, "the line under the masthead")->capture_default_str();
  app.add_option("--number", texts.number, "the issue number beside the buttons")
      ->capture_default_str();
  app.add_option("--diskette", texts.diskette, "the text on the diskette's label")
      ->capture_default_str();
  app.add_option("--labels", labels, "the five menu labels, comma-separated")
      ->delimiter(',')
      ->expected(5);
  CLI11_PARSE(app, argc, argv);
  // Without --labels the vector is empty, the loop does nothing and the default labels stay.
  for (size_t i = 0; i < labels.size() && i < texts.labels.size(); ++i) texts.labels[i] = labels[i];
  // PaintTitle throws when a label is too big for its menu item or an icon leaves its button.
  try {
    const auto pixels = foliant::sample::PaintTitle(texts);
    // 256 entries of three components. PaintTitle maps colours with kTitlePalette as stored; only
    // the PNG's copy goes through Expand6, so indexes stay the same.
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i)
      palette[i] = uint8_t(foliant::sample::Expand6(foliant::issue::kTitlePalette[i]));
    std::string error;
    if (!foliant::issue_tool::WriteIndexedPng(output, foliant::sample::kWidth,
                                              foliant::sample::kHeight, pixels, palette, false,
                                              error)) {
      std::fprintf(stderr, "sample-title: %s: %s\n", output.c_str(), error.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sample-title: %s\n", e.what());
    return 1;
  }
  return 0;
}
