/*
 * Turns a source folder into an Issue and gathers the faults, hints, notes and warnings met on the
 * way. ReadSource runs each part as a step of its own, so a fault that stops one part is logged
 * and the next is still read. One fault log and one text context are shared by the steps. The font
 * step comes first, because the encoder for the sections and tune titles is built from its font.
 * The issue is handed over only while the log is empty; RenderFaults then prints the result's
 * faults and hints.
 */
#include "source_reader.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "source_parts.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
using namespace source_files;

namespace {

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string SourceFault::Headline() const {
  std::string s = file;
  if (line > 0) s += ":" + std::to_string(line) + ":" + std::to_string(column);
  // Some faults carry no file name, as the read failures logged by ReadTuneFiles do; the message
  // then stands without a leading colon.
  s += (s.empty() ? "" : ": ") + message;
  if (count > 1) {
    s += ", " + std::to_string(count) + " times; first here";
    if (!also.empty()) {
      s += ", then at";
      for (size_t i = 0; i < also.size(); ++i)
        s +=
            (i ? ", " : " ") + std::to_string(also[i].first) + ":" + std::to_string(also[i].second);
      // count includes the first place, also does not: with count 5 and three places in also, 5 >
      // 4, so the dots say that some are not named.
      if (size_t(count) > also.size() + 1) s += ", ...";
    }
  }
  return s;
}

std::string RenderFaults(const SourceResult& result, const std::string& prefix) {
  std::string s;
  for (const SourceFault& f : result.faults) {
    s += prefix + f.Headline() + "\n";
    // A fault at column 5 gets four spaces before its caret, after the indent of four. Column 0 is
    // taken as 1, since 0 - 1 would wrap to a huge size_t.
    if (f.line > 0 && !f.text.empty()) {
      s += "    " + f.text + "\n    ";
      // The caret goes under the column: one place a character.
      s += std::string(size_t(std::max(f.column, 1) - 1), ' ') + "^\n";
    }
  }
  if (result.faults_not_kept > 0)
    s += prefix + "and " + std::to_string(result.faults_not_kept) + " more faults\n";
  for (const std::string& hint : result.hints) s += prefix + "note: " + hint + "\n";
  return s;
}

SourceResult ReadSource(const fs::path& folder, const SourceOptions& options) {
  SourceResult result;
  FaultLog log;
  TextContext context(log);
  context.transliterate = options.transliterate;
  // Runs one step of the reading; a fault that stops it is logged and the
  // next step goes on.
  auto step = [&](auto&& body) {
    // Only FileStop is caught here; any other exception leaves ReadSource.
    try {
      body();
      return true;
    } catch (const FileStop& stop) {
      log.Add(stop.fault);
      return false;
    }
  };
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    step([&] {
      Fail(folder, fs::exists(folder, ec) ? "not a folder" : "no such folder", exit_code::kNoInput);
    });
  } else {
    // Whether an optional file is there; a folder or a pipe in its place is
    // refused.
    auto present = [&](const fs::path& p) {
      // False with an empty message means the file is simply absent; a message means something is
      // there that cannot be taken, which stops the step.
      tools::FileFault fault;
      if (tools::IsRegularInput(p, fault)) return true;
      if (!fault.message.empty()) Fail(fault);
      return false;
    };
    auto require = [&](const char* name) {
      const fs::path p = folder / name;
      if (!present(p)) Fail(p, "missing (every issue needs it)", exit_code::kNoInput);
      return p;
    };
    Issue issue;
    std::string font_name = "the default font";
    // Set before the font step, so that the encoder still has a font when reading font.psf or
    // font.png fails, and the text files can be checked in the same run.
    issue.font = DefaultFont();
    step([&] {
      const fs::path psf = folder / "font.psf", gz = folder / "font.psf.gz",
                     sheet = folder / "font.png";
      const bool has_psf = present(psf), has_gz = present(gz), has_sheet = present(sheet);
      // The fault is put on the sheet if there is one, else on the .gz, and names another font
      // found: font.psf with font.psf.gz blames the .gz and mentions font.psf.
      if (int(has_psf) + int(has_gz) + int(has_sheet) > 1)
        Fail(has_sheet ? sheet : gz, std::string("the folder holds ") +
                                         (has_psf ? "font.psf" : "font.psf.gz") +
                                         " too; give one font");
      if (has_psf || has_gz) {
        const fs::path& file = has_psf ? psf : gz;
        issue.font = ReadPsfFont(file);
        font_name = file.filename().string();
        CheckFontRoles(file, issue.font);
      } else if (has_sheet) {
        issue.font = ReadFontSheet(sheet);
        font_name = "font.png";
        CheckFontRoles(sheet, issue.font);
      }
    });
    step([&] {
      issue.title_picture =
          ReadTitlePicture(require("title.png"), options, result.notes, result.warnings);
    });
    step([&] {
      const fs::path cursor = folder / "cursor.png";
      issue.cursor = present(cursor) ? ReadCursor(cursor) : DefaultCursor();
    });

    // Must come after the font step, which may replace both the font and the name given here.
    const TextEncoder encoder(issue.font, font_name, context);
    std::array<std::vector<SectionEntry>, kSectionCount> read;
    std::array<fs::path, kSectionCount> files;
    for (int s = 0; s < kSectionCount; ++s) {
      step([&] {
        // The path is kept outside the step because the record check below names the file again.
        files[s] = require(("section" + std::to_string(s + 1) + ".txt").c_str());
        // read keeps each title's position beside its entry; the issue gets only the entries.
        read[s] = ReadSection(files[s], encoder);
        for (auto& e : read[s]) issue.sections[s].push_back(e.entry);
      });
    }
    step([&] { issue.tunes = ReadTunes(require("tunes.txt"), encoder); });
    // Needs the titles from the step before: their number decides which k.mod files are looked
    // for.
    step([&] { result.tunes = ReadTuneFiles(folder, issue.tunes.size(), log, result.warnings); });

    // Counted only for a source without faults, as a part that failed would leave the sum too
    // small.
    if (log.empty()) {
      step([&] {
        const uint32_t needed = RecordsNeeded(issue);
        if (needed <= issue::kRecordCount) return;
        // Name the first article that no longer fits: lists come first,
        // then the articles in section order.
        uint32_t used = uint32_t(issue.tunes.size()) + 1;
        // Each list costs its entries plus one record, and each article its lines plus one. With 3
        // tunes and four sections of 10 entries the lists take 4 + 4 * 11 = 48, and a first
        // article of 100 lines brings used to 149.
        for (const auto& section : issue.sections) used += uint32_t(section.size()) + 1;
        for (int s = 0; s < kSectionCount; ++s) {
          for (const auto& e : read[s]) {
            used += uint32_t(e.entry.lines.size()) + 1;
            if (used > issue::kRecordCount)
              throw FileStop{MakeFault(files[s], e.title_pos,
                                       "this article does not fit: the issue needs " +
                                           std::to_string(needed) +
                                           " text records in all, and a DataFile holds 3,288")};
          }
        }
      });
    }
    // Tested again because the record check may have just logged a fault.
    if (log.empty()) result.issue = std::move(issue);
    WarnUnknownFiles(folder, result.warnings);
  }

