/*
 * Turns an issue's bytes into readable text in one of three formats. The command opens the input,
 * parses its bytes into an IssueText and hands that to one formatter, which builds the whole
 * output as a string before anything is written. The formatters walk sections, entries, pages and
 * lines in the same order and number them from 1. Only the JSON form also needs the facts taken
 * from the raw bytes, so the hash and the data check run for that format alone.
 */
#include "text_command.h"

#include <array>
#include <cstring>
#include <nlohmann/json.hpp>

#include "datafile_reader.h"
#include "issue_hash.h"
#include "platform_interface/exit_codes.h"
#include "source_reader.h"
#include "text_codec.h"
#include "tool_files.h"

namespace foliant::issue_tool {
namespace fs = std::filesystem;
namespace {

// The number of lines of a page up to its last one with text.
int UsedLines(const Page& page, bool markers) {
  int used = kPageLines;
  while (used > 0 && LineText(page[size_t(used - 1)], markers).empty()) --used;
  return used;
}

// Markdown's punctuation that could start markup inside a heading, and the
// ampersand of a character reference ("&lt;" would show as "<").
std::string EscapeMarkdown(const std::string& text) {
  std::string out;
  for (char c : text) {
    // strchr also finds the string's closing zero, so a zero character needs its own test or it
    // would get a backslash.
    if (std::strchr("\\`*_[]<>#|&", c) != nullptr && c != '\0') out += '\\';
    out += c;
  }
  return out;
}

std::string Underline(const std::string& text, char c) {
  size_t chars = 0;  // UTF-8 characters, not bytes
  for (unsigned char b : text)
    if ((b & 0xC0) != 0x80) ++chars;
  return std::string(chars, c);
}

}  // namespace

// `bytes` is replaced only on success and `error` set only on failure.
int ReadIssueBytes(const fs::path& file, std::vector<uint8_t>& bytes, std::string& error) {
  tools::FileFault fault;
  auto read = tools::ReadInputFile(file, kMaxIssueFileBytes, "an issue file", fault);
  if (!read) {
    error = fault.message;
    return fault.exit_code;
  }
  bytes = std::move(*read);
  return exit_code::kOk;
}

IssueFacts FactsOf(std::span<const uint8_t> bytes) {
  IssueFacts facts;
  facts.file_size = bytes.size();
  facts.records_used = CheckDataFile(bytes).records_used;
  // The size test must come first: std::equal is given no end for the file's side and would read
  // past a short file. The name stays empty unless the font matches byte for byte.
  if (bytes.size() >= issue::kFontOffset + issue::kFontBytes &&
      std::equal(DefaultFont().begin(), DefaultFont().end(), bytes.begin() + issue::kFontOffset))
    facts.font_name = "Uni2-VGA14";
  facts.sha256 = Sha256Hex(bytes);
  return facts;
}

std::string FormatPlain(const IssueText& text, bool markers) {
  std::string out;
  for (int s = 0; s < kSectionCount; ++s) {
    const std::string heading = "SECTION " + std::to_string(s + 1);
    out += heading + "\n" + Underline(heading, '=') + "\n\n";
    const auto& entries = text.sections[size_t(s)];
    if (entries.empty()) out += "(no entries)\n\n";
    for (size_t e = 0; e < entries.size(); ++e) {
      const TextEntry& entry = entries[e];
      const std::string title = std::to_string(e + 1) + ". " + TitleText(entry.title);
      out += title + "\n" + Underline(title, '-') + "\n";
      const size_t count = entry.pages.size();
      // An entry without pages gets just its title and underline.
      for (size_t p = 0; p < count; ++p) {
        out += "\n[page " + std::to_string(p + 1) + " of " + std::to_string(count) + "]\n";
        const int used = UsedLines(entry.pages[p], markers);
        for (int l = 0; l < used; ++l) out += LineText(entry.pages[p][size_t(l)], markers) + "\n";
      }
      out += "\n";
    }
  }
  out += "TUNES\n=====\n\n";
  for (size_t t = 0; t < text.tunes.size(); ++t)
    out += std::to_string(t + 1) + ". " + TitleText(text.tunes[t]) + "\n";
  return out;
}

std::string FormatMarkdown(const IssueText& text, bool markers) {
  std::string out;
  for (int s = 0; s < kSectionCount; ++s) {
    out += "# Section " + std::to_string(s + 1) + "\n\n";
    const auto& entries = text.sections[size_t(s)];
    if (entries.empty()) out += "*No entries.*\n\n";
    for (size_t e = 0; e < entries.size(); ++e) {
      const TextEntry& entry = entries[e];
      out += "## " + std::to_string(e + 1) + ". " + EscapeMarkdown(TitleText(entry.title)) + "\n\n";
      const size_t count = entry.pages.size();
      for (size_t p = 0; p < count; ++p) {
        out += "### Page " + std::to_string(p + 1) + " of " + std::to_string(count) + "\n\n";
        // The page keeps its layout in a fence longer than any run of
        // tildes in it.
        std::string body;
        // The newline after each line resets `run`, so tildes ending one line and starting the
        // next are not added together.
        size_t longest = 0, run = 0;
        const int used = UsedLines(entry.pages[p], markers);
        for (int l = 0; l < used; ++l) body += LineText(entry.pages[p][size_t(l)], markers) + "\n";
        for (char c : body) {
          run = c == '~' ? run + 1 : 0;
          longest = std::max(longest, run);
        }
        // Three tildes is the least Markdown takes as a fence; a page with a run of four gets
        // five. Inside the fence the text needs no escaping.
        const std::string fence(std::max<size_t>(3, longest + 1), '~');
        out += fence + "text\n" + body + fence + "\n\n";
      }
    }
  }
  out += "# Tunes\n\n";
  for (size_t t = 0; t < text.tunes.size(); ++t)
    out += std::to_string(t + 1) + ". " + EscapeMarkdown(TitleText(text.tunes[t])) + "\n";
  return out;
}

std::string FormatJson(const IssueText& text, const IssueFacts& facts, const std::string& name,
                       bool markers) {
  using Json = nlohmann::ordered_json;
  // The ordered type writes keys in the order they are set here, so moving an assignment changes
  // the output.
  Json root;
  root["file"] = ValidUtf8(name);  // a file name need not be UTF-8; JSON text must
  root["file_size"] = facts.file_size;
  root["records_used"] = facts.records_used;
  // An unknown font is written as null, not as an empty string.
  root["font"] = facts.font_name.empty() ? Json(nullptr) : Json(facts.font_name);
  root["sha256"] = facts.sha256;
  Json sections = Json::array();
  for (int s = 0; s < kSectionCount; ++s) {
    Json section;
    section["number"] = s + 1;
    section["first_record"] = text.start_numbers[size_t(s)];
    Json entries = Json::array();
    for (const TextEntry& entry : text.sections[size_t(s)]) {
      Json item;
      item["title"] = TitleText(entry.title);
      item["first_record"] = entry.first_record;
      item["page_count"] = entry.pages.size();
      Json pages = Json::array();
      for (const Page& page : entry.pages) {
        Json lines = Json::array();
        // Every line is kept, blank ones at the end too, so an index in the array is the line's
        // place on the page.
        for (const Line& line : page) lines.push_back(LineText(line, markers));
        pages.push_back(std::move(lines));
      }
      item["pages"] = std::move(pages);
      entries.push_back(std::move(item));
    }
    section["entries"] = std::move(entries);
    sections.push_back(std::move(section));
  }
  root["sections"] = std::move(sections);
  Json tunes = Json::array();
  for (size_t t = 0; t < text.tunes.size(); ++t)
    tunes.push_back(Json{{"number", t + 1}, {"title", TitleText(text.tunes[t])}});
  root["tunes"] = std::move(tunes);
  // dump throws on a string that is not valid UTF-8, so whatever goes into the tree must be valid
  // by now.
  return root.dump(2) + "\n";
}

int Text(const IssueRef& file, TextFormat format, bool markers, std::ostream& out,
         std::ostream& err) {
  InputIssue issue;
  // The prefix and `err` go into the call, so nothing more is printed here before the code is
  // returned.
  if (const int code = OpenInputIssue(file, issue, "foliant-issue text: ", err)) return code;
  std::string error;
  const std::vector<uint8_t>& bytes = issue.bytes;
  const auto text = ReadIssueText(bytes, error);
  if (!text) {
    err << "foliant-issue text: " << issue.name << ": " << error << "\n";
    return exit_code::kDataErr;
  }
  switch (format) {
    case TextFormat::kPlain:
      out << FormatPlain(*text, markers);
      break;
    case TextFormat::kMarkdown:
      out << FormatMarkdown(*text, markers);
      break;
    case TextFormat::kJson:
      // Only the last part of the path goes into the JSON, so the folders leading to the issue do
      // not show.
      out << FormatJson(
          *text, FactsOf(bytes),
          fs::path(issue.folder ? issue.program_path : issue.name).filename().string(), markers);
      break;
  }
  // Flushing before the test brings out write errors that would otherwise wait in the buffer, such
  // as a full disk, while the exit code can still report them.
  out.flush();
  if (!out) {
    err << "foliant-issue text: cannot write the output\n";
    return exit_code::kCantCreate;
  }
  return exit_code::kOk;
}

}  // namespace foliant::issue_tool
