// The pages of an issue as the reader shows them: the real reader runs on
// the virtual PC with the headless host and is driven by its own moves
// (Down and Enter on the title screen and in the lists, Right through the
// pages, Esc back), with no mouse, and every screen is shot whole, 640 x 480,
// into a folder. Export and any later sheet of pages use this one renderer.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "input_issue.h"
#include "issue_text.h"

namespace foliant::issue_tool {

// "title" for the title screen; "s1-e2-p3" for page 3 of entry 2 of
// section 1 (all counted from 1). The shots are NAME.png.
inline constexpr char kTitleShotName[] = "title";
std::string PageShotName(int section, int entry, int page);

// A ProTracker module with one empty pattern and no samples, which the
// sound kit loads and plays as silence.
std::vector<uint8_t> SilentModule();

// The script of headless steps that shows the title screen and every page
// of `text`, each followed by its shot.
std::string PageScript(const IssueText& text);

// Runs the reader of `issue_file` (whose text is `text`) and writes the
// title shot and every page's shot into `folder`, which must exist. The
// reader plays no sound: it runs in a folder of its own with a silent
// MIDAS.CFG and tune. False (with `error`) when the reader does not get
// through every page or a shot cannot be written; `reader_exit`, when
// given, gets the reader's exit code (3 when it ended on a DataFile error).
bool RenderPages(const std::filesystem::path& issue_file, const IssueText& text,
                 const std::filesystem::path& folder, std::string& error,
                 int* reader_exit = nullptr);
// The same of an issue opened by OpenInputIssue (an issue file, or one in
// an archive, which the reader then reads from memory).
bool RenderPages(const InputIssue& issue, const IssueText& text,
                 const std::filesystem::path& folder, std::string& error,
                 int* reader_exit = nullptr);

}  // namespace foliant::issue_tool
