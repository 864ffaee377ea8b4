// foliant-issue export: a static web edition of an issue for an archive.
// index.html with the title screen and the contents of the four sections
// and the tunes; one page sN-eM.html an article with each reader page as an
// anchor, its picture (sN-eM-pP.png, the reader's whole screen) and its
// text as HTML text and as the picture's alternative text. No scripts.
// With the web reader's address, each page also links to that page in the
// web reader (READER/index.html?issue=ISSUE#S/E/P).
#pragma once
#include <filesystem>
#include <ostream>
#include <string>

#include "issue_text.h"

namespace foliant::issue_tool {

inline constexpr char kExportManifest[] = ".foliant-export";

// Where the web edition's "open in the reader" links go: `reader` is the
// web reader's folder or its page (relative or absolute; empty: no such
// links), `issue` the issue's address as the reader's page resolves it.
struct ReaderLinks {
  std::string reader;
  std::string issue;
};
// The link to page `page` of entry `entry` of section `section` (section 0:
// the title screen), URI- and HTML-escaped ("" without a reader).
std::string ReaderLink(const ReaderLinks& links, int section, int entry, int page);

// Why `url` cannot be the web reader's address ("" when it can): only
// http:, https: and relative addresses are taken, without ? or #, and
// without control characters (which a browser drops, so that
// "java\tscript:" would run as "javascript:"). The link carries the
// address URI-escaped (a space as %20).
std::string RefuseReaderUrl(const std::string& url);

// The HTML files, for the tests: `name` is the issue's name in titles.
std::string IndexHtml(const IssueText& text, const std::string& name,
                      const ReaderLinks& links = {});
std::string ArticleHtml(const IssueText& text, const std::string& name, int section, int entry,
                        bool markers, const ReaderLinks& links = {});
std::string ArticleFileName(int section, int entry);  // "s1-e2.html"

// The whole command. The edition is made in a new folder beside `folder`
// and put in its place only when complete; `folder` may be missing, empty
// or an earlier export (a folder holding only the files its manifest
// lists). Anything else is refused with exit code 73 and left alone.
// `links.issue` empty: the issue file's name (beside the reader's page).
// `title` names the edition in its titles and heading (the magazine's name
// and number); empty: the issue file's name.
int Export(const std::filesystem::path& issue_file, const std::filesystem::path& folder,
           bool markers, std::ostream& out, std::ostream& err, ReaderLinks links = {},
           const std::string& title = "");

}  // namespace foliant::issue_tool
