// A temporary folder with a small, valid issue source, and helpers to run
// the tool on it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "issue_model.h"

namespace foliant::issue_tool::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteText(const std::filesystem::path& file, const std::string& text);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& file);

// An indexed 640x480 title picture in the title palette, using every entry,
// those that light only where they light.
void WriteTitlePng(const std::filesystem::path& file);

// A source folder: two entries in section 1 (one with a picture marker and
// a page break), one in section 2, none in section 3, one in section 4,
// three tunes.
void WriteSmallSource(const std::filesystem::path& folder);

struct RunResult {
  int code;
  std::string out, err;
};
RunResult RunTool(const std::vector<std::string>& args);

// The DataFile of a built issue (fails the test on a limit).
std::vector<uint8_t> Build(const Issue& issue);

// A valid issue in memory: `entries` entries of `lines` lines in section 1.
Issue MakeIssue(int entries = 2, int lines = 3);

// The bytes of a PSF2 font of 256 (or `count`) 8-pixel glyphs of `height`
// rows; glyph g is filled with the byte g | 1. With `unicode`, glyph g
// stands for code point unicode[g] (0: none).
std::vector<uint8_t> MakePsf2(uint32_t height, const std::vector<char32_t>& unicode,
                              uint32_t count = 256);

}  // namespace foliant::issue_tool::testing
