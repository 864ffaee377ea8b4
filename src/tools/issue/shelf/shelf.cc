/*
 * Builds a static site from a folder of magazine issues: the pages are made in a staging folder
 * beside the target, which then takes the target's place whole. Shelf checks its options, source,
 * target, reader and indexer before it makes a folder, then runs BuildIssue for the planned issues
 * on a pool of threads. The threads share one const Build and an atomic counter; results go into
 * the IssueJob a thread has drawn and the folder of its slug, so there is no lock. BuildIssue
 * reuses earlier pages, renders new ones or falls back. Catalogue, sitemap and index follow the
 * join, as they need the outcomes.
 */
#include "shelf.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/message_quote.h"
#include "export.h"
#include "host_files/folders.h"
#include "html_text.h"
#include "issue_hash.h"
#include "page_renderer.h"
#include "platform_interface/exit_codes.h"
#include "png_io.h"
#include "shelf_pages.h"
#include "shelf_source.h"
#include "text_codec.h"
#include "tool_files.h"

// POSIX leaves this declaration to the program. RunProgram passes it on, so the child gets the
// tool's own environment.
extern char** environ;

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

// What the pages of an issue are made by; a new one renders every issue
// again.
constexpr char kPagesVersion[] = "shelf-3";

// Flushes before it takes the result, so that a write that fails late, as on a full disk, gives
// false too. An existing file is truncated in place: were it a hard link, the other name would
// show the new text as well.
bool WriteFile(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), std::streamsize(text.size()));
  return bool(out.flush());
}