  if (!context.transliterated.empty()) {
    std::string changed = "transliterated";
    size_t total = 0;
    // A total of 0 marks the first item, which follows a space instead of a comma.
    for (const auto& [c, n] : context.transliterated) {
      std::string plain(*Transliteration(c));
      changed += (total ? ", " : " ") + std::to_string(n) + " x " + DescribeChar(c) + " to " +
                 (plain.empty() ? "nothing" : "'" + plain + "'");
      total += n;
    }
    result.notes.push_back(changed + " (" + Plural(total, "character", "characters") + " in all)");
  }
  for (const auto& [file, tabs] : context.tabs_expanded)
    result.notes.push_back(file + ": expanded " + Plural(tabs, "tab", "tabs") +
                           " to spaces, to the next multiple of 8 columns");
  if (context.tab_faults)
    result.hints.push_back(
        "pack with --transliterate to expand tabs to spaces, to the next multiple of 8 columns");
  if (!context.typographic_faults.empty())
    result.hints.push_back(
        "dashes, curly quotes, ellipses and no-break spaces are not in the character set: "
        "pack with --transliterate to write them as - \" ' ... and a space");
  for (const std::string& file : context.not_utf8)
    result.hints.push_back(file +
                           " is not UTF-8; if it was saved as Latin-2 or CP1250, convert it with "
                           "`iconv -f cp1250 -t utf-8`");

  result.faults = std::move(log.faults());
  result.faults_not_kept = log.not_kept();
  if (!result.faults.empty()) {
    result.issue.reset();
    // The first fault logged sets both the error and the exit code, even if a later one has
    // another code. Notes are dropped, as nothing was packed; hints and warnings stay.
    result.error = result.faults.front().Headline();
    result.exit_code = result.faults.front().exit_code;
    result.notes.clear();
  }
  return result;
}

}  // namespace foliant::issue_tool
