// shelf SRC -o SITE: a magazine's run as one static site.
#include "shelf.h"

#include <string>

#include "command_table.h"
#include "common/named_path.h"

namespace foliant::issue_tool {
namespace {

// Strings left empty mean that the option was not given. RunShelf passes them on empty, so the
// defaults named in the help texts are not filled in here.
struct ShelfLine {
  std::string source, site, reader, indexer, site_url;
  bool no_index = false;
};

// Only SRC and --output are required. The three paths that are optional or required alike go
// through the same NamedPath check, while --site-url does not, being an address and not a path.
// CLI11 writes into line by reference, so line must outlive the parse.
void AddShelfOptions(CLI::App& command, ShelfLine& line) {
  const CLI::Validator named = common::NamedPath();
  command
      .add_option("SRC", line.source,
                  "the folder of issues (each in a folder of its own) and its shelf.toml")
      ->required()
      ->check(named);
  command
      .add_option("-o,--output", line.site,
                  "the site's folder: new, empty or an earlier shelf (replaced whole)")
      ->required()
      ->check(named);
  command
      .add_option("--reader", line.reader,
                  "the web reader's built site (./dev web: build-web/site), copied once into the "
                  "site (default: PREFIX/share/foliant/web when installed there)")
      ->check(named);
  command
      .add_option("--indexer", line.indexer,
                  "the search indexer, Pagefind (default: pagefind on the PATH)")
      ->check(named);
  command.add_flag("--no-index", line.no_index, "make the site without the search index");
  command.add_option("--site-url", line.site_url,
                     "the site's absolute address, for the addresses of sitemap.xml");
}

// Copies field by field into ShelfOptions, which keeps the parser's struct out of Shelf's
// interface. A new option therefore needs a field in ShelfLine, an add_option call and an
// assignment here; without the assignment it would be parsed and then ignored.
int RunShelf(const ShelfLine& line, std::ostream& out, std::ostream& err) {
  ShelfOptions options;
  options.source = line.source;
  options.site = line.site;
  options.reader = line.reader;
  options.indexer = line.indexer;
  options.site_url = line.site_url;
  options.no_index = line.no_index;
  return Shelf(options, out, err);
}

// Code 1 covers a run that still left a shelf behind, unlike the codes from 64 up.
constexpr ExitCodeMeaning kShelfCodes[] = {
    {0, "written, every issue on the shelf"},
    {1, "some issues failed (each named; the rest is on the shelf), or the indexer failed"},
    {64, "a bad command line"},
    {65, "a shelf.toml that cannot be read or holds what it must not"},
    {66, "SRC, the web reader or the indexer missing"},
    {73, "SITE holds files no shelf wrote, lies inside SRC, or cannot be written"}};

}  // namespace

Command ShelfCommand() {
  return MakeCommand<ShelfLine>(
      "shelf", "Make one static site of a magazine's run: catalogue, text, search, the reader",
      kShelfCodes, AddShelfOptions, RunShelf);
}

}  // namespace foliant::issue_tool
