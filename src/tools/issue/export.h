// foliant-issue export: a static web edition of an issue for an archive.
// index.html with the title screen and the contents of the four sections
// and the tunes; one page sN-eM.html an article with each reader page as an
// anchor, its picture (sN-eM-pP.png, the reader's whole screen) and its
// text as HTML text and as the picture's alternative text. No scripts.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>

#include "issue_text.h"

namespace foliant::issue_tool {

inline constexpr char kExportManifest[] = ".foliant-export";

// The HTML files, for the tests: `name` is the issue's name in titles.
std::string IndexHtml(const IssueText& text, const std::string& name);
std::string ArticleHtml(const IssueText& text, const std::string& name, int section, int entry,
                        bool markers);
std::string ArticleFileName(int section, int entry);  // "s1-e2.html"

// The whole command. The edition is made in a new folder beside `folder`
// and put in its place only when complete; `folder` may be missing, empty
// or an earlier export (a folder holding only the files its manifest
// lists). Anything else is refused with exit code 73 and left alone.
int Export(const std::filesystem::path& issue_file, const std::filesystem::path& folder,
           bool markers, std::ostream& out, std::ostream& err);

}  // namespace foliant::issue_tool
