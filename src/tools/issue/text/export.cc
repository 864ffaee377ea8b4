/*
 * Exports an issue as a static HTML edition: an index, one page per article, PNG shots of the
 * screens and a manifest of the files. Export checks its input and the target folder, builds the
 * whole edition in a temporary folder beside the target, and swaps it in as the last step.
 * RenderPages makes the shots and is handed a callback that writes the HTML from IndexHtml and
 * ArticleHtml. Links and files agree because both take their names from ArticleFileName and
 * PageShotName. The manifest is what lets a later export replace the folder, through Replaceable.
 */
#include "export.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>
#include <vector>

#include "common/message_quote.h"
#include "html_text.h"
#include "page_renderer.h"
#include "platform_interface/exit_codes.h"
#include "text_codec.h"
#include "text_command.h"
#include "tool_files.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

std::string Escape(const std::string& text) { return HtmlEscape(text); }

// The placeholder keeps links to an untitled article visible, as they would otherwise have no text
// to click.
std::string ShownTitle(const TextEntry& entry) {
  const std::string title = TitleText(entry.title);
  return title.empty() ? "(bez tytułu)" : title;
}

const char kStyle[] =
    "body{font-family:serif;max-width:44em;margin:1em auto;padding:0 1em;background:#f4ecd8;"
    "color:#2b1d0e}"
    "img{max-width:100%;height:auto;display:block;margin:0.5em 0}"
    "pre{font-family:monospace;white-space:pre-wrap}"
    "nav{margin:0.5em 0}"
    "section.strona{border-top:1px solid #b9a47a;margin-top:1.5em}";

std::string Head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         Escape(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
}

// Polish has three forms: exactly 1 takes "strona"; numbers ending in 2 to 4 take "strony", except
// those ending in 12 to 14; the rest take "stron". So 22 gives "strony", while 0, 5, 12, 21 and
// 112 give "stron".
std::string PagesWord(size_t n) {
  if (n == 1) return "strona";
  const size_t last = n % 10, tens = n % 100;
  return last >= 2 && last <= 4 && (tens < 12 || tens > 14) ? "strony" : "stron";
}

// The page's text: its lines up to the last one with text.
std::vector<std::string> PageText(const Page& page, bool markers) {
  std::vector<std::string> lines;
  // Blank lines at the top and between texts stay, so the layout of the page holds. A page without
  // any text gives an empty list, which ArticleHtml shows as an empty page.
  for (const Line& line : page) lines.push_back(LineText(line, markers));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Both numbers count from 1, as in file names and reader links, so indexing `sections` and its
// entries takes one off.
struct Position {
  int section, entry;
};

// Sections follow one another and empty ones add nothing, so the previous and next links of
// ArticleHtml run across section borders.
std::vector<Position> ReadingOrder(const IssueText& text) {
  std::vector<Position> order;
  for (int s = 1; s <= kSectionCount; ++s)
    for (size_t e = 1; e <= text.sections[size_t(s - 1)].size(); ++e) order.push_back({s, int(e)});
  return order;
}

// A file of the edition, in its folder made for the export: the folder
// takes its name whole or not at all, so its files need no sync of their own.
bool WriteText(const fs::path& file, const std::string& text) {
  // The reason is dropped here; callers report the failure with a message of their own that names
  // the file.
  std::string why;
  return host_files::WriteFileBeside(file.string(), text, {0644, false, false}, &why);
}

// What `folder` holds, when it may be replaced: nothing, or only what an
// earlier export listed in its manifest.
bool Replaceable(const fs::path& folder, std::string& why) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return true;
  if (!fs::is_directory(folder, ec)) {
    why = "is not a folder";
    return false;
  }
  // The manifest is read as any input is: a regular file only, never in a
  // way that could wait, and no more of it than a manifest can be.
  std::set<std::string> listed;
  std::string manifest;
  constexpr size_t kMaxManifestBytes = 16u << 20;
  // If the manifest cannot be read, `listed` stays empty and any other file in the folder leads to
  // a refusal.
  if (host_files::ReadRegularFile((folder / kExportManifest).string(), kMaxManifestBytes, &manifest)
          .ok()) {
    for (size_t at = 0; at < manifest.size();) {
      // A last line without a newline ends at the size of the text: for "a\nb" the second turn has
      // `at` 2 and `end` 3, and `at` 4 then ends the loop.
      const size_t end = std::min(manifest.find('\n', at), manifest.size());
      listed.insert(manifest.substr(at, end - at));
      at = end + 1;
    }
  }
  for (const fs::directory_entry& item : fs::directory_iterator(folder, ec)) {
    const std::string name = item.path().filename().string();
    if (name == kExportManifest) continue;
    // The folder is replaced as a whole, so one unknown item is enough to refuse. A subfolder
    // under a listed name is refused too, as an export writes plain files only.
    if (!listed.count(name) || !item.is_regular_file()) {
      why = "holds files that no export of this tool wrote (" + name +
            "); give a new or empty folder";
      return false;
    }
  }
  // A folder that cannot be opened gives an iterator already at its end, so the loop has no turns;
  // this check is what tells it from an empty folder.
  if (ec) {
    why = "cannot be read: " + ec.message();
    return false;
  }
  return true;
}

