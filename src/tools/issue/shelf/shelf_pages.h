// The pages of a shelf site besides each issue's text edition: the
// catalogue, the issue's own page, the TEI edition, the search's documents
// and its script, the sitemap, and the schema.org facts each page carries.
#pragma once
#include <string>
#include <vector>

#include "issue_text.h"

namespace foliant::issue_tool {

struct ShelfMagazine {
  std::string name, language = "pl";
};

// What the catalogue and the issue's pages tell of one issue; kept beside
// its pages (issue.json) so that an issue not rendered again still shows.
struct ShelfEntry {
  int section = 0, entry = 0, pages = 0;
  std::string title;  // as shown ("(bez tytułu)" for none)
};
struct ShelfIssueFacts {
  std::string slug, number, date, title, notes;
  std::string file;                     // the original's name in file/
  std::string reader_file;              // what the web reader opens, in file/
  std::vector<std::string> companions;  // the tunes and MIDAS.CFG in file/
  std::string sha256;                   // of the original
  uint64_t size = 0;                    // of the original
  std::vector<ShelfEntry> entries;
  std::vector<std::string> tunes;
  std::string key;  // what the pages were made from; the same key, the same pages
};

// "Inkaust, numer 3" and such: how an issue is named in titles.
std::string IssueName(const ShelfMagazine& magazine, const ShelfIssueFacts& facts);

// The facts of an issue as issue.json holds them, and back (false for
// text that is not such a file).
std::string FactsJson(const ShelfIssueFacts& facts);
bool ParseFactsJson(const std::string& text, ShelfIssueFacts& facts);
ShelfIssueFacts FactsOfText(const IssueText& text);  // entries and tunes

// A <script type="application/ld+json"> of `json` (text of JSON), safe in
// HTML ("</" cannot close the script).
std::string JsonLdScript(const std::string& json);
// schema.org: the periodical, one issue of it, one article of an issue.
// `base` leads from the page to the site's root ("", "../../").
std::string PeriodicalJson(const ShelfMagazine& magazine,
                           const std::vector<ShelfIssueFacts>& issues);
std::string IssueJson(const ShelfMagazine& magazine, const ShelfIssueFacts& facts,
                      const std::string& base, bool with_parts);
std::string ArticleJson(const ShelfMagazine& magazine, const ShelfIssueFacts& facts,
                        const ShelfEntry& entry, const std::string& base);

// `html` with `head` put at the end of its <head> and `top` at the start
// of its <body>.
std::string WithExtras(std::string html, const std::string& head, const std::string& top);

// The catalogue: each issue built, its thumbnail, number, date, title and
// entries, by year when dates are given; each left out with why.
struct ShelfLeftOut {
  std::string number, why;
};
std::string CatalogueHtml(const ShelfMagazine& magazine, const std::vector<ShelfIssueFacts>& issues,
                          const std::vector<ShelfLeftOut>& left_out, bool search, bool reader);

// The issue's page: its title screen, facts, contents, the links to its
// text, TEI, reader and original, and its SHA-256.
std::string IssuePageHtml(const ShelfMagazine& magazine, const ShelfIssueFacts& facts, bool reader);

// The TEI P5 edition of the issue. `markers`: picture markers become
// <figure> elements at their place in the line.
std::string TeiXml(const ShelfMagazine& magazine, const ShelfIssueFacts& facts,
                   const IssueText& text);

// The search's document for one article: a heading per screen page (its
// anchor in the text page) over that page's text folded for the index, and
// the names, each page's shown text and its links as the hit's facts.
std::string SearchDocHtml(const ShelfMagazine& magazine, const ShelfIssueFacts& facts,
                          const IssueText& text, int section, int entry, bool reader);
// Text as the index and the query hold it: each character folded as the
// search folds it (case and the Polish letters' marks).
std::string FoldForSearch(const std::string& utf8);
// The page's search script, its table of folds made from the same rule.
std::string SearchScript();

// sitemap.xml of the pages, `site_url` in front of each (relative when
// empty).
std::string SitemapXml(const std::vector<std::string>& pages, const std::string& site_url);

// The reader's link from the site's root to `page` of an issue (section 0:
// the title screen): "reader/index.html?issue=../issues/3/file/X#1/2/3".
std::string ShelfReaderLink(const ShelfIssueFacts& facts, const std::string& base, int section,
                            int entry, int page);

}  // namespace foliant::issue_tool
