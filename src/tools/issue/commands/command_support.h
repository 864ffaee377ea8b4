// What several commands share: reading the issue file, the tunes' names
// beside it, and the options that change what a source packs into.
#pragma once
#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "source_reader.h"
#include "tool_files.h"

namespace foliant::issue_tool {

// The issue file's bytes, within the size an issue can have.
std::optional<std::vector<uint8_t>> ReadIssueFile(const std::filesystem::path& file,
                                                  tools::FileFault& fault);

// The issue's tunes beside it: m1.dat for tune 1 and so on.
std::filesystem::path TuneBeside(const std::filesystem::path& issue_file, size_t k);

// The options that change what a source packs into: pack and preview take
// the same, so that a preview shows what pack makes.
void AddSourceOptions(CLI::App& command, SourceOptions& options);

}  // namespace foliant::issue_tool
