/*
 * Turns the names and labels given for a new issue into a source folder that can be packed.
 * NewIssue first checks the texts from the cheapest test to the most specific: how many, how long,
 * which characters, and whether each menu label fits its place. Only then does it look at the
 * target folder, paint the title picture and gather the files in one batch. Each refusal prints
 * one message and returns its exit code at once, and the batch is committed last, after every file
 * was added.
 */
#include "new_issue.h"

#include "common/message_quote.h"
#include "issue_model.h"
#include "platform_interface/exit_codes.h"
#include "png_io.h"
#include "text_codec.h"
#include "title_mapping.h"
#include "title_picture.h"
#include "tool_files.h"
#include "tunes.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

// Characters, not bytes; nothing for malformed UTF-8.
std::optional<size_t> Length(const std::string& text) {
  // DecodeUtf8 needs this argument, but its value is not used here: malformed text gives nullopt
  // whatever it holds. Counting decoded characters matters for Polish texts: "ŻÓŁW" is seven bytes
  // but four characters.
  size_t bad = 0;
  const auto decoded = DecodeUtf8(text, bad);
  if (!decoded) return std::nullopt;
  return decoded->size();
}

// Indexed by the section's number from 0, so there must be one text for each of the four sections.
const char* const kTopics[4] = {
    "This is the first section: the issue's opening. Write here what readers should see first: a "
    "word from the editors, what is in this issue and how to reach you.",
    "The second section: your longer articles. Give each its own entry (a \"==\" line with its "
    "title); the reader wraps paragraphs at 44 columns and shows 18 lines a page.",
    "The third section: reviews, music, art or whatever this issue is about. An empty line "
    "starts a new paragraph; \"{page}\" on a line of its own starts a new page.",
    "The last section: letters, news and the credits. A line that ends in a space and a backslash "
    "breaks the line there, for verse and dialogue.",
};

// `k` counts from 0, while the text and the file name count from 1. With k = 0 and the label
// "News" the file opens with "# Section 1", and its one entry is "== About News" with kTopics[0]
// as the article.
std::string SectionFile(int k, const std::string& label) {
  std::string s = "# Section " + std::to_string(k + 1) + ": \"" + label +
                  "\" in the main menu.\n"
                  "# \"== title\" starts an entry of the section's list; the lines after it are "
                  "its article.\n"
                  "# docs/issue-source.md tells the whole syntax.\n\n";
  s += "== About " + label + "\n";
  s += kTopics[k];
  s += "\n\nReplace this entry with your own, and add more: a section holds up to 18.\n";
  return s;
}

}  // namespace