// The view carries its length, so zero bytes inside a file are written like the others.
bool WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  return WriteFile(file,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file that cannot be opened gives an empty string. BuildIssue relies on that: ParseFactsJson
// refuses the empty text, so an issue new to the shelf needs no check of its own.
std::string ReadSmall(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file name for the site: letters, digits, '.', '-' and '_' as they
// are, anything else as '_'; never hidden, never empty.
std::string SiteFileName(const std::string& name) {
  // "Numer 1.zip" becomes "Numer_1.zip", ".zip" becomes "issue.zip" and an empty name "issue". It
  // works byte by byte, so a letter of two UTF-8 bytes turns into two underscores.
  std::string out;
  // Unsigned, because isalnum is undefined for the negative values that a plain char can have.
  for (unsigned char c : name)
    out += (std::isalnum(c) && c < 0x80) || c == '.' || c == '-' || c == '_' ? char(c) : '_';
  if (out.empty() || out[0] == '.') out = "issue" + out;
  return out;
}

// A folder copied, its files linked where the file system allows.
bool CopyTree(const fs::path& from, const fs::path& to) {
  // The parent of `to` must exist: fs::copy makes the folder `to` itself but not those above it.
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
  if (!ec) return true;
  // The linking may have stopped half way. What it left has to go first, because a copy without an
  // overwrite option reports an error at a file that is already there.
  fs::remove_all(to, ec);
  fs::copy(from, to, fs::copy_options::recursive, ec);
  return !ec;
}

// The title screen at a quarter of its size, each pixel the mean of 4 x 4.
bool WriteThumbnail(const fs::path& title, const fs::path& thumb, std::string& error) {
  // A title of 640 x 480 gives 160 x 120, the size the catalogue states for the image.
  const auto image = ReadPng(title.string(), error);
  if (!image) return false;
  constexpr uint32_t kScale = 4;
  // The division drops a remainder at the right and bottom edge, so the 4 x 4 blocks below never
  // reach outside the image.
  const uint32_t w = image->width / kScale, h = image->height / kScale;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        // At most 16 x 255 = 4080, far from overflowing.
        uint32_t sum = 0;
        for (uint32_t dy = 0; dy < kScale; ++dy)
          for (uint32_t dx = 0; dx < kScale; ++dx) {
            // For x = 2, y = 1, dx = 3, dy = 0 in an image 640 wide this is 4 x 640 + 11 = 2571.
            const size_t at = (size_t(y * kScale + dy) * image->width + x * kScale + dx);
            // An indexed pixel is one byte that picks three palette bytes, else a pixel takes four
            // bytes, the last not read. The mean is of colours, as a mean of palette indexes would
            // name an unrelated colour.
            sum += image->indexed ? image->palette[size_t(image->pixels[at]) * 3 + size_t(c)]
                                  : image->pixels[at * 4 + size_t(c)];
          }
        rgb[(size_t(y) * w + x) * 3 + size_t(c)] = uint8_t(sum / (kScale * kScale));
      }
  return WriteRgbPng(thumb.string(), w, h, rgb, false, error);
}

// The first two count as success. kKeptEarlier is a failure whose issue still stands on the shelf
// with its earlier pages, kLeftOut a failure with no pages to show; either one makes the exit code
// non-zero.
enum class Outcome { kRendered, kReused, kKeptEarlier, kLeftOut };

// `planned` and `slug` are set before the threads start, the rest by the one thread that draws the
// job. Shelf reads them after the join.
struct IssueJob {
  ShelfIssue planned;
  std::string slug;
  Outcome outcome = Outcome::kLeftOut;
  std::string why;  // for a failed issue
  // What the catalogue shows: the facts just read, or those of the earlier site when its pages are
  // kept.
  ShelfIssueFacts facts;
  std::vector<std::string> pages;  // the site's pages of the issue, for the sitemap
};

// What the threads share; BuildIssue gets it const. `options` points at Shelf's own copy, which
// outlives the pool.
struct Build {
  const ShelfOptions* options;
  ShelfMagazine magazine;
  fs::path stage;
  // Decides whether pages carry reader links, and is therefore part of each issue's key.
  bool reader = false;
};

// Whether the web reader opens the archive of `issue` as it is: a zip, the
// one kind the page reads, holding the tunes and MIDAS.CFG found with the
// issue (the page looks for none beside an archive). Else it opens the
// DataFile, with them beside it.
bool WebReaderOpens(const OpenedIssue& issue) {
  // The size is tested before the bytes are indexed, so an empty archive is simply no zip. The
  // four bytes are the local header that starts a zip with at least one file. With no companions
  // all_of is true, and the signature alone decides.
  const std::vector<uint8_t>& a = issue.archive;
  const bool zip = a.size() >= 4 && a[0] == 'P' && a[1] == 'K' && a[2] == 3 && a[3] == 4;
  return zip && std::all_of(issue.companions.begin(), issue.companions.end(),
                            [](const OpenedIssue::Companion& c) { return c.in_archive; });
}

// Paths from the site's root, since SitemapXml puts the site's address in front of them. The
// documents in search/ are not listed: they are marked noindex and name the text page as
// canonical.
std::vector<std::string> PagesOf(const ShelfIssueFacts& facts) {
  const std::string dir = "issues/" + facts.slug + "/";
  std::vector<std::string> pages = {dir + "index.html", dir + "text/index.html"};
  for (const ShelfEntry& e : facts.entries)
    pages.push_back(dir + "text/" + ArticleFileName(e.section, e.entry));
  return pages;
}

// The pages of one issue, made in `dest`.
bool RenderIssue(const Build& build, const OpenedIssue& opened, const IssueText& text,
                 ShelfIssueFacts& facts, const fs::path& dest, std::string& error) {
  // The order matters: the originals go in first, since a plain DataFile is rendered from its copy
  // in the site, and the thumbnail needs the title shot that the rendering leaves in text/.
  std::error_code ec;
  for (const char* sub : {"text", "file", "search"}) fs::create_directories(dest / sub, ec);
  if (ec) {
    error = "cannot make its folders in the site: " + ec.message();
    return false;
  }
  // The original as given, the DataFile or the archive; the DataFile
  // where the web reader fetches it when it cannot open that archive; the
  // tunes and MIDAS.CFG beside them.
  const fs::path reader_file = dest / "file" / facts.reader_file;
  // `input` is set for an issue that came out of an archive.
  if (opened.input && !WriteBytes(dest / "file" / facts.file, opened.archive)) {
    error = "cannot write its archive into the site";
    return false;
  }
  // With a plain DataFile this is the single write. With an archive that the web reader opens,
  // both names are equal and the write above was enough. With another archive the DataFile becomes
  // a second file beside it.
  if ((!opened.input || facts.reader_file != facts.file) &&
      !WriteBytes(reader_file, opened.bytes)) {
    error = "cannot write its DataFile into the site";
    return false;
  }
  for (const OpenedIssue::Companion& c : opened.companions)
    if (!WriteBytes(dest / "file" / c.name, c.bytes)) {
      error = "cannot write " + c.name + " into the site";
      return false;
    }
  int reader_exit = 0;
  if (!(opened.input ? RenderPages(*opened.input, text, dest / "text", error, &reader_exit)
                     : RenderPages(reader_file, text, dest / "text", error, &reader_exit)))
    return false;
  if (!WriteThumbnail(dest / "text" / (std::string(kTitleShotName) + ".png"), dest / "thumb.png",
                      error)) {
    error = "the thumbnail: " + error;
    return false;
  }
  const ShelfMagazine& m = build.magazine;
  const std::string name = IssueName(m, facts);
  // Stays empty without a web reader. The two paths start from different places: the first from
  // issues/SLUG/text/, three levels below the root, the second from reader/, whose page fetches
  // the file.
  ReaderLinks links;
  if (build.reader)
    links = {"../../../reader/", "../issues/" + facts.slug + "/file/" + facts.reader_file};
  // The way up from text/: three levels to the catalogue, one to the issue's own page.
  const std::string top = "<nav class=\"polka\"><a href=\"../../../index.html\">" +
                          HtmlEscape(ValidUtf8(m.name, true)) +
                          "</a> › <a href=\"../index.html\">Numer " +
                          HtmlEscape(ValidUtf8(facts.number, true)) + "</a></nav>\n";
  // After one failed write `ok` stays false and the && skips the writes that follow, so a single
  // message covers them all.
  bool ok = WriteFile(dest / "text" / "index.html",
                      WithExtras(IndexHtml(text, name, links),
                                 JsonLdScript(IssueJson(m, facts, "../../../", true)), top));
  for (const ShelfEntry& e : facts.entries) {
    ok = ok && WriteFile(dest / "text" / ArticleFileName(e.section, e.entry),
                         WithExtras(ArticleHtml(text, name, e.section, e.entry, false, links),
                                    JsonLdScript(ArticleJson(m, facts, e, "../../../")), top));
    // The same file name as in text/, which the canonical link inside the search document depends
    // on.
    ok = ok && WriteFile(dest / "search" / ArticleFileName(e.section, e.entry),
                         SearchDocHtml(m, facts, text, e.section, e.entry, build.reader));
  }
  // issue.json is written last, and only when the other writes succeeded. A later run takes it as
  // the sign that this folder can be reused or fallen back on.
  ok = ok && WriteFile(dest / "index.html", IssuePageHtml(m, facts, build.reader)) &&
       WriteFile(dest / "tei.xml", TeiXml(m, facts, text)) &&
       WriteFile(dest / "issue.json", FactsJson(facts));
  if (!ok) error = "cannot write its pages into the site";
  return ok;
}

// Leaves in `dest` either a whole issue or, for kLeftOut, nothing. It runs on a pool thread, so
// errors go into `job`; Shelf prints them after the join, in the order of the plan.
void BuildIssue(const Build& build, IssueJob& job) {
  const ShelfOptions& o = *build.options;
  const fs::path dest = build.stage / "issues" / job.slug;
  const fs::path earlier = o.site / "issues" / job.slug;
  std::error_code ec;
  ShelfIssueFacts before;
  // `before` may be half filled when parsing fails, so it must not be used unless `had` is true.
  const bool had = ParseFactsJson(ReadSmall(earlier / "issue.json"), before);
  // Clears what was begun before it copies the earlier pages, and clears again when that copy
  // fails, so that no half issue reaches the site. `pages` is replaced too, as the earlier issue
  // may have had other articles.
  auto fail = [&](const std::string& why) {
    job.why = why;
    fs::remove_all(dest, ec);
    if (had && CopyTree(earlier, dest)) {
      job.outcome = Outcome::kKeptEarlier;
      job.facts = before;
      job.pages = PagesOf(before);
    } else {
      fs::remove_all(dest, ec);
      job.outcome = Outcome::kLeftOut;
    }
  };

  const fs::path path = o.source / job.planned.path;
  OpenFault fault;
  const auto opened = OpenIssue(path, path.string(), fault);
  if (!opened) return fail(fault.message);
  std::string error;
  const auto text = ReadIssueText(opened->bytes, error);
  if (!text) return fail(path.string() + ": " + error);

  ShelfIssueFacts facts = FactsOfText(*text);
  facts.slug = job.slug;
  facts.number = job.planned.number;
  facts.date = job.planned.date;
  facts.title = job.planned.title;
  facts.notes = job.planned.notes;
  // Starts with one file under both names, the case of a plain DataFile. An archive changes `file`
  // below, and `reader_file` as well when the web reader can open it.
  facts.reader_file = SiteFileName(opened->issue_name);
  facts.file = facts.reader_file;
  for (const auto& c : opened->companions) facts.companions.push_back(c.name);
  facts.sha256 = Sha256Hex(opened->bytes);
  facts.size = opened->bytes.size();
  if (opened->input) {
    // The original is the archive as it was found: offered for download,
    // and what the SHA-256 and the size are of.
    facts.file = SiteFileName(opened->original.filename().string());
    facts.sha256 = Sha256Hex(opened->archive);
    facts.size = opened->archive.size();
    if (WebReaderOpens(*opened)) facts.reader_file = facts.file;
  }
  // The pages follow from the original, the facts shown with it and the
  // shelf's own: the same key, the same pages.
  std::string seed = std::string(kPagesVersion) + "\n" + facts.sha256;
  // The length in front keeps the fields apart even when one holds a line break: number "1" with
  // date "21" gives "1:1" and "2:21", number "12" with date "1" gives "2:12" and "1:1". A new fact
  // that the pages show has to join this list, or old pages would be reused without it.
  for (const std::string* s : std::initializer_list<const std::string*>{
           &facts.number, &facts.date, &facts.title, &facts.notes, &facts.file, &facts.reader_file,
           &build.magazine.name, &build.magazine.language})
    seed += "\n" + std::to_string(s->size()) + ":" + *s;
  // Adding or dropping the web reader changes the links in the pages, so it has to change the key.
  seed += build.reader ? "\nreader" : "\nno reader";
  facts.key = Sha256Hex(std::span(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()));
  job.facts = facts;
  job.pages = PagesOf(facts);

  // When the copy fails, control falls through to a full render, which first clears `dest`.
  if (had && before.key == facts.key && CopyTree(earlier, dest)) {
    // Only the tunes and MIDAS.CFG may differ; they are taken anew.
    for (const std::string& c : before.companions) fs::remove(dest / "file" / c, ec);
    for (const auto& c : opened->companions) {
      // CopyTree may have linked this name to the earlier site's file. Removing it makes
      // WriteBytes create a new file instead of truncating the shared one.
      fs::remove(dest / "file" / c.name, ec);
      if (!WriteBytes(dest / "file" / c.name, c.bytes)) return fail("cannot write " + c.name);
    }
    WriteFile(dest / "issue.json", FactsJson(facts));
    job.outcome = Outcome::kReused;
    return;
  }
  fs::remove_all(dest, ec);
  if (!RenderIssue(build, *opened, *text, facts, dest, error))
    return fail(path.string() + ": " + error);
  job.outcome = Outcome::kRendered;
}

// `name` on the PATH, or as given when it holds a '/'; empty when missing.
fs::path FindProgram(const std::string& name) {
  std::error_code ec;
  // access with X_OK also accepts folders that can be entered, hence the second test for a regular
  // file.
  if (name.find('/') != std::string::npos)
    return access(name.c_str(), X_OK) == 0 && fs::is_regular_file(name, ec) ? fs::path(name)
                                                                            : fs::path();
  // An unset PATH counts as empty: the loop has no turn and nothing is found.
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty element of PATH means the current folder, as in POSIX: with ":/usr/bin" the first
    // candidate is "./" and the name.
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate, ec))
      return candidate;
  }
  return {};
}

