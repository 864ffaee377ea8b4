/*
 * Turns a folder of magazine issues into a plan of what a shelf holds, and reads a single issue
 * into memory. PlanShelf scans the folder's top level: with a shelf.toml, ParseShelfToml supplies
 * the issues and the scan merely yields notes on those it leaves out; without one, the scan itself
 * supplies them in natural order. OpenIssue takes a folder, an archive or a bare DataFile and
 * returns its bytes together with the tunes and MIDAS.CFG that belong to it. A failure comes back
 * as an empty optional, with the exit code and message in the caller's OpenFault. No state is kept
 * between calls.
 */
#include "shelf_source.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "archive/archive_issue.h"
#include "common/message_quote.h"
#include "datafile_reader.h"
#include "input_issue.h"
#include "issue_model.h"
#include "platform/midas_cfg.h"
#include "platform_interface/exit_codes.h"
#include "tool_files.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

std::string Lower(std::string text) {
  // The cast matters: std::tolower is undefined for a negative value, which a plain char above
  // 0x7F can be.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The names the reader looks for beside an issue, as DOS matches them.
const char* const kCompanions[] = {"m1.dat", "m2.dat", "m3.dat", platform::kMidasCfgName};

bool IsCompanion(const std::string& name) {
  // Both sides are lowered, so "M1.DAT" matches whatever case the table's names are written in.
  for (const char* c : kCompanions)
    if (Lower(name) == Lower(c)) return true;
  return false;
}

// The regular files of `folder` by name (links followed, as the user put
// them there); hidden files are passed over.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, and an error midway ends the loop with the
  // files found so far; neither is reported.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // A separate error code, since the loop stops on `ec`: an entry whose type cannot be told is
    // skipped without ending the scan.
    std::error_code type;
    if (fs::is_regular_file(it->path(), type)) files.push_back(it->path());
  }
  // Directory order is unspecified. Sorting makes the result repeatable, and ReadCompanions relies
  // on it when two names differ only in case.
  std::sort(files.begin(), files.end());
  return files;
}

// The companions of an issue in `folder`, by their names in any case.
bool ReadCompanions(const fs::path& folder, const std::string& shown, OpenedIssue& issue,
                    OpenFault& fault) {
  const std::vector<fs::path> files = FilesIn(folder);
  // A companion that is absent is no fault, but one that is there and cannot be read fails the
  // whole issue. Companions are added in the table's order, not the folder's.
  for (const char* wanted : kCompanions) {
    for (const fs::path& file : files) {
      if (Lower(file.filename().string()) != Lower(wanted)) continue;
      // Wrapped in std::string so that the text is compared and not two pointers.
      const bool cfg = std::string(wanted) == platform::kMidasCfgName;
      tools::FileFault read;
      auto bytes =
          tools::ReadInputFile(file, cfg ? platform::kMaxMidasCfgFileBytes : kMaxTuneFileBytes,
                               cfg ? "a MIDAS.CFG" : "a tune", read);
      if (!bytes) {
        fault = {read.exit_code, shown + ": " + read.message};
        return false;
      }
      // Kept under the table's name, not the spelling on disk. The break takes the first match:
      // where both "M1.DAT" and "m1.dat" exist, the upper-case one sorts first and wins.
      issue.companions.push_back({wanted, std::move(*bytes)});
      break;
    }
  }
  return true;
}

// Whether `file` is a DataFile whose lists and articles can be followed.
bool ReadsAsDataFile(const fs::path& file) {
  std::error_code ec;
  // The size is checked before anything is read, so a huge file is turned down cheaply. When
  // file_size fails it returns the largest possible value, which also ends here as false.
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kMaxIssueFileBytes) return false;
  tools::FileFault read;
  const auto bytes = tools::ReadInputFile(file, kMaxIssueFileBytes, "an issue file", read);
  std::string error;
  // The reason for a refusal is dropped, as this is just a test. OpenIssue calls ReadDataFile
  // itself where the user needs to see the reason.
  return bytes && ReadDataFile(*bytes, error);
}