int NewIssue(const fs::path& folder, const NewIssueOptions& options, std::ostream& out,
             std::ostream& err) {
  const std::string tool = "foliant-issue new: ";
  // This check has to come first: the code below reads sections[0] to sections[3] without asking
  // again.
  if (options.sections.size() != 4) {
    err << tool << "--sections takes the four menu labels, comma-separated (got "
        << options.sections.size() << ")\n";
    return exit_code::kUsage;
  }
  // Tested before the prefix is added, since "NR " alone is three characters and would pass the
  // length check below.
  if (options.number.empty()) {
    err << tool << "--number is empty; give the issue's number, such as 1/97\n";
    return exit_code::kUsage;
  }
  sample::TitleTexts texts;
  texts.name = options.name;
  // The prefix counts towards kMaxLabelChars: of the 11 characters, 8 are left for the number
  // itself.
  texts.number = "NR " + options.number;
  texts.diskette = texts.number;  // the same number on the diskette's label
  texts.tagline = options.tagline.empty() ? "MAGAZYN DYSKOWY \xC2\xB7 NUMER " + options.number
                                          : options.tagline;
  for (size_t k = 0; k < 4; ++k) texts.labels[k] = options.sections[k];
  texts.labels[4] = options.exit;
  // Malformed UTF-8 has no length and is refused with the same message, so the steps after these
  // checks work on well-formed text. An empty text is refused too, which catches an empty piece
  // from the split of --sections.
  auto fits = [&](const std::string& what, const std::string& text, size_t most) {
    const auto n = Length(text);
    if (n && *n >= 1 && *n <= most) return true;
    err << tool << what << " \"" << text << "\" must be 1 to " << most
        << " characters of UTF-8 to fit the title picture\n";
    return false;
  };
  if (!fits("the name", texts.name, kMaxNameChars) ||
      !fits("the tagline", texts.tagline, kMaxTaglineChars) ||
      !fits("the number", texts.number, kMaxLabelChars))
    return exit_code::kUsage;
  for (const std::string& label : texts.labels)
    if (!fits("the menu label", label, kMaxLabelChars)) return exit_code::kUsage;
  // A label can be short enough and still hold a character the issue cannot store. The lossy
  // decoding has nothing to replace here, because `fits` has already refused malformed labels.
  for (const std::string& label : texts.labels) {
    for (char32_t c : DecodeUtf8Lossy(label))
      if (!EncodeChar(c)) {
        err << tool << "the menu label \"" << label << "\": character " << DescribeChar(c)
            << " is not in the issue's character set\n";
        return exit_code::kUsage;
      }
  }
  // A character count alone does not settle whether a label fits, so each is also tried at its own
  // place; an empty answer means it fits. The items are in the order of texts.labels, the exit
  // label last.
  for (int item = 0; item < 5; ++item) {
    const std::string& label = texts.labels[size_t(item)];
    if (const std::string why = sample::MenuLabelFault(item, label); !why.empty()) {
      err << tool << "the menu label \"" << label
          << "\" does not fit its place on the title: " << why << "\n";
      return exit_code::kUsage;
    }
  }

  // symlink_status does not follow links, so a dangling link counts as being there and is then
  // refused as no folder. A missing folder passes, and so does a link to an empty one.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder, ec)) &&
      (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec))) {
    err << tool << folder.string() << ": is there already and not an empty folder\n";
    return exit_code::kCantCreate;
  }
  std::string error;
  const auto palette8 = TitlePalette8();
  // Painted and encoded before the batch exists, so a failure here leaves the folder untouched.
  const auto png =
      EncodeIndexedPng(kTitleWidth, kTitleHeight, sample::PaintTitle(texts),
                       std::vector<uint8_t>(palette8.begin(), palette8.end()), false, error);
  if (!png) {
    err << tool << "the title picture: " << error << "\n";
    return exit_code::kSoftware;
  }
  tools::FileBatch batch;
  batch.WriteInto(folder);
  tools::FileFault fault;
  // `ok` carries the first failure through the steps below: each is skipped once it is false, so
  // `fault` still describes the file that failed.
  bool ok = batch.Add(folder / "title.png", *png, {}, fault);
  for (int k = 0; k < 4 && ok; ++k)
    ok = batch.Add(folder / ("section" + std::to_string(k + 1) + ".txt"),
                   SectionFile(k, options.sections[size_t(k)]), {}, fault);
  const auto tunes = sample::SampleTunes();
  if (ok)
    ok = batch.Add(folder / "tunes.txt",
                   "# The titles of the three tunes: tunes/1.mod, tunes/2.mod, tunes/3.mod.\n"
                   "Spring Morning\nThe Long Road\nNight Drive\n",
                   {}, fault);
  for (size_t k = 0; k < tunes.size() && ok; ++k)
    ok = batch.Add(folder / "tunes" / (std::to_string(k + 1) + ".mod"), tunes[k], {}, fault);
  // After a failed Add, Commit is not called; either way `fault` holds the message and the exit
  // code.
  if (!ok || !batch.Commit(fault)) {
    err << tool << fault.message << "\n";
    return fault.exit_code;
  }
  out << "wrote " << folder.string()
      << ": title.png, section1.txt to section4.txt, tunes.txt and three tunes; pack it with\n"
      << "  foliant-issue pack " << common::ShellWord(folder.string()) << " -o OUT/issue.dat\n";
  return exit_code::kOk;
}

}  // namespace foliant::issue_tool
