// foliant-issue text: the issue's text in reading order as plain text,
// Markdown or JSON, and the file facts that the JSON carries.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "issue_text.h"

namespace foliant::issue_tool {

enum class TextFormat { kPlain, kMarkdown, kJson };

struct IssueFacts {
  uint64_t file_size = 0;
  int records_used = 0;   // records some run covers, end markers included
  std::string font_name;  // empty when the font is not one the tool knows
  std::string sha256;     // lower-case hex of the whole file
};

// Reads a whole issue file without blocking: a regular file of at most
// kMaxIssueFileBytes. Returns 0, or the exit code (with `error` naming the
// file): 66 for a file that is missing, not a regular file or cannot be
// read, 65 for one too large for an issue.
int ReadIssueBytes(const std::filesystem::path& file, std::vector<uint8_t>& bytes,
                   std::string& error);

IssueFacts FactsOf(std::span<const uint8_t> bytes);

std::string FormatPlain(const IssueText& text, bool markers);
std::string FormatMarkdown(const IssueText& text, bool markers);
std::string FormatJson(const IssueText& text, const IssueFacts& facts, const std::string& name,
                       bool markers);

// The whole command: 0, or the exit code with a message on `err`.
int Text(const std::filesystem::path& file, TextFormat format, bool markers, std::ostream& out,
         std::ostream& err);

}  // namespace foliant::issue_tool