// Natural order: "issue-2" before "issue-10".
bool NaturalLess(const std::string& a, const std::string& b) {
  // Walks both names together. Where both have a digit the whole runs are compared as numbers,
  // elsewhere single characters without regard to case. "Issue-02" and "issue-2" therefore come
  // out as equivalent, neither before the other.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) &&
        std::isdigit(static_cast<unsigned char>(b[j]))) {
      size_t ie = i, je = j;
      while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
      while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
      // Leading zeros are cut off, but the last digit stays, so "000" becomes "0" and not an empty
      // run.
      std::string_view da(a.data() + i, ie - i), db(b.data() + j, je - j);
      while (da.size() > 1 && da[0] == '0') da.remove_prefix(1);
      while (db.size() > 1 && db[0] == '0') db.remove_prefix(1);
      // The runs are never converted to integers, so their length cannot overflow. Without leading
      // zeros the longer run is the larger number: "2" against "10" is decided by 1 < 2 digits.
      // Runs of equal length compare correctly as text.
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      i = ie;
      j = je;
      continue;
    }
    const char ca = char(std::tolower(static_cast<unsigned char>(a[i])));
    const char cb = char(std::tolower(static_cast<unsigned char>(b[j])));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // One name has run out. The one with less left goes first, so "issue" comes before "issue-2".
  return a.size() - i < b.size() - j;
}

bool ValidDate(const std::string& date) {
  // Does not check the length of `date`, so each caller must have tested size() first.
  auto digits = [&](size_t from, size_t n) {
    for (size_t k = from; k < from + n; ++k)
      if (!std::isdigit(static_cast<unsigned char>(date[k]))) return false;
    return true;
  };
  if (date.size() == 4) return digits(0, 4);
  if (date.size() == 7 && date[4] == '-' && digits(0, 4) && digits(5, 2)) {
    // std::stoi cannot throw here, because both characters are already known to be digits.
    // "1996-05" gives 5 and passes; "1996-13" and "1996-00" are refused.
    const int month = std::stoi(date.substr(5));
    return month >= 1 && month <= 12;
  }
  return false;
}

bool ValidLanguage(const std::string& language) {
  // Also guards language[0] below. What passes is letters, digits and hyphens with a letter in
  // front, such as "pl" or "en-GB"; whether the tag is a registered one is not checked.
  if (language.empty() || language.size() > 35) return false;
  for (char c : language)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  return std::isalpha(static_cast<unsigned char>(language[0])) != 0;
}

// A path inside the source folder: relative, with no ".." and no empty name.
bool InsideSource(const std::string& path) {
  if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
  // Compared part by part, so a name such as "a..b" passes, while "a/../b" is refused even though
  // it would end up inside.
  for (const fs::path& part : fs::path(path))
    if (part == ".." || part.string().find('\0') != std::string::npos) return false;
  return true;
}

// Gives "file:line:column", the place put in front of messages about shelf.toml.
std::string Where(const std::string& shown, const toml::source_region& at) {
  return shown + ":" + std::to_string(at.begin.line) + ":" + std::to_string(at.begin.column);
}

}  // namespace