// A query value as a URL carries it: letters, digits and -._~/:@!$'()*,;
// as they are, everything else (UTF-8 bytes) as %XX.
std::string QueryValue(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: with a signed char, a UTF-8 byte would be negative and c >> 4
  // would index outside kHex.
  for (unsigned char c : text) {
    // The characters & # + % and ? are not in the list because they would end or change the value:
    // "a&b" becomes "a%26b", and "ż" becomes "%C5%BC".
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~/:@!$'()*,;").find(char(c)) != std::string_view::npos;
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// An address as a link carries it: what may stand in a URL as it is (its
// reserved characters and a % that starts an escape), everything else
// (spaces, quotes, backslashes, UTF-8 bytes) as %XX.
std::string UriEscaped(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // An address that is already escaped is not escaped twice: "%20" stays as it is, while the
    // last character of "100%" has no two digits after it and becomes "%25". The size test keeps
    // the look ahead inside the text.
    const bool escape_start =
        c == '%' && i + 2 < text.size() && hex(text[i + 1]) && hex(text[i + 2]);
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~:/?#[]@!$&'()*+,;=").find(char(c)) != std::string_view::npos ||
        escape_start;
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsSchemeChar(char c) {
  // The cast is needed because isalnum is undefined for negative values, which bytes above 0x7F
  // have where char is signed.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

}  // namespace

// Returns an empty string when the address will do, otherwise the reason for refusing it. Export
// reports that reason to the user, while ReaderLink takes it as a sign to make no link.
std::string RefuseReaderUrl(const std::string& url) {
  if (url.empty()) return "give the web reader's folder or page";
  // A browser drops tabs and line breaks anywhere in an address.
  for (unsigned char c : url)
    if (c < ' ' || c == 0x7F) return "the web reader's address holds a control character";
  // ReaderLink appends its own "?issue=" and "#section/entry/page", which would not work after a
  // query or fragment already in the address.
  if (url.find_first_of("?#") != std::string::npos)
    return "give the web reader's folder or page, without ? or #";
  // A scheme is what comes before the first ':' when it is made of the
  // letters of a scheme (after the spaces a browser drops in front); a
  // relative address has none.
  const std::string_view address = std::string_view(url).substr(
      url.find_first_not_of(' ') == std::string::npos ? url.size() : url.find_first_not_of(' '));
  const size_t colon = address.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      std::isalpha(static_cast<unsigned char>(address[0])) &&
      std::all_of(address.begin(), address.begin() + std::ptrdiff_t(colon), IsSchemeChar)) {
    std::string scheme(address.substr(0, colon));
    // Schemes ignore case, so "HTTPS:" has to pass as "https:" does.
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https")
      return "the web reader's address must be http:, https: or relative, not " +
             common::QuoteForMessage(address.substr(0, colon)) + ":";
  }
  return "";
}

// Section 0 stands for the issue as a whole and leaves the fragment out. For reader "web", issue
// "a b.dat" and 2, 3, 1 the link is "web/index.html?issue=a%20b.dat#2/3/1". An empty result tells
// the callers to leave the link out.
std::string ReaderLink(const ReaderLinks& links, int section, int entry, int page) {
  if (links.reader.empty() || !RefuseReaderUrl(links.reader).empty()) return "";
  // A folder (or a site's root) means the reader's index.html in it.
  std::string page_url = links.reader;
  // The size test comes first because size() - 5 would wrap round for a shorter address. The match
  // is case-sensitive, so a name ending in ".HTML" counts as a folder.
  const bool is_page =
      page_url.size() > 5 && page_url.compare(page_url.size() - 5, 5, ".html") == 0;
  if (!is_page) page_url += page_url.back() == '/' ? "index.html" : "/index.html";
  std::string url = UriEscaped(page_url) + "?issue=" + QueryValue(links.issue);
  if (section > 0)
    url += "#" + std::to_string(section) + "/" + std::to_string(entry) + "/" + std::to_string(page);
  // The link leaves here escaped for HTML, so callers put it into href without another Escape.
  return Escape(url);
}

// Section 2, entry 3 gives "s2-e3.html". The name holds nothing that needs escaping, so it goes
// into href as it is.
std::string ArticleFileName(int section, int entry) {
  return "s" + std::to_string(section) + "-e" + std::to_string(entry) + ".html";
}

std::string IndexHtml(const IssueText& text, const std::string& name, const ReaderLinks& links) {
  // Head escapes the title itself and must get the raw name; the other uses below call Escape on
  // their own.
  std::string html = Head(name);
  html += "<header>\n<h1>" + Escape(name) + "</h1>\n";
  html += "<img src=\"" + std::string(kTitleShotName) +
          ".png\" width=\"640\" height=\"480\" alt=\"Ekran tytułowy numeru " + Escape(name) +
          "\">\n";
  if (const std::string reader = ReaderLink(links, 0, 0, 0); !reader.empty())
    html += "<nav>\n<a class=\"czytnik\" href=\"" + reader + "\">Otwórz w czytniku</a>\n</nav>\n";
  html += "</header>\n<main>\n";
  for (int s = 1; s <= kSectionCount; ++s) {
    const auto& entries = text.sections[size_t(s - 1)];
    html += "<section>\n<h2>Dział " + std::to_string(s) + "</h2>\n";
    if (entries.empty()) {
      html += "<p>Brak artykułów.</p>\n";
    } else {
      html += "<ol>\n";
      for (size_t e = 1; e <= entries.size(); ++e) {
        const size_t pages = entries[e - 1].pages.size();
        html += "<li><a href=\"" + ArticleFileName(s, int(e)) + "\">" +
                Escape(ShownTitle(entries[e - 1])) + "</a> (" + std::to_string(pages) + " " +
                PagesWord(pages) + ")</li>\n";
      }
      html += "</ol>\n";
    }
    html += "</section>\n";
  }
  html += "<section>\n<h2>Muzyka</h2>\n";
  if (text.tunes.empty()) {
    html += "<p>Brak melodii.</p>\n";
  } else {
    html += "<ol>\n";
    // A tune without a title keeps its list item, so the number shown remains the tune's place in
    // the list.
    for (const Title& tune : text.tunes) html += "<li>" + Escape(TitleText(tune)) + "</li>\n";
    html += "</ol>\n";
  }
  html += "</section>\n</main>\n</body>\n</html>\n";
  return html;
}

// `section` and `entry` count from 1 and must name an article that exists, as nothing here checks
// them. Export takes them from ReadingOrder, which lists existing articles only.
std::string ArticleHtml(const IssueText& text, const std::string& name, int section, int entry,
                        bool markers, const ReaderLinks& links) {
  const TextEntry& article = text.sections[size_t(section - 1)][size_t(entry - 1)];
  const std::string title = ShownTitle(article);
  const std::vector<Position> order = ReadingOrder(text);
  // The search needs no end test, since ReadingOrder lists the article looked up above. The index
  // found then gives the neighbours, with the first and last article lacking one link each.
  size_t at = 0;
  while (order[at].section != section || order[at].entry != entry) ++at;
  auto title_at = [&](size_t i) {
    return Escape(
        ShownTitle(text.sections[size_t(order[i].section - 1)][size_t(order[i].entry - 1)]));
  };

  std::string html = Head(title + " – " + name);
  html += "<nav>\n<a href=\"index.html\">Spis treści</a>\n";
  if (at > 0)
    html += "| <a rel=\"prev\" href=\"" +
            ArticleFileName(order[at - 1].section, order[at - 1].entry) +
            "\">Poprzedni artykuł: " + title_at(at - 1) + "</a>\n";
  if (at + 1 < order.size())
    html += "| <a rel=\"next\" href=\"" +
            ArticleFileName(order[at + 1].section, order[at + 1].entry) +
            "\">Następny artykuł: " + title_at(at + 1) + "</a>\n";
  html += "</nav>\n<main>\n<h1>" + Escape(title) + "</h1>\n";
  const size_t count = article.pages.size();
  html += "<p>Dział " + std::to_string(section) + ", artykuł " + std::to_string(entry) + ", " +
          std::to_string(count) + " " + PagesWord(count) + ":";
  for (size_t p = 1; p <= count; ++p)
    html += " <a href=\"#strona-" + std::to_string(p) + "\">" + std::to_string(p) + "</a>";
  html += "</p>\n";
  for (size_t p = 1; p <= count; ++p) {
    // This id is the target of the page list above, of the heading's link to itself and of the
    // previous and next page links, so all of them must spell it alike.
    const std::string id = "strona-" + std::to_string(p);
    const std::vector<std::string> lines = PageText(article.pages[p - 1], markers);
    std::string body;
    for (const std::string& line : lines) body += Escape(line) + "\n";
    html += "<section class=\"strona\" id=\"" + id + "\">\n<h2><a href=\"#" + id + "\">Strona " +
            std::to_string(p) + " z " + std::to_string(count) + "</a></h2>\n";
    // The page's text serves twice, as the picture's alt text and in the pre block below. `body`
    // was escaped line by line, so neither place escapes it again.
    html += "<img src=\"" + PageShotName(section, entry, int(p)) +
            ".png\" width=\"640\" height=\"480\" alt=\"" +
            (lines.empty() ? std::string("Pusta strona") : body) + "\">\n";
    html += "<pre>" + body + "</pre>\n<nav>\n";
    if (p > 1) html += "<a href=\"#strona-" + std::to_string(p - 1) + "\">Poprzednia strona</a>\n";
    if (p < count)
      html += "<a href=\"#strona-" + std::to_string(p + 1) + "\">Następna strona</a>\n";
    html += "<a href=\"index.html\">Spis treści</a>\n";
    if (const std::string reader = ReaderLink(links, section, entry, int(p)); !reader.empty())
      html += "<a class=\"czytnik\" href=\"" + reader + "\">Otwórz w czytniku</a>\n";
    html += "</nav>\n</section>\n";
  }
  html += "</main>\n</body>\n</html>\n";
  return html;
}

// The reader address, the issue and the target folder are checked before any folder of the edition
// is made, so a refusal there leaves the target as it was. Returns the exit code of the tool, with
// one message on `err` for each fault found here.
int Export(const IssueRef& ref, const fs::path& given, bool markers, std::ostream& out,
           std::ostream& err, ReaderLinks links, const std::string& title) {
  const fs::path& issue_file = ref.file;
  // Reader links need the file name with its extension, unlike the page heading, which uses
  // `title` or the name without extension.
  if (links.issue.empty()) links.issue = issue_file.filename().string();
  const std::string tool = "foliant-issue export: ";
  if (!links.reader.empty()) {
    if (const std::string why = RefuseReaderUrl(links.reader); !why.empty()) {
      err << tool << "--reader-url " << common::QuoteForMessage(links.reader) << ": " << why
          << "\n";
      return exit_code::kUsage;
    }
  }
  // "web/" is the folder "web": the new edition is made beside it.
  fs::path folder = given;
  // "web/" has an empty filename and the parent "web". A root such as "/" also has an empty
  // filename but is its own parent, so without the root test the loop would not end.
  while (folder.filename().empty() && folder.has_parent_path() && folder != folder.root_path())
    folder = folder.parent_path();
  InputIssue issue;
  if (const int code = OpenInputIssue(ref, issue, tool, err)) return code;
  std::string error;
  const auto text = ReadIssueText(issue.bytes, error);
  if (!text) {
    err << tool << issue.name << ": " << error << "\n";
    return exit_code::kDataErr;
  }
  if (!Replaceable(folder, error)) {
    err << tool << folder.string() << ": " << error << "\n";
    return exit_code::kCantCreate;
  }
  // The folders above the edition are made when missing (and go again
  // when the export fails).
  tools::MadeFolders above;
  tools::FileFault fault;
  if (folder.has_parent_path() && !above.Make(folder.parent_path(), fault)) {
    err << tool << fault.message << "\n";
    return fault.exit_code;
  }
  // Building here keeps an earlier edition untouched until PutFolderInPlace runs, however the
  // rendering ends. From this point on, errors must leave through `fail`, or the temporary folder
  // would stay behind.
  const std::string temp = host_files::MakeFolderBeside(folder, "export", 0755);
  if (temp.empty()) {
    err << tool << folder.string() << ": cannot make a folder beside it\n";
    return exit_code::kCantCreate;
  }
  std::error_code ec;
  auto fail = [&](int code, const std::string& message) {
    err << tool << message << "\n";
    // The result in `ec` is not looked at: trouble with the cleanup must not hide the fault being
    // reported.
    fs::remove_all(temp, ec);
    return code;
  };

  // The name is text of the page: a file name that is not UTF-8 or holds
  // a control character shows U+FFFD there.
  const std::string name = ValidUtf8(title.empty() ? issue_file.stem().string() : title, true);
  // Each file put into the edition has to be listed here, or the next export to the same folder
  // would be refused by Replaceable. The manifest itself is left out, as Replaceable passes over
  // it by name.
  std::vector<std::string> written = {"index.html", std::string(kTitleShotName) + ".png"};
  int articles = 0, pages = 0;
  // The pages' HTML needs no shot: it is written while the last shots are
  // compressed.
  std::string html_fault;
  RenderOptions render;
  // The callback fills `written` and both counts through references, so the manifest and the
  // closing message can be made only after RenderPages has returned.
  render.meanwhile = [&](std::string& why) {
    if (!WriteText(fs::path(temp) / "index.html", IndexHtml(*text, name, links))) {
      html_fault = folder.string() + ": cannot write index.html";
      why = html_fault;
      return false;
    }
    for (const Position& at : ReadingOrder(*text)) {
      const std::string file = ArticleFileName(at.section, at.entry);
      if (!WriteText(fs::path(temp) / file,
                     ArticleHtml(*text, name, at.section, at.entry, markers, links))) {
        html_fault = folder.string() + ": cannot write " + file;
        why = html_fault;
        return false;
      }
      written.push_back(file);
      ++articles;
      const size_t count =
          text->sections[size_t(at.section - 1)][size_t(at.entry - 1)].pages.size();
      // These names come from the same PageShotName call that ArticleHtml uses for its pictures.
      for (size_t p = 1; p <= count; ++p)
        written.push_back(PageShotName(at.section, at.entry, int(p)) + ".png");
      pages += int(count);
    }
    return true;
  };
  int reader_exit = 0;
  if (!RenderPages(issue, *text, temp, error, &reader_exit, render)) {
    // A failed callback also makes RenderPages return false, so `html_fault` is looked at first;
    // otherwise an HTML file that could not be written would be reported as a fault of the issue.
    if (!html_fault.empty()) return fail(exit_code::kCantCreate, html_fault);
    // A DataFile the reader cannot read is bad input, not a fault of the tool.
    return fail(reader_exit == exit_code::kDataFile ? exit_code::kDataErr : exit_code::kSoftware,
                issue.name + ": " + error);
  }
  std::string manifest;
  for (const std::string& file : written) manifest += file + "\n";
  if (!WriteText(fs::path(temp) / kExportManifest, manifest))
    return fail(exit_code::kCantCreate, folder.string() + ": cannot write the manifest");

  // The finished edition takes the folder's place; an earlier one goes.
  switch (host_files::PutFolderInPlace(temp, folder)) {
    case host_files::FolderSwap::kDone:
      break;
    case host_files::FolderSwap::kNotMovedAside:
      return fail(exit_code::kCantCreate, folder.string() + ": cannot move it aside");
    case host_files::FolderSwap::kNotPutInPlace:
      return fail(exit_code::kCantCreate, folder.string() + ": cannot put the edition in place");
  }
  // Only now may the parent folders made above stay; a return before this call leaves them to be
  // removed.
  above.Keep();
  out << "exported " << issue_file.string() << " into " << folder.string() << ": " << articles
      << (articles == 1 ? " article, " : " articles, ") << pages
      << (pages == 1 ? " page\n" : " pages\n");
  return exit_code::kOk;
}

}  // namespace foliant::issue_tool
