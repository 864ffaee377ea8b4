/*
 * Turns the facts and the decoded text of issues into the documents of the shelf's site, as
 * strings that the caller writes to files: HTML, JSON-LD, TEI, the sitemap and the search script.
 * The functions share no changing state. Links are relative, and a `base` leads from a document up
 * to the site's root: empty for the catalogue, "../../" for an issue's page, "../../../" for its
 * text and search documents. FactsJson and ParseFactsJson must change together, and so must the
 * folding of the search documents and the table in the script, since a query matches only text
 * folded the same way.
 */
#include "shelf_pages.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "export.h"
#include "html_text.h"
#include "page_renderer.h"
#include "search.h"
#include "text_codec.h"

namespace foliant::issue_tool {
namespace {
using nlohmann::json;

// Serves text and attribute values in HTML and XML alike, so TeiXml depends on it too.
std::string Escape(const std::string& raw) { return HtmlEscape(raw); }

// The class and id names are shared with the HTML below and with SearchScript, which fills #wyniki
// and makes the mark elements, so a rename has to reach all three.
const char kStyle[] =
    "body{font-family:serif;max-width:56em;margin:1em auto;padding:0 1em;background:#f4ecd8;"
    "color:#2b1d0e}"
    "img{max-width:100%;height:auto}"
    ".numer{display:flex;gap:1em;border-top:1px solid #b9a47a;padding:0.8em 0}"
    ".numer img{flex:none;width:160px;height:120px}"
    ".numer h3{margin:0}.numer ul{margin:0.3em 0;padding-left:1.2em}"
    "#wyniki li{margin:0.6em 0}#wyniki mark{background:#e8c66a}"
    "code{word-break:break-all}";

// Leaves the body open for the caller to fill and close. `title` and the language are escaped
// here, while `extra` goes in as it is and must be finished markup.
std::string Head(const ShelfMagazine& magazine, const std::string& title,
                 const std::string& extra) {
  return "<!DOCTYPE html>\n<html lang=\"" + Escape(magazine.language) +
         "\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         Escape(title) + "</title>\n<style>" + kStyle + "</style>\n" + extra + "</head>\n<body>\n";
}

// The Polish plural: 1 strona, 2 to 4 strony, otherwise stron. The numbers ending in 12 to 14 are
// the exception, so 22 gives "strony" but 12 and 112 give "stron", as do 0, 5 and 21.
std::string PagesWord(int n) {
  if (n == 1) return "strona";
  const int last = n % 10, tens = n % 100;
  return last >= 2 && last <= 4 && (tens < 12 || tens > 14) ? "strony" : "stron";
}

// 5 pages give "1-5"; one page, or none, gives "1".
std::string Pagination(int pages) { return pages <= 1 ? "1" : "1-" + std::to_string(pages); }

// Counted from the site's root; callers put their own base in front. It has to agree with the
// folders that RenderIssue writes and PagesOf lists.
std::string ArticleUrl(const ShelfIssueFacts& facts, int section, int entry) {
  return "issues/" + facts.slug + "/text/" + ArticleFileName(section, entry);
}

// The page's text lines up to the last with text.
std::vector<std::string> PageLines(const Page& page) {
  // Only empty lines at the end are dropped. Those at the start or in between stay, so entry l of
  // the result is still line l of the page, which TeiXml needs to get back from the text to the
  // codes. A page without text gives an empty list.
  std::vector<std::string> lines;
  for (const Line& line : page) lines.push_back(LineText(line, false));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The cells from `from` up to but not including `to`, with their blanks. TeiXml cuts a line around
// a picture marker with it.
std::string CodesText(const Line& line, int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) AppendUtf8(out, DecodeCode(line[size_t(i)]));
  return out;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// Plain text: the pages here escape it where they put it in, and the JSON writer quotes it by
// itself.
std::string IssueName(const ShelfMagazine& magazine, const ShelfIssueFacts& facts) {
  return magazine.name + ", numer " + facts.number;
}

// Fills just the entries and the tunes; BuildIssue adds the rest. Sections and entries are
// numbered from 1, as in file names and links, hence the index one lower. An empty section leaves
// no trace here.
ShelfIssueFacts FactsOfText(const IssueText& text) {
  ShelfIssueFacts facts;
  for (int s = 1; s <= kSectionCount; ++s) {
    const auto& entries = text.sections[size_t(s - 1)];
    for (size_t e = 1; e <= entries.size(); ++e) {
      // An entry without a title gets a placeholder, since its title is the text of a link. TeiXml
      // and SearchDocHtml use the same words.
      std::string title = TitleText(entries[e - 1].title);
      facts.entries.push_back(
          {s, int(e), int(entries[e - 1].pages.size()), title.empty() ? "(bez tytułu)" : title});
    }
  }
  for (const Title& tune : text.tunes) facts.tunes.push_back(TitleText(tune));
  return facts;
}

// A field added here has to be read in ParseFactsJson as well. An issue.json from before that
// lacks it and is refused, so the issue is rendered again. If the pages show the field, it belongs
// in the key as well.
std::string FactsJson(const ShelfIssueFacts& f) {
  json root = {{"slug", f.slug},
               {"number", f.number},
               {"date", f.date},
               {"title", f.title},
               {"notes", f.notes},
               {"file", f.file},
               {"reader_file", f.reader_file},
               {"companions", f.companions},
               {"sha256", f.sha256},
               {"size", f.size},
               {"tunes", f.tunes},
               {"key", f.key}};
  root["entries"] = json::array();
  for (const ShelfEntry& e : f.entries)
    root["entries"].push_back(
        {{"section", e.section}, {"entry", e.entry}, {"pages", e.pages}, {"title", e.title}});
  // Bytes that are not valid UTF-8 become the replacement character; by default dump would throw
  // at them.
  return root.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

// `at` throws for a missing name and `get` for a wrong type, so one handler covers broken text,
// missing fields and mistyped ones. On false, `f` may hold some of the new values and must not be
// used.
bool ParseFactsJson(const std::string& text, ShelfIssueFacts& f) {
  try {
    const json root = json::parse(text);
    f.slug = root.at("slug").get<std::string>();
    f.number = root.at("number").get<std::string>();
    f.date = root.at("date").get<std::string>();
    f.title = root.at("title").get<std::string>();
    f.notes = root.at("notes").get<std::string>();
    f.file = root.at("file").get<std::string>();
    f.reader_file = root.at("reader_file").get<std::string>();
    f.companions = root.at("companions").get<std::vector<std::string>>();
    f.sha256 = root.at("sha256").get<std::string>();
    f.size = root.at("size").get<uint64_t>();
    f.tunes = root.at("tunes").get<std::vector<std::string>>();
    f.key = root.at("key").get<std::string>();
    // The other fields are overwritten, but entries are appended, so old ones have to go first.
    f.entries.clear();
    for (const json& e : root.at("entries"))
      f.entries.push_back({e.at("section").get<int>(), e.at("entry").get<int>(),
                           e.at("pages").get<int>(), e.at("title").get<std::string>()});
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

// Takes finished JSON. A title holding "</script>" would end the element early, so each '<' is
// written as a JSON escape, which a parser reads back as the same character. In JSON a '<' can
// stand only inside a string, where that escape is allowed.
std::string JsonLdScript(const std::string& text) {
  std::string safe;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<')
      safe += "\\u003c";
    else
      safe += text[i];
  }
  return "<script type=\"application/ld+json\">" + safe + "</script>\n";
}

namespace {

// The innermost of the three nodes: articles point to their issue and issues to this. Text goes in
// raw, as dump quotes it and JsonLdScript deals with '<'.
json PeriodicalNode(const ShelfMagazine& magazine, const std::string& base) {
  return {{"@type", "Periodical"},
          {"name", magazine.name},
          {"inLanguage", magazine.language},
          {"url", base + "index.html"}};
}

json IssueNode(const ShelfMagazine& magazine, const ShelfIssueFacts& f, const std::string& base) {
  json node = {{"@type", "PublicationIssue"},
               {"issueNumber", f.number},
               {"name", f.title.empty() ? IssueName(magazine, f) : f.title},
               {"url", base + "issues/" + f.slug + "/index.html"},
               {"image", base + "issues/" + f.slug + "/text/" + kTitleShotName + ".png"},
               {"isPartOf", PeriodicalNode(magazine, base)}};
  // Date and notes are left out when empty, so that the data holds no blank values. A missing
  // title, above, falls back to the issue's name instead.
  if (!f.date.empty()) node["datePublished"] = f.date;
  if (!f.notes.empty()) node["description"] = f.notes;
  return node;
}

// `with_issue` is false where the node is listed in its issue's own hasPart, which already says
// where it belongs, and true where the article stands alone.
json ArticleNode(const ShelfMagazine& magazine, const ShelfIssueFacts& f, const ShelfEntry& e,
                 const std::string& base, bool with_issue) {
  json node = {{"@type", "Article"},
               {"headline", e.title},
               {"inLanguage", magazine.language},
               {"pagination", Pagination(e.pages)},
               {"url", base + ArticleUrl(f, e.section, e.entry)}};
  if (with_issue) node["isPartOf"] = IssueNode(magazine, f, base);
  return node;
}

// Takes its own copy, so that the context lands on the outermost node only and the nested ones
// stay without it. Bad UTF-8 is replaced as in FactsJson.
std::string Dump(json node) {
  node["@context"] = "https://schema.org";
  return node.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string PeriodicalJson(const ShelfMagazine& magazine,
                           const std::vector<ShelfIssueFacts>& issues) {
  json node = PeriodicalNode(magazine, "");
  node["hasPart"] = json::array();
  for (const ShelfIssueFacts& f : issues) {
    json issue = IssueNode(magazine, f, "");
    // The issue sits inside the periodical here, so a pointer back would repeat the periodical in
    // each issue.
    issue.erase("isPartOf");
    node["hasPart"].push_back(issue);
  }
  return Dump(node);
}

// With parts, the issue lists its articles. `base` must lead from the page that carries the script
// to the site's root.
std::string IssueJson(const ShelfMagazine& magazine, const ShelfIssueFacts& f,
                      const std::string& base, bool with_parts) {
  json node = IssueNode(magazine, f, base);
  if (with_parts) {
    node["hasPart"] = json::array();
    for (const ShelfEntry& e : f.entries)
      node["hasPart"].push_back(ArticleNode(magazine, f, e, base, false));
  }
  return Dump(node);
}

std::string ArticleJson(const ShelfMagazine& magazine, const ShelfIssueFacts& f,
                        const ShelfEntry& e, const std::string& base) {
  return Dump(ArticleNode(magazine, f, e, base, true));
}

// Adds the shelf's parts to a page that was made elsewhere. A page without one of the two markers
// comes back without that part and with no error.
std::string WithExtras(std::string html, const std::string& head, const std::string& top) {
  if (const size_t at = html.find("</head>"); at != std::string::npos) html.insert(at, head);
  // Searched for after the first insertion, because that one shifted the text. 7 is the length of
  // "<body>" and its line break, so `top` becomes the first thing in the body.
  if (const size_t at = html.find("<body>\n"); at != std::string::npos) html.insert(at + 7, top);
  return html;
}

// `base` leads from the page to the root, but the file's path is counted from reader/, so it stays
// the same whichever page holds the link. Callers pass three zeros for the issue as a whole, and
// numbers from 1 for a page.
std::string ShelfReaderLink(const ShelfIssueFacts& f, const std::string& base, int section,
                            int entry, int page) {
  return ReaderLink({base + "reader/", "../issues/" + f.slug + "/file/" + f.reader_file}, section,
                    entry, page);
}

std::string CatalogueHtml(const ShelfMagazine& magazine, const std::vector<ShelfIssueFacts>& issues,
                          const std::vector<ShelfLeftOut>& left_out, bool search, bool reader) {
  std::string html = Head(magazine, magazine.name, JsonLdScript(PeriodicalJson(magazine, issues)));
  // The same plural rule as in PagesWord: 1 numer, 3 numery, and numerów for 0, 5 or 12.
  const size_t count = issues.size(), last = count % 10, tens = count % 100;
  const char* word = count == 1                                           ? " numer"
                     : last >= 2 && last <= 4 && (tens < 12 || tens > 14) ? " numery"
                                                                          : " numerów";
  html += "<header>\n<h1>" + Escape(magazine.name) + "</h1>\n<p>" + std::to_string(count) + word +
          " na półce.</p>\n";
  // The form starts hidden and the script uncovers it, so a browser without scripts shows no form
  // that does nothing. SearchScript looks up the ids szukaj and wyniki.
  if (search) {
    html +=
        "<form id=\"szukaj\" role=\"search\" hidden>\n<label>Szukaj we wszystkich numerach: "
        "<input type=\"search\" name=\"q\" autocomplete=\"off\"></label>\n"
        "<button type=\"submit\">Szukaj</button>\n</form>\n"
        "<div id=\"wyniki\" aria-live=\"polite\"></div>\n"
        "<script type=\"module\" src=\"shelf-search.js\"></script>\n";
  }
  html += "</header>\n<main>\n";
  // By year when dates are given; the undated after them.
  bool dated = false;
  // When no issue has a date, they all share the one key "-" and the section gets no heading.
  for (const ShelfIssueFacts& f : issues) dated = dated || !f.date.empty();
  // Holds pointers into `issues`, which must stay as it is until the page is done.
  std::map<std::string, std::vector<const ShelfIssueFacts*>> years;
  std::vector<std::string> order;
  for (const ShelfIssueFacts& f : issues) {
    // The date "1995-03" goes under "1995". An undated issue among dated ones gets the empty key
    // and later the heading "Bez daty".
    const std::string year = dated ? (f.date.empty() ? "" : f.date.substr(0, 4)) : "-";
    // Tested before the next line, which creates the key. Within a year the issues keep the order
    // in which they were given.
    if (!years.count(year)) order.push_back(year);
    years[year].push_back(&f);
  }
  // The empty key counts as larger than any year, so the undated come last. Comparing as text is
  // right for years of four digits.
  std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
    if (a.empty() != b.empty()) return b.empty();
    return a < b;
  });
  for (const std::string& year : order) {
    html += "<section>\n";
    if (dated) html += "<h2>" + (year.empty() ? std::string("Bez daty") : Escape(year)) + "</h2>\n";
    for (const ShelfIssueFacts* f : years[year]) {
      const std::string dir = "issues/" + f->slug + "/";
      // The picture is the quarter-size thumbnail, and the link opens the full title shot.
      html += "<article class=\"numer\" id=\"numer-" + Escape(f->slug) + "\">\n<a href=\"" + dir +
              "text/" + kTitleShotName + ".png\"><img src=\"" + dir +
              "thumb.png\" width=\"160\" height=\"120\" alt=\"Ekran tytułowy: " +
              Escape(IssueName(magazine, *f)) + "\"></a>\n<div>\n<h3><a href=\"" + dir +
              "index.html\">Numer " + Escape(f->number) + "</a>" +
              (f->date.empty()
                   ? ""
                   : " <time datetime=\"" + Escape(f->date) + "\">" + Escape(f->date) + "</time>") +
              "</h3>\n";
      if (!f->title.empty()) html += "<p>" + Escape(f->title) + "</p>\n";
      html += "<ul>\n";
      for (const ShelfEntry& e : f->entries)
        html += "<li><a href=\"" + dir + "text/" + ArticleFileName(e.section, e.entry) + "\">" +
                Escape(e.title) + "</a></li>\n";
      html += "</ul>\n";
      if (reader)
        html += "<a class=\"czytnik\" href=\"" + ShelfReaderLink(*f, "", 0, 0, 0) +
                "\">Czytaj w czytniku</a>\n";
      html += "</div>\n</article>\n";
    }
    html += "</section>\n";
  }
  // Issues that could not be shown are still named, so that a gap in the run is explained to the
  // visitor.
  if (!left_out.empty()) {
    html += "<section>\n<h2>Pominięte numery</h2>\n<ul>\n";
    for (const ShelfLeftOut& l : left_out)
      html +=
          "<li>Numer " + Escape(l.number) + " nie trafił na półkę: " + Escape(l.why) + "</li>\n";
    html += "</ul>\n</section>\n";
  }
  html += "</main>\n<footer><a href=\"sitemap.xml\">Mapa strony</a></footer>\n</body>\n</html>\n";
  return html;
}

// The page lies in issues/SLUG/, so the root is two levels up, while its own files are linked
// without a base.
std::string IssuePageHtml(const ShelfMagazine& magazine, const ShelfIssueFacts& f, bool reader) {
  const std::string name = IssueName(magazine, f);
  std::string html = Head(magazine, name, JsonLdScript(IssueJson(magazine, f, "../../", true)));
  html += "<nav><a href=\"../../index.html\">" + Escape(magazine.name) + "</a></nav>\n";
  html += "<header>\n<h1>" + Escape(name) + "</h1>\n";
  if (!f.title.empty()) html += "<p>" + Escape(f.title) + "</p>\n";
  if (!f.date.empty())
    html +=
        "<p>Wydany: <time datetime=\"" + Escape(f.date) + "\">" + Escape(f.date) + "</time></p>\n";
  html += "<img src=\"text/" + std::string(kTitleShotName) +
          ".png\" width=\"640\" height=\"480\" alt=\"Ekran tytułowy: " + Escape(name) + "\">\n";
  if (!f.notes.empty()) html += "<p class=\"uwagi\">" + Escape(f.notes) + "</p>\n";
  html += "<nav>\n";
  if (reader)
    html += "<a class=\"czytnik\" href=\"" + ShelfReaderLink(f, "../../", 0, 0, 0) +
            "\">Czytaj w czytniku</a> |\n";
  html += "<a href=\"text/index.html\">Wydanie tekstowe</a> |\n<a href=\"tei.xml\">TEI</a>\n";
  html += "</nav>\n</header>\n<main>\n<h2>Spis treści</h2>\n";
  // Zero means that no list is open yet, as sections count from 1. The entries must come grouped
  // by section, the order FactsOfText gives, or a heading would appear twice.
  int section = 0;
  for (const ShelfEntry& e : f.entries) {
    if (e.section != section) {
      // Closes the list of the section before, if there was one. The last list is closed after the
      // loop by the same test.
      html += std::string(section ? "</ol>\n" : "") + "<h3>Dział " + std::to_string(e.section) +
              "</h3>\n<ol>\n";
      section = e.section;
    }
    html += "<li><a href=\"text/" + ArticleFileName(e.section, e.entry) + "\">" + Escape(e.title) +
            "</a> (" + std::to_string(e.pages) + " " + PagesWord(e.pages) + ")";
    // The reader link goes to the article's first page.
    if (reader)
      html += " · <a class=\"czytnik\" href=\"" +
              ShelfReaderLink(f, "../../", e.section, e.entry, 1) + "\">w czytniku</a>";
    html += "</li>\n";
  }
  if (section) html += "</ol>\n";
  if (f.entries.empty()) html += "<p>Brak artykułów.</p>\n";
  if (!f.tunes.empty()) {
    html += "<h3>Muzyka</h3>\n<ol>\n";
    for (const std::string& tune : f.tunes) html += "<li>" + Escape(tune) + "</li>\n";
    html += "</ol>\n";
  }
  html += "<h2>Oryginał</h2>\n<p><a href=\"file/" + Escape(f.file) + "\" download>" +
          Escape(f.file) + "</a> (" + std::to_string(f.size) + " bajtów)";
  // A companion with the name of the original is skipped, so that the same file is not offered
  // twice.
  for (const std::string& c : f.companions)
    if (c != f.file) html += ", <a href=\"file/" + Escape(c) + "\" download>" + Escape(c) + "</a>";
  html += "</p>\n<p>SHA-256: <code>" + Escape(f.sha256) + "</code></p>\n";
  html += "</main>\n</body>\n</html>\n";
  return html;
}

// Takes the header from the facts and the body from `text`, so both must be of the same issue. The
// file lies beside text/, so the image paths start there.
std::string TeiXml(const ShelfMagazine& magazine, const ShelfIssueFacts& f, const IssueText& text) {
  const std::string name = IssueName(magazine, f);
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x += "<TEI xmlns=\"http://www.tei-c.org/ns/1.0\" xml:lang=\"" + Escape(magazine.language) +
       "\">\n<teiHeader>\n<fileDesc>\n<titleStmt>\n<title>" + Escape(name) + "</title>\n";
  if (!f.title.empty()) x += "<title type=\"sub\">" + Escape(f.title) + "</title>\n";
  x += "</titleStmt>\n<publicationStmt>\n<p>Wydanie cyfrowe z pliku " + Escape(f.file) +
       " (SHA-256 " + Escape(f.sha256) + ").</p>\n</publicationStmt>\n<seriesStmt>\n<title>" +
       Escape(magazine.name) + "</title>\n<biblScope unit=\"issue\">" + Escape(f.number) +
       "</biblScope>\n</seriesStmt>\n";
  // TEI fixes the order inside fileDesc: notesStmt has to stay between seriesStmt and sourceDesc.
  if (!f.notes.empty()) x += "<notesStmt>\n<note>" + Escape(f.notes) + "</note>\n</notesStmt>\n";
  x += "<sourceDesc>\n<bibl><title>" + Escape(magazine.name) +
       "</title> <biblScope unit=\"issue\">" + Escape(f.number) + "</biblScope>";
  if (!f.date.empty()) x += " <date when=\"" + Escape(f.date) + "\">" + Escape(f.date) + "</date>";
  x += "</bibl>\n</sourceDesc>\n</fileDesc>\n</teiHeader>\n<facsimile>\n<graphic url=\"text/" +
       std::string(kTitleShotName) + ".png\" width=\"640px\" height=\"480px\"/>\n</facsimile>\n";
  x += "<text>\n<body>\n";
  // Unlike the issue's page, this keeps a division for each section, so that the section numbers
  // run without gaps; an empty one holds a sentence in place of articles.
  for (int s = 1; s <= kSectionCount; ++s) {
    const auto& entries = text.sections[size_t(s - 1)];
    x += "<div type=\"section\" n=\"" + std::to_string(s) + "\">\n<head>Dział " +
         std::to_string(s) + "</head>\n";
    if (entries.empty()) x += "<p>Brak artykułów.</p>\n";
    for (size_t e = 1; e <= entries.size(); ++e) {
      const std::string title = TitleText(entries[e - 1].title);
      x += "<div type=\"article\" n=\"" + std::to_string(e) + "\">\n<head>" +
           Escape(title.empty() ? "(bez tytułu)" : title) + "</head>\n";
      const auto& pages = entries[e - 1].pages;
      for (size_t p = 1; p <= pages.size(); ++p) {
        // Section, entry and page, so "2/3/1" is the first page of the third article in section 2.
        // The image is the shot of that same page.
        x += "<pb n=\"" + std::to_string(s) + "/" + std::to_string(e) + "/" + std::to_string(p) +
             "\" facs=\"text/" + PageShotName(s, int(e), int(p)) + ".png\"/>\n<ab>";
        const std::vector<std::string> shown = PageLines(pages[p - 1]);
        for (size_t l = 0; l < shown.size(); ++l) {
          // The same index fits both lists because PageLines drops lines at the end only. The text
          // finds its codes here, which are needed to locate a picture marker.
          const Line& line = pages[p - 1][l];
          // Blank lines in between are numbered too, so n is the line's place on the screen.
          x += "<lb n=\"" + std::to_string(l + 1) + "\"/>";
          // Negative when the line has no marker; its text is then used as it is.
          const int at = issue::FindPictureMarker(line);
          if (at < 0) {
            x += Escape(shown[l]);
          } else {
            const int end = issue::PictureMarkerEnd(at);
            // What stands between the marker's word and its end, with blanks around it: "  3 "
            // becomes "3 " here and "picture 3" below. When it is all blanks, the erase clears it
            // and the description is "picture" alone.
            std::string number = CodesText(line, at + int(issue::kPictureWord.size()), end);
            number.erase(0, number.find_first_not_of(' '));
            // The text before the marker keeps its blanks, and with them its column; the text
            // after it runs to the end of the line and loses the blanks there.
            x += Escape(CodesText(line, 0, at)) + "<figure><figDesc>picture" +
                 (TrimRight(number).empty() ? "" : " " + Escape(TrimRight(number))) +
                 "</figDesc></figure>" + Escape(TrimRight(CodesText(line, end, kLineChars)));
          }
          x += "\n";
        }
        x += "</ab>\n";
      }
      x += "</div>\n";
    }
    x += "</div>\n";
  }
  x += "</body>\n</text>\n</TEI>\n";
  return x;
}

// Goes character by character through the same FoldChar call that fills the script's table. If one
// of the two calls changes, queries stop matching the indexed text.
std::string FoldForSearch(const std::string& utf8) {
  std::string out;
  for (char32_t c : DecodeUtf8Lossy(utf8)) AppendUtf8(out, FoldChar(c, false));
  return out;
}

// `section` and `entry` count from 1 and must exist in `text`, as there is no check before the
// indexing. The document is made for the indexer; visitors are led to the text page instead.
std::string SearchDocHtml(const ShelfMagazine& magazine, const ShelfIssueFacts& f,
                          const IssueText& text, int section, int entry, bool reader) {
  const TextEntry& article = text.sections[size_t(section - 1)][size_t(entry - 1)];
  std::string title = TitleText(article.title);
  if (title.empty()) title = "(bez tytułu)";
  const std::string name = IssueName(magazine, f);
  // The [content] form tells Pagefind to take the value from the content attribute. SearchScript
  // reads the values back under the same keys, so a key must be renamed in both places.
  auto meta = [](const std::string& key, const std::string& value) {
    return "<meta data-pagefind-meta=\"" + key + "[content]\" content=\"" + Escape(value) + "\">\n";
  };
  const int pages = int(article.pages.size());
  const ShelfEntry shelf_entry{section, entry, pages, title};
  // Keeps web search engines from listing this copy and names the text page as the real one. Both
  // lie in sibling folders under the same file name.
  std::string extra =
      "<meta name=\"robots\" content=\"noindex\">\n<link rel=\"canonical\" href=\"../text/" +
      ArticleFileName(section, entry) + "\">\n";
  // The address under "text" is counted from the site's root, because the script resolves it
  // against its own place there.
  extra += meta("title", title) + meta("issue", name) + meta("section", std::to_string(section)) +
           meta("entry", std::to_string(entry)) + meta("pages", std::to_string(pages)) +
           meta("text", ArticleUrl(f, section, entry));
  // Each screen page a heading with the text page's anchor, which the index
  // makes a sub-result of the article; its shown text and reader link as
  // the article's facts, by page.
  std::string body = "<main data-pagefind-body>\n";
  for (int page = 1; page <= pages; ++page) {
    std::string shown;
    for (const std::string& line : PageLines(article.pages[size_t(page - 1)])) {
      // Joins the page's lines with one space and drops indents and blank lines, so the excerpt
      // reads as running text.
      const size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      shown += (shown.empty() ? "" : " ") + line.substr(first);
    }
    const std::string n = std::to_string(page);
    // The text is kept twice: here as shown, for the excerpt, and in the body folded, for
    // matching. The page number in the key lets the script pick the text for the page it found.
    extra += meta("shown-" + n, shown);
    // An empty base for the same reason as with "text": the script adds the root.
    if (reader) extra += meta("reader-" + n, ShelfReaderLink(f, "", section, entry, page));
    // The script takes the page number out of this id and also uses it as the anchor in its link
    // to the text page.
    body += "<section>\n<h2 id=\"strona-" + n + "\">" + n + "</h2>\n<p>" +
            Escape(FoldForSearch(shown)) + "</p>\n</section>\n";
  }
  extra += JsonLdScript(ArticleJson(magazine, f, shelf_entry, "../../../"));
  std::string html = Head(magazine, title + " – " + name, extra);
  html += body + "</main>\n</body>\n</html>\n";
  return html;
}

std::string SearchScript() {
  // The folds of every character an issue can show, by the search's rule.
  std::set<char32_t> seen;
  std::string table;
  // An int counter, since one of 8 bits would never reach 256 and the loop would not end.
  for (int code = 1; code < 256; ++code) {
    const char32_t c = DecodeCode(uint8_t(code));
    const char32_t folded = FoldChar(c, false);
    // Characters that fold to themselves are left out to keep the table short; for those the
    // script falls back on its own rule. The order of the tests matters: only characters that do
    // change are entered in `seen`.
    if (folded == c || !seen.insert(c).second) continue;
    std::string from, to;
    AppendUtf8(from, c);
    AppendUtf8(to, folded);
    // The JSON writer quotes both sides, so a quote or a backslash among the characters cannot
    // break the script.
    table += (table.empty() ? "" : ",") + json(from).dump() + ":" + json(to).dump();
  }
  // The table becomes the body of FOLD, and characters outside it are lowered and stripped of
  // their marks. The script loads the index at the first search and shows the first ten articles,
  // one hit for each page found, or page 1 when none is named. excerpt marks words only when each
  // character folds to exactly one, as otherwise places in the folded text would not fit the shown
  // text. The query is kept in the address as q, so a reload repeats the search.
  return R"JS(// The shelf's search: the query folded as the index was folded (case and
// the Polish letters' marks, ł as l), its hits with their issue, section,
// entry and page, linking to the text and to the reader.
const FOLD = {)JS" +
         table + R"JS(};

export function fold(text) {
  let out = '';
  for (const c of text) {
    const f = FOLD[c];
    out += f !== undefined ? f : c.toLowerCase().normalize('NFD').replace(/\p{M}/gu, '');
  }
  return out;
}

const root = new URL('./', import.meta.url);
const form = document.getElementById('szukaj');
const list = document.getElementById('wyniki');
let pagefind = null;

function element(tag, text, attrs = {}) {
  const e = document.createElement(tag);
  if (text) e.textContent = text;
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  return e;
}

// The shown text around the first word found, the words found marked; the
// fold keeps one character for one, so the places are the same.
function excerpt(shown, words) {
  const chars = Array.from(shown);
  const folded = chars.map((c) => fold(c));
  const one = folded.every((f) => Array.from(f).length === 1);
  const p = element('p');
  if (!one || !words.length) {
    p.textContent = shown.slice(0, 160);
    return p;
  }
  const flat = folded.join('');
  const marks = [];
  for (const w of words) {
    for (let at = flat.indexOf(w); at >= 0; at = flat.indexOf(w, at + w.length)) marks.push([at, at + w.length]);
  }
  marks.sort((a, b) => a[0] - b[0]);
  const from = marks.length ? Math.max(0, marks[0][0] - 60) : 0;
  const to = Math.min(chars.length, from + 180);
  let at = from;
  if (from > 0) p.append('… ');
  for (const [s, e] of marks) {
    if (s < at || e > to) continue;
    p.append(chars.slice(at, s).join(''));
    p.append(element('mark', chars.slice(s, e).join('')));
    at = e;
  }
  p.append(chars.slice(at, to).join(''));
  if (to < chars.length) p.append(' …');
  return p;
}

async function find(query) {
  list.replaceChildren();
  const folded = fold(query).trim();
  if (!folded) return;
  try {
    pagefind = pagefind || (await import(new URL('pagefind/pagefind.js', root).href));
  } catch (e) {
    list.append(element('p', 'Wyszukiwarka nie ma indeksu na tej stronie.'));
    return;
  }
  const found = await pagefind.search(folded);
  const articles = await Promise.all(found.results.slice(0, 10).map((r) => r.data()));
  const words = folded.split(/\s+/).filter(Boolean);
  const n = found.results.length;
  list.append(element('p', n ? `Znaleziono w ${n} ${n === 1 ? 'artykule' : 'artykułach'}` : 'Nic nie znaleziono.', { class: 'ile' }));
  const ol = element('ol');
  // A hit per screen page found, in the article's page order (the index
  // gives its sub-results by weight): each under the heading of its page
  // (strona-N, the text page's own anchor).
  for (const article of articles) {
    const m = article.meta;
    const pages = (article.sub_results || [])
      .map((s) => s.anchor && /^strona-(\d+)$/.exec(s.anchor.id))
      .filter(Boolean)
      .map((hit) => hit[1])
      .sort((a, b) => Number(a) - Number(b));
    for (const p of pages.length ? [...new Set(pages)] : ['1']) {
      const li = element('li', '', { class: 'trafienie' });
      const where = `${m.issue}, dział ${m.section}, „${m.title}”, strona ${p} z ${m.pages}`;
      li.append(element('a', where, { class: 'tekst', href: new URL(`${m.text}#strona-${p}`, root).href }));
      const reader = m[`reader-${p}`];
      if (reader) {
        li.append(' · ');
        li.append(element('a', 'w czytniku', { class: 'czytnik', href: new URL(reader, root).href }));
      }
      li.append(excerpt(m[`shown-${p}`] || '', words));
      ol.append(li);
    }
  }
  list.append(ol);
}

if (form) {
  form.hidden = false;
  const input = form.querySelector('input');
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const url = new URL(location.href);
    url.searchParams.set('q', input.value);
    history.replaceState(null, '', url);
    find(input.value);
  });
  const q = new URL(location.href).searchParams.get('q');
  if (q) {
    input.value = q;
    find(q);
  }
}
)JS";
}

// `pages` are paths from the site's root. With an empty `site_url` they stay relative.
std::string SitemapXml(const std::vector<std::string>& pages, const std::string& site_url) {
  std::string base = site_url;
  // Without the slash the address and "index.html" would run together into one word.
  if (!base.empty() && base.back() != '/') base += '/';
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  // Escaped after joining, since an address may hold an ampersand, which XML does not allow bare.
  for (const std::string& page : pages) x += "<url><loc>" + Escape(base + page) + "</loc></url>\n";
  x += "</urlset>\n";
  return x;
}

}  // namespace foliant::issue_tool