// Runs `program` with `args`, its output into `log`; its exit status.
int RunProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& log) {
  // `program` has to be a path, as posix_spawn does not search PATH; FindProgram has done that.
  // The arguments go over as they are, with no shell between, so they need no quoting.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they are added. Output is opened on the log first and errors are
  // then duplicated from it, so both share one file position and do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // An empty input, so that the program cannot wait for the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> all = {program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `all`, which must not grow or change from here on.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error instead of setting errno. 127 is what a shell gives for a
  // command it cannot find.
  if (spawned != 0) return 127;
  int status = 0;
  // A signal may interrupt the wait, which is then begun again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A death by signal is reported the way a shell does: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Quoted for a POSIX shell when it needs it.
std::string ShellWord(const std::string& word) {
  // An empty word needs quotes too, or it would vanish from the command line.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("/._-+:=@").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string out = "'";
  // Nothing is special between single quotes but the quote itself, so that one closes them, adds
  // an escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// Goes from the running program's own path two levels up: /usr/bin/TOOL leads to /usr and so to
// /usr/share/foliant/web. Where /proc/self/exe cannot be read, the result is empty.
fs::path InstalledWebReader() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path web = self.parent_path().parent_path() / "share" / "foliant" / "web";
  return fs::is_regular_file(web / "foliant.wasm", ec) ? web : fs::path();
}

int Shelf(const ShelfOptions& given, std::ostream& out, std::ostream& err) {
  const std::string tool = "foliant-issue shelf: ";
  ShelfOptions o = given;
  // "out/" has an empty last part and its parent is "out". Without this step the parent made and
  // used below would be the site itself. The root folder is left as it is, which also ends the
  // loop.
  while (o.site.filename().empty() && o.site.has_parent_path() && o.site != o.site.root_path())
    o.site = o.site.parent_path();
  if (!o.site_url.empty()) {
    // A sitemap needs full addresses, so a host name without its scheme is refused as well.
    if (const std::string why = RefuseReaderUrl(o.site_url);
        !why.empty() || o.site_url.find("://") == std::string::npos) {
      err << tool << "--site-url " << common::QuoteForMessage(o.site_url)
          << ": give the site's absolute address (http: or https:)\n";
      return exit_code::kUsage;
    }
  }
  OpenFault fault;
  const auto plan = PlanShelf(o.source, fault);
  if (!plan) {
    err << tool << fault.message << "\n";
    return fault.exit_code;
  }
  std::error_code ec;
  // SITE: missing, an empty folder, or an earlier shelf (which it replaces whole).
  if (fs::exists(fs::symlink_status(o.site, ec))) {
    // The status is that of the name itself, not followed: a symbolic link is refused even when it
    // leads to a folder.
    if (!fs::is_directory(fs::symlink_status(o.site, ec))) {
      err << tool << o.site.string() << ": is not a folder\n";
      return exit_code::kCantCreate;
    }
    // The swap replaces the folder whole, so one with files in it must carry the manifest that an
    // earlier run wrote.
    if (!fs::is_empty(o.site, ec) && !fs::exists(o.site / kShelfManifest, ec)) {
      err << tool << o.site.string()
          << ": holds files that no shelf of this tool wrote; give a new or empty folder\n";
      return exit_code::kCantCreate;
    }
  }
  // Resolves links and dots even where SITE does not exist yet, so that the real places are
  // compared and not their spellings.
  const fs::path src_abs = fs::weakly_canonical(fs::absolute(o.source, ec), ec);
  const fs::path site_abs = fs::weakly_canonical(fs::absolute(o.site, ec), ec);
  {
    // For source /m and site /m/out this is "out", which is refused; for site /out it is "../out",
    // which passes.
    const fs::path rel = site_abs.lexically_relative(src_abs);
    if (site_abs == src_abs || (!rel.empty() && *rel.begin() != "..")) {
      err << tool << o.site.string() << ": is inside the source folder " << o.source.string()
          << "; write the site elsewhere\n";
      return exit_code::kCantCreate;
    }
  }
  // The web reader.
  fs::path reader = o.reader.empty() ? InstalledWebReader() : o.reader;
  // A reader that was asked for must be complete. Without --reader an empty result is no error:
  // the site is then built without reader links.
  if (!o.reader.empty()) {
    for (const char* file : {"index.html", "foliant.js", "foliant.wasm"})
      if (!fs::is_regular_file(reader / file, ec)) {
        err << tool << "--reader " << reader.string() << ": not the web reader's site (no " << file
            << "; ./dev web builds it into build-web/site)\n";
        return exit_code::kNoInput;
      }
  }
  // The indexer.
  fs::path indexer;
  // The same rule: a named indexer that is missing is an error, while a missing default leaves
  // `indexer` empty and the summary prints the command to run later.
  if (!o.no_index) {
    indexer = FindProgram(o.indexer.empty() ? "pagefind" : o.indexer);
    if (indexer.empty() && !o.indexer.empty()) {
      err << tool << "--indexer " << o.indexer << ": no such program\n";
      return exit_code::kNoInput;
    }
  }

  // Keep is called on this after the swap; the returns before that leave it uncalled.
  tools::MadeFolders above;
  tools::FileFault made;
  if (o.site.has_parent_path() && !above.Make(o.site.parent_path(), made)) {
    err << tool << made.message << "\n";
    return made.exit_code;
  }
  const std::string stage = host_files::MakeFolderBeside(o.site, "shelf", 0755);
  if (stage.empty()) {
    err << tool << o.site.string() << ": cannot make a folder beside it\n";
    return exit_code::kCantCreate;
  }
  // For errors from here on, as the staging folder now exists and has to be removed.
  auto fail = [&](int code, const std::string& message) {
    err << tool << message << "\n";
    fs::remove_all(stage, ec);
    return code;
  };
  for (const std::string& note : plan->notes) err << tool << "note: " << note << "\n";

  Build build{&o, {plan->name, plan->language}, stage, !reader.empty()};
  // Filled completely before the pool starts, because the threads hold references into it.
  std::vector<IssueJob> jobs;
  for (const ShelfIssue& issue : plan->issues) {
    IssueJob job;
    job.planned = issue;
    job.slug = IssueSlug(issue.number);
    jobs.push_back(std::move(job));
  }
  // Has to exist before the threads start, since CopyTree needs the parent of its target.
  fs::create_directories(fs::path(stage) / "issues", ec);
  {
    std::atomic<size_t> next{0};
    // No more threads than issues, and at least one, as hardware_concurrency may return 0: 3
    // issues on 8 cores take 3 threads.
    const size_t threads =
        std::max<size_t>(1, std::min<size_t>(jobs.size(), std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        // next++ gives each index to one thread, so no job is built twice and a slow issue holds
        // up one thread only. A thread ends when its index is past the last job.
        for (size_t i; (i = next++) < jobs.size();) BuildIssue(build, jobs[i]);
      });
    for (std::thread& t : pool) t.join();
  }

  if (build.reader) {
    fs::create_directories(fs::path(stage) / "reader", ec);
    for (fs::directory_iterator it(reader, ec), end; !ec && it != end; it.increment(ec)) {
      // Separate from `ec`, which belongs to the iteration and is read by the loop's condition.
      std::error_code type;
      if (!fs::is_regular_file(it->path(), type)) continue;  // the sample stays out
      fs::copy_file(it->path(), fs::path(stage) / "reader" / it->path().filename(), type);
      if (type)
        return fail(exit_code::kCantCreate, "cannot copy the web reader: " + type.message());
    }
  }
  std::vector<ShelfIssueFacts> shown;
  std::vector<ShelfLeftOut> left_out;
  std::vector<std::string> pages = {"index.html"};
  int rendered = 0, failed = 0;
  // Goes by the plan and not by which thread finished first, so messages and catalogue come out in
  // the same order on each run.
  for (const IssueJob& job : jobs) {
    rendered += job.outcome == Outcome::kRendered;
    if (job.outcome == Outcome::kLeftOut || job.outcome == Outcome::kKeptEarlier) {
      ++failed;
      err << tool << "issue " << job.planned.number << " failed: " << job.why
          << (job.outcome == Outcome::kKeptEarlier ? " (its earlier pages are kept)"
                                                   : " (left off the shelf)")
          << "\n";
    }
    if (job.outcome == Outcome::kLeftOut) {
      // The public page gets a general sentence; the cause itself went to `err` above.
      left_out.push_back({job.planned.number, "nie udało się go odczytać"});
      continue;
    }
    shown.push_back(job.facts);
    pages.insert(pages.end(), job.pages.begin(), job.pages.end());
  }
  // The form goes in even when no index is made, so an index added later needs no new catalogue.
  // Until then the script tells the visitor that there is none.
  const bool search = true;
  bool ok = WriteFile(fs::path(stage) / "index.html",
                      CatalogueHtml(build.magazine, shown, left_out, search, build.reader)) &&
            WriteFile(fs::path(stage) / "shelf-search.js", SearchScript()) &&
            WriteFile(fs::path(stage) / "sitemap.xml", SitemapXml(pages, o.site_url)) &&
            WriteFile(fs::path(stage) / kShelfManifest, "foliant-issue shelf\n");
  if (!ok) return fail(exit_code::kCantCreate, o.site.string() + ": cannot write the catalogue");

  bool indexed = false;
  if (!indexer.empty()) {
    // The index is built in the staging folder, so it goes live together with the pages it
    // describes. The log is read and removed before the swap.
    const fs::path log = fs::path(stage) / ".indexer.log";
    const int code = RunProgram(indexer, {"--site", stage}, log);
    const std::string said = ReadSmall(log);
    fs::remove(log, ec);
    if (code != 0) {
      ++failed;
      err << tool << "the indexer " << indexer.string() << " failed (exit code " << code
          << "); the site has no search\n"
          << said;
      // A partial index is removed, so that the search script fails to load it and says so. The
      // site itself is still put in place.
      fs::remove_all(fs::path(stage) / "pagefind", ec);
    } else {
      indexed = true;
    }
  }
  switch (host_files::PutFolderInPlace(stage, o.site)) {
    case host_files::FolderSwap::kDone:
      break;
    case host_files::FolderSwap::kNotMovedAside:
      return fail(exit_code::kCantCreate, o.site.string() + ": cannot move it aside");
    case host_files::FolderSwap::kNotPutInPlace:
      return fail(exit_code::kCantCreate, o.site.string() + ": cannot put the new site in place");
  }
  above.Keep();

  // Counts fresh renders only: a run in which nothing changed says "rendered 0 of" and the number
  // of issues.
  out << "rendered " << rendered << " of " << jobs.size()
      << (jobs.size() == 1 ? " issue" : " issues") << "\n";
  out << "wrote " << o.site.string() << ": " << shown.size()
      << (shown.size() == 1 ? " issue" : " issues") << " on the shelf"
      << (build.reader ? ", the web reader" : "") << (indexed ? ", the search index" : "") << "\n";
  if (!build.reader)
    out << "no web reader: give --reader DIR (the site ./dev web builds) for the reader's "
           "links\n";
  if (indexer.empty())
    out << "no search index (" << (o.no_index ? "--no-index" : "pagefind is not on the PATH")
        << "); this command adds it:\n  npx --yes pagefind@" << kPagefindVersion << " --site "
        << ShellWord(o.site.string()) << "\n";
  if (o.site_url.empty())
    out << "sitemap.xml holds relative addresses; --site-url gives the absolute ones\n";
  // `failed` also counts a failed indexer, so the code can be non-zero with every issue on the
  // shelf.
  return failed ? exit_code::kRefusedOrFaults : exit_code::kOk;
}

}  // namespace foliant::issue_tool
