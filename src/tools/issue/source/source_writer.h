// Writing an issue back as a source folder (the layout pack reads).
#pragma once
#include <filesystem>
#include <string>

#include "issue_model.h"
#include "tool_files.h"

namespace foliant::issue_tool {

// Writes title.png, font.png, cursor.png, section1.txt to section4.txt,
// tunes.txt and `tunes` (as tunes/1.mod ...) into `folder` (made when
// missing), each through a temporary file, all put in place once all are
// written; then removes a font.psf or font.psf.gz there, so the folder holds
// one font. Refuses a folder or a symbolic link in place of one of them.
// Returns false with `fault`.
bool WriteSource(const Issue& issue, const std::filesystem::path& folder,
                 const std::vector<std::vector<uint8_t>>& tunes, tools::FileFault& fault);

// Whether WriteSource may write into `folder`, asked before any work: each
// of its files replaces only an earlier one of its kind (or an empty
// file) and none of `inputs`, and `folder`/tunes is no link. False with
// `fault` (73) naming the file.
bool MayWriteSource(const std::filesystem::path& folder,
                    const std::vector<host_files::RunInput>& inputs, tools::FileFault& fault);

// The text of a section file or of tunes.txt, as WriteSource writes it.
std::string SectionText(const Issue& issue, int section);
std::string TunesText(const Issue& issue);

}  // namespace foliant::issue_tool
