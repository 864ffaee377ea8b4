/*
 * Loads one issue into memory by one of two routes: a plain file is read whole, while an archive
 * is opened and one member taken from it. Both routes fill the same InputIssue, so later code need
 * not ask which was taken. Opening also records the folders that Find searches, so Find has to
 * come after OpenInputIssue.
 */
#include "input_issue.h"

#include "archive/archive_issue.h"
#include "issue_model.h"
#include "platform_interface/exit_codes.h"
#include "tool_files.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;

platform::DosFile InputIssue::Find(const std::string& name) const {
  return platform::FindDosFile(beside.string(), folder.get(), name);
}

int OpenInputIssue(const IssueRef& ref, InputIssue& issue, std::string& error,
                   std::vector<std::string>* notes) {
  // A reused `issue` carries nothing over from an earlier call, and after a failure its name and
  // bytes stay empty.
  issue = InputIssue{};
  issue.beside = ref.file.parent_path().empty() ? fs::path(".") : ref.file.parent_path();
  tools::FileFault fault;
  if (!tools::IsRegularInput(ref.file, fault)) {
    error = fault.message.empty() ? ref.file.string() + ": no such file" : fault.message;
    return exit_code::kNoInput;
  }
  if (!archive::IsArchiveFile(ref.file)) {
    // A member named for a plain file is refused, not ignored, before the file's bytes are loaded.
    if (!ref.member.empty()) {
      error = "--member " + ref.member + ": " + ref.file.string() +
              " is no archive; --member picks an issue in one";
      return exit_code::kUsage;
    }
    auto bytes = tools::ReadInputFile(ref.file, kMaxIssueFileBytes, "an issue file", fault);
    if (!bytes) {
      error = fault.message;
      return fault.exit_code;
    }
    std::error_code ec;
    issue.name = ref.file.string();
    issue.bytes = std::move(*bytes);
    issue.program_path = fs::absolute(ref.file, ec).lexically_normal().string();
    return exit_code::kOk;
  }
  archive::ArchiveFault archive_fault;
  auto opened = archive::OpenArchiveIssue(ref.file, ref.member, archive_fault);
  // Filled on failure too, from the fault, so the caller can still see which issues were found.
  issue.issues = opened ? opened->issues : archive_fault.issues;
  // A fault for want of an issue names what was passed over itself.
  if (notes && (opened || archive_fault.exit_code != exit_code::kNoInput))
    for (const std::string& note : opened ? opened->notes : archive_fault.notes)
      notes->push_back(ref.file.string() + ": passed over " + note);
  // Tested only after the notes are copied, so a failed opening can still report what it passed
  // over.
  if (!opened) {
    error = archive_fault.message;
    return archive_fault.exit_code;
  }
  issue.name = ref.file.string() + "/" + opened->member;
  issue.bytes = std::move(opened->bytes);
  issue.program_path = opened->program_path;
  issue.folder = opened->folder;
  return exit_code::kOk;
}

// Notes are printed before the fault and on success too: a run can print "foliant-issue check:
// note: x.zip: passed over ..." and still return 0.
int OpenInputIssue(const IssueRef& ref, InputIssue& issue, const std::string& prefix,
                   std::ostream& err) {
  std::string error;
  std::vector<std::string> notes;
  const int code = OpenInputIssue(ref, issue, error, &notes);
  for (const std::string& note : notes) err << prefix << "note: " << note << "\n";
  if (code != exit_code::kOk) err << prefix << error << "\n";
  return code;
}

}  // namespace foliant::issue_tool