// The folder name used in an issue's address: "12/13 A" becomes "12-13-a". Different numbers can
// give the same slug, as "1/2" and "1-2" do, which is why ParseShelfToml compares slugs and not
// just numbers.
std::string IssueSlug(const std::string& number) {
  std::string slug;
  for (unsigned char c : number) {
    // The test against 0x80 keeps the slug ASCII whatever the locale says of higher bytes. The
    // bytes of a UTF-8 letter count as separators.
    if (std::isalnum(c) && c < 0x80) {
      slug += char(std::tolower(c));
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  // A number without a single ASCII letter or digit, such as "!!!", still needs a folder name.
  return slug.empty() ? "numer" : slug;
}

namespace {

// The issue of an archive of its disk, opened as every command opens one:
// the member that reads as a DataFile, its tunes and MIDAS.CFG from its
// folder inside the archive, else from beside the archive.
std::optional<OpenedIssue> OpenArchivedIssue(const fs::path& path, const std::string& shown,
                                             OpenFault& fault) {
  InputIssue input;
  std::string error;
  const int code = OpenInputIssue(IssueRef(path), input, error);
  if (code != 0) {
    fault = {code, error};
    return std::nullopt;
  }
  OpenedIssue issue;
  tools::FileFault read_archive;
  // The archive is read whole as well, since the opened issue carries the original archive's bytes
  // beside those of the DataFile taken from it.
  auto archive_bytes =
      tools::ReadInputFile(path, archive::kMaxArchiveTotalBytes, "an archive", read_archive);
  if (!archive_bytes) {
    fault = {read_archive.exit_code, read_archive.message};
    return std::nullopt;
  }
  issue.archive = std::move(*archive_bytes);
  // Assigned and not moved out, because `input` goes whole into issue.input at the end.
  issue.bytes = input.bytes;
  issue.original = path;
  // The member's name may include its folder inside the archive; just the last part is kept.
  issue.issue_name = fs::path(input.name).filename().string();
  for (const char* wanted : kCompanions) {
    const platform::DosFile found = input.Find(wanted);
    // A companion held in memory came with the archive and is marked by the third field, which
    // those read from disk leave at its default.
    if (found.memory) {
      issue.companions.push_back({wanted, found.memory->bytes, true});
      continue;
    }
    std::error_code ec;
    // Nothing found is no fault. symlink_status does not follow links, so a link whose target is
    // gone goes on to the read instead of passing for a missing companion.
    if (found.path.empty() || !fs::exists(fs::symlink_status(found.path, ec))) continue;
    const bool cfg = std::string(wanted) == platform::kMidasCfgName;
    tools::FileFault read;
    auto bytes =
        tools::ReadInputFile(found.path, cfg ? platform::kMaxMidasCfgFileBytes : kMaxTuneFileBytes,
                             cfg ? "a MIDAS.CFG" : "a tune", read);
    if (!bytes) {
      fault = {read.exit_code, shown + ": " + read.message};
      return std::nullopt;
    }
    issue.companions.push_back({wanted, std::move(*bytes)});
  }
  // Must stay last: input.Find and input.name are used above, and the move empties `input`.
  issue.input = std::make_shared<const InputIssue>(std::move(input));
  return issue;
}

}  // namespace

std::optional<OpenedIssue> OpenIssue(const fs::path& path, const std::string& shown,
                                     OpenFault& fault) {
  std::error_code ec;
  // Follows links, so a link to a folder is opened as a folder, and one with no target is reported
  // as missing.
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    fault = {exit_code::kNoInput, shown + ": no such file or folder"};
    return std::nullopt;
  }
  OpenedIssue issue;
  if (fs::is_directory(status)) {
    // The folder's DataFile: the one file, tunes and MIDAS.CFG aside, that
    // reads as a DataFile whose lists and articles can be followed.
    std::vector<fs::path> found;
    // Companions are passed over before the test, so a tune can never be taken for the issue.
    // Subfolders are not searched.
    for (const fs::path& file : FilesIn(path)) {
      if (IsCompanion(file.filename().string()) || !ReadsAsDataFile(file)) continue;
      found.push_back(file);
    }
    if (found.empty()) {
      fault = {exit_code::kDataErr, shown + ": no DataFile in the folder"};
      return std::nullopt;
    }
    // No choice is made among several candidates; the message lists their names so that the user
    // can separate them.
    if (found.size() > 1) {
      std::string names;
      for (const fs::path& f : found) names += (names.empty() ? "" : ", ") + f.filename().string();
      fault = {exit_code::kDataErr,
               shown + ": several DataFiles in one folder (" + names + "); give each its own"};
      return std::nullopt;
    }
    tools::FileFault read;
    // Read a second time, because ReadsAsDataFile keeps nothing of what it read.
    auto bytes = tools::ReadInputFile(found.front(), kMaxIssueFileBytes, "an issue file", read);
    if (!bytes) {
      fault = {read.exit_code, read.message};
      return std::nullopt;
    }
    issue.bytes = std::move(*bytes);
    issue.original = found.front();
    issue.issue_name = found.front().filename().string();
    if (!ReadCompanions(path, shown, issue, fault)) return std::nullopt;
    return issue;
  }
  // Tested before the file is read as a DataFile, because an archive has its own size limit and
  // its own way of finding companions.
  if (archive::IsArchiveFile(path)) return OpenArchivedIssue(path, shown, fault);
  tools::FileFault read;
  auto bytes = tools::ReadInputFile(path, kMaxIssueFileBytes, "an issue file", read);
  if (!bytes) {
    fault = {read.exit_code, read.message};
    return std::nullopt;
  }
  std::string error;
  if (!ReadDataFile(*bytes, error)) {
    fault = {exit_code::kDataErr, shown + ": not a DataFile that can be read: " + error};
    return std::nullopt;
  }
  issue.bytes = std::move(*bytes);
  issue.original = path;
  issue.issue_name = path.filename().string();
  // A bare file name has an empty parent path, which stands for the current folder.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!ReadCompanions(folder, shown, issue, fault)) return std::nullopt;
  return issue;
}

std::optional<ShelfPlan> ParseShelfToml(const std::string& text, const std::string& shown,
                                        OpenFault& fault) {
  // Returns std::nullopt after filling in `fault`, so that a check can report and leave in one
  // statement.
  auto bad = [&](const std::string& where, const std::string& why) {
    fault = {exit_code::kDataErr, where + ": " + why};
    return std::nullopt;
  };
  toml::table root;
  try {
    // `shown` is given to the parser as the name of the source; the positions in messages come
    // from the parsed nodes.
    root = toml::parse(text, shown);
  } catch (const toml::parse_error& e) {
    return bad(Where(shown, e.source()), std::string(e.description()));
  }
  ShelfPlan plan;
  // Sets `fault` itself when the value is not a string, so callers just return.
  auto string_of = [&](const toml::node& node, const std::string& key, std::string& into) -> bool {
    if (const auto* s = node.as_string()) {
      into = s->get();
      return true;
    }
    fault = {exit_code::kDataErr, Where(shown, node.source()) + ": " + key + " must be a string"};
    return false;
  };
  for (const auto& [key, node] : root) {
    const std::string k(key.str());
    if (k == "name") {
      if (!string_of(node, k, plan.name)) return std::nullopt;
    } else if (k == "language") {
      if (!string_of(node, k, plan.language)) return std::nullopt;
      if (!ValidLanguage(plan.language))
        return bad(Where(shown, node.source()), "language " +
                                                    common::QuoteForMessage(plan.language) +
                                                    " is no language tag (such as pl or en)");
    } else if (k == "issue") {
      const auto* list = node.as_array();
      // This check is what allows as_table() to be dereferenced below without a test for null.
      if (list == nullptr || !list->is_array_of_tables())
        return bad(Where(shown, node.source()), "give the issues as [[issue]] tables");
      for (const toml::node& item : *list) {
        const toml::table& table = *item.as_table();
        ShelfIssue issue;
        bool has_file = false, has_number = false;
        for (const auto& [ikey, inode] : table) {
          const std::string ik(ikey.str());
          if (ik == "file") {
            if (!string_of(inode, ik, issue.path)) return std::nullopt;
            if (!InsideSource(issue.path))
              return bad(Where(shown, inode.source()),
                         "file " + common::QuoteForMessage(issue.path) +
                             " must name a file or folder inside the shelf's folder");
            has_file = true;
          } else if (ik == "number") {
            // Both `number = 3` and `number = "3/4"` are accepted, and the number is text from
            // here on.
            if (const auto* n = inode.as_integer()) {
              if (n->get() < 0) return bad(Where(shown, inode.source()), "a negative number");
              issue.number = std::to_string(n->get());
            } else if (!string_of(inode, ik, issue.number)) {
              return std::nullopt;
            }
            if (issue.number.empty()) return bad(Where(shown, inode.source()), "an empty number");
            has_number = true;
          } else if (ik == "date") {
            // TOML has dates of its own, so an unquoted 1996-05-01 arrives as a date and not as a
            // string. It gets a message showing the quoted form instead of the general one about
            // strings.
            if (inode.is_date() || inode.is_date_time())
              return bad(Where(shown, inode.source()),
                         "give the date as a string, \"1996\" or \"1996-05\"");
            if (!string_of(inode, ik, issue.date)) return std::nullopt;
            if (!ValidDate(issue.date))
              return bad(Where(shown, inode.source()),
                         "date " + common::QuoteForMessage(issue.date) +
                             " is neither a year (1996) nor a year and month (1996-05)");
          } else if (ik == "title") {
            if (!string_of(inode, ik, issue.title)) return std::nullopt;
          } else if (ik == "notes") {
            if (!string_of(inode, ik, issue.notes)) return std::nullopt;
          } else {
            return bad(Where(shown, ikey.source()),
                       "unknown key " + common::QuoteForMessage(ik) +
                           " (an issue has file, number, date, title and notes)");
          }
        }
        if (!has_file) return bad(Where(shown, item.source()), "an issue without its file");
        // The default is the place in the list, whatever the earlier issues are called. If the
        // first is numbered 2 and the second has no number, the second also becomes "2", and the
        // check below refuses the pair.
        if (!has_number) issue.number = std::to_string(plan.issues.size() + 1);
        plan.issues.push_back(std::move(issue));
      }
    } else {
      return bad(Where(shown, key.source()),
                 "unknown key " + common::QuoteForMessage(k) +
                     " (shelf.toml has name, language and [[issue]] tables)");
    }
  }
  // Checked once all issues are read, since default numbers can clash too. Each slug maps to the
  // number that first claimed it, so the message can name both.
  std::map<std::string, std::string> slugs;
  std::set<std::string> files;
  for (const ShelfIssue& issue : plan.issues) {
    const std::string slug = IssueSlug(issue.number);
    if (auto [it, fresh] = slugs.emplace(slug, issue.number); !fresh)
      return bad(shown, "two issues numbered " + common::QuoteForMessage(issue.number) +
                            (it->second == issue.number
                                 ? ""
                                 : " and " + common::QuoteForMessage(it->second) +
                                       ", which share the address issues/" + slug + "/"));
    // Normalised as text, so "./3.dat" and "3.dat" count as the same file. The disk is not
    // consulted.
    if (!files.insert(fs::path(issue.path).lexically_normal().string()).second)
      return bad(shown, "two issues in " + common::QuoteForMessage(issue.path));
  }
  return plan;
}

std::optional<ShelfPlan> PlanShelf(const fs::path& source, OpenFault& fault) {
  std::error_code ec;
  if (!fs::is_directory(source, ec)) {
    fault = {exit_code::kNoInput,
             source.string() + ": " + (fs::exists(source, ec) ? "not a folder" : "no such folder")};
    return std::nullopt;
  }
  // The name of the folder, as the magazine's when shelf.toml names none.
  fs::path absolute = fs::weakly_canonical(fs::absolute(source, ec), ec);
  while (absolute.filename().empty() && absolute.has_parent_path() &&
         absolute != absolute.root_path())
    absolute = absolute.parent_path();
  // Empty when the source is the root of a file system; the last fallback for the name covers
  // that.
  const std::string folder_name = absolute.filename().string();

  std::optional<ShelfPlan> plan;
  const fs::path toml_file = source / kShelfToml;
  // The link itself is tested, not its target, so a shelf.toml that is a dangling link is not
  // treated as if there were none.
  if (fs::exists(fs::symlink_status(toml_file, ec))) {
    tools::FileFault read;
    // At most 1 << 20 bytes, that is 1,048,576.
    const auto bytes = tools::ReadInputFile(toml_file, 1 << 20, "a shelf.toml", read);
    if (!bytes) {
      fault = {read.exit_code, read.message};
      return std::nullopt;
    }
    plan = ParseShelfToml(std::string(bytes->begin(), bytes->end()), toml_file.string(), fault);
    if (!plan) return std::nullopt;
  }
  std::vector<std::string> found;  // the issues in the folder, by name
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || name == kShelfToml) continue;
    std::error_code type;
    // A folder is taken without looking inside. If it holds no DataFile, or several, that comes
    // out when OpenIssue is called on it.
    if (fs::is_directory(it->path(), type)) {
      found.push_back(name);
    } else if (!IsCompanion(name) &&
               (archive::IsArchiveFile(it->path()) || ReadsAsDataFile(it->path()))) {
      // An archive of an issue's disk, or a DataFile at the top with its
      // tunes beside it.
      found.push_back(name);
    }
  }
  // Without a shelf.toml this order decides the numbers: "issue-2" and "issue-10" alone in the
  // folder become issues 1 and 2. The digits in the names are not used as numbers.
  std::sort(found.begin(), found.end(), NaturalLess);
  if (!plan) {
    plan.emplace();
    for (const std::string& name : found)
      plan->issues.push_back({name, std::to_string(plan->issues.size() + 1), "", "", ""});
  } else {
    // The scan sees the top level only, so a listed path is reduced to its first part:
    // "disks/3.dat" marks "disks" as listed. Other issues in that folder therefore get no note.
    std::set<std::string> listed;
    for (const ShelfIssue& issue : plan->issues)
      listed.insert(fs::path(issue.path).lexically_normal().begin()->string());
    for (const std::string& name : found)
      if (!listed.count(name))
        plan->notes.push_back((source / name).string() + ": not in shelf.toml, left off the shelf");
  }
  // Runs in both cases, so a shelf.toml without a name, or with an empty one, also takes the
  // folder's.
  if (plan->name.empty()) plan->name = folder_name.empty() ? "Półka" : folder_name;
  return plan;
}

}  // namespace foliant::issue_tool
