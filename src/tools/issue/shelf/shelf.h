// foliant-issue shelf SRC -o SITE: a magazine's whole run as one static
// site (catalogue, each issue's page, text edition, TEI edition and
// original, the web reader, a search across every issue, sitemap).
#pragma once
#include <filesystem>
#include <ostream>
#include <string>

namespace foliant::issue_tool {

inline constexpr char kShelfManifest[] = ".foliant-shelf";
// The indexer's version that the printed command and ./dev install.
inline constexpr char kPagefindVersion[] = "1.5.2";

struct ShelfOptions {
  std::filesystem::path source, site;
  std::filesystem::path reader;  // the web reader's built site; empty: look beside the tool
  std::string indexer;           // empty: pagefind on the PATH
  std::string site_url;          // in front of the sitemap's addresses
  bool no_index = false;         // do not run the indexer even when there is one
};

// Builds SITE beside it and puts it in place whole. An issue whose original
// and facts did not change is taken from the earlier SITE as it was. 0
// when every issue is on the shelf, 1 when some failed (named with why;
// the rest built), and the exit codes of the tool for a bad SRC, shelf.toml
// (65), reader or SITE (73: a folder that is no earlier shelf).
int Shelf(const ShelfOptions& options, std::ostream& out, std::ostream& err);

// The folder of the web reader beside an installed tool
// (PREFIX/share/foliant/web), or empty when it is not there.
std::filesystem::path InstalledWebReader();

}  // namespace foliant::issue_tool
