// preview SRC -o PNG: a screen of the source as the reader draws it, again
// on every save.
#include "preview.h"

#include <string>

#include "command_support.h"
#include "command_table.h"
#include "common/named_path.h"
#include "platform_interface/exit_codes.h"

namespace foliant::issue_tool {
namespace {

// `at` and `reader` start with the values --help shows as defaults. Of `options`, the parser fills
// only `source`; RunPreview sets the rest from the fields here.
struct PreviewLine {
  std::string source, shot, at = "0", reader = "foliant";
  bool once = false, window = false;
  PreviewOptions options;
};

void AddPreviewOptions(CLI::App& preview, PreviewLine& line) {
  const CLI::Validator named = common::NamedPath();
  preview.add_option("SRC", line.source, "the source folder")->required()->check(named);
  preview.add_option("-o,--output", line.shot, "the PNG of the screen (outside SRC)")
      ->required()
      ->check(named);
  // Kept as text while parsing; RunPreview turns it into a position, so a malformed one gets the
  // message there rather than one from CLI11.
  preview
      .add_option("--at", line.at,
                  "the screen: S/E/P for page P of entry E of section S; 0 the title")
      ->capture_default_str();
  AddSourceOptions(preview, line.options.source);
  preview.add_flag("--once", line.once, "show the screen once and end");
  preview.add_flag("--window", line.window,
                   "also show the issue in the reader's window at that screen, restarted on "
                   "every good pack");
  preview.add_option("--reader", line.reader, "the reader's program, for --window")
      ->capture_default_str()
      ->check(named);
}

int RunPreview(const PreviewLine& line, std::ostream& out, std::ostream& err) {
  // Parsed before Preview is called, so a bad position ends the command before any source is read.
  const auto at = ParseScreenPosition(line.at);
  if (!at) {
    err << "foliant-issue preview: --at " << line.at
        << ": give S/E/P (section 1 to 4, entry and page from 1) or 0 for the title\n";
    return exit_code::kUsage;
  }
  // `line` is const, so the flags go into a copy, which already carries the source options.
  PreviewOptions options = line.options;
  options.once = line.once;
  // The reader's name has a default and so is never empty by itself. It is passed on only with
  // --window; without that flag a given --reader has no effect, and options.reader keeps its
  // initial value.
  if (line.window) options.reader = line.reader;
  return Preview(line.source, line.shot, *at, options, out, err);
}

constexpr ExitCodeMeaning kPreviewCodes[] = {
    {0, "ended by Ctrl+C; with --once, the screen written"},
    {1, "with --once, faults in the source (or a screen that could not be drawn)"},
    {64, "a bad command line"},
    {66, "SRC missing or not a folder"},
    {70, "SRC cannot be watched"},
    {73, "the shot inside SRC, or a temporary folder that cannot be made"}};

}  // namespace

Command PreviewCommand() {
  return MakeCommand<PreviewLine>(
      "preview", "Show a screen of SRC as the reader draws it, again on every save in SRC",
      kPreviewCodes, AddPreviewOptions, RunPreview);
}

}  // namespace foliant::issue_tool
