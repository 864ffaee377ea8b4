/*
 * Gives the commands one shared size limit for issue files, one naming rule for tunes and one
 * wording for the source options.
 */
#include "command_support.h"

#include <string>

#include "issue_model.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;

std::optional<std::vector<uint8_t>> ReadIssueFile(const fs::path& file, tools::FileFault& fault) {
  return tools::ReadInputFile(file, kMaxIssueFileBytes, "an issue file", fault);
}

fs::path TuneBeside(const fs::path& issue_file, size_t k) {
  return issue_file.parent_path() / ("m" + std::to_string(k) + ".dat");
}

// The flags are stored through references, so options must outlive the parsing of command.
void AddSourceOptions(CLI::App& command, SourceOptions& options) {
  command.add_flag("--dither", options.dither,
                   "Floyd-Steinberg dithering when mapping a full-colour title picture");
  command.add_flag("--transliterate", options.transliterate,
                   "write dashes, curly quotes, ellipses and no-break spaces as - \" ' ... and "
                   "a space, and a tab as spaces to the next multiple of 8 columns");
}

}  // namespace foliant::issue_tool
