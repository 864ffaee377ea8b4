// The issue a command reads: an issue file, or the archive of its disk
// with the issue in it (the one member that reads as a DataFile, or the
// one --member names). The commands that read an issue (check, unpack,
// text, export, search, sheet) open it here, and find the files beside it
// (MIDAS.CFG, the tunes) as the reader does: in the issue's folder inside
// the archive, else beside the file, in any case.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos_folder.h"

namespace foliant::issue_tool {

// The issue as the command line names it.
struct IssueRef {
  std::filesystem::path file;
  std::string member;  // inside an archive: the issue's name ("" for the one there is)
  IssueRef(std::filesystem::path f, std::string m = "")
      : file(std::move(f)), member(std::move(m)) {}
};

struct InputIssue {
  // How messages name the issue: the file as given, or the archive and
  // the member ("x.zip/DISK/FOLIANT.EXE").
  std::string name;
  std::vector<uint8_t> bytes;
  std::string program_path;  // where the reader opens it
  // The archive's folder of the issue, in memory (null for an issue file).
  std::shared_ptr<const platform::MemoryFolder> folder;
  std::filesystem::path beside;     // the folder of the file or archive ("." for a bare name)
  std::vector<std::string> issues;  // in an archive: every member that reads as an issue

  // The file of that bare name as the reader finds it.
  platform::DosFile Find(const std::string& name) const;
};

// 0, or the exit code with `error` the whole message: 66 for an input
// missing or no regular file, 65 for one too large (or a member that
// inflates past the cap, or an archive that cannot be read), 64 for a
// --member that names none or an archive of several issues without it,
// 66 for an archive with no issue inside. Members passed over (links,
// names that climb out) are written to `notes` one line each.
int OpenInputIssue(const IssueRef& ref, InputIssue& issue, std::string& error,
                   std::vector<std::string>* notes = nullptr);
// The same for a command: the notes and the fault go to `err`, each line
// after `prefix` ("foliant-issue check: ").
int OpenInputIssue(const IssueRef& ref, InputIssue& issue, const std::string& prefix,
                   std::ostream& err);

}  // namespace foliant::issue_tool
