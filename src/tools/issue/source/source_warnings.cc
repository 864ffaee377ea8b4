// The files of a source folder that pack does not read.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <system_error>

#include "source_parts.h"

namespace foliant::issue_tool::source_files {

namespace {

// The files pack reads; anything else in the folder gets a warning.
bool IsKnownName(const std::string& name) {
  // Compared exactly, capitals included. A name that ReadSource starts to read must be added here
  // too, or its file is warned about as left out.
  static const char* const kKnown[] = {
      "title.png",    "font.psf",     "font.psf.gz",  "font.png",  "cursor.png", "section1.txt",
      "section2.txt", "section3.txt", "section4.txt", "tunes.txt", "tunes"};
  return std::any_of(std::begin(kKnown), std::end(kKnown),
                     [&](const char* k) { return name == k; });
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void WarnUnknownFiles(const fs::path& folder, std::vector<std::string>& warnings) {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Hidden files and names ending in ~ are passed over silently. The empty test must stand
    // before name[0] and name.back().
    if (IsKnownName(name) || name.empty() || name[0] == '.' || name.back() == '~') continue;
    std::string why = "not a file pack reads; left out";
    const std::string lower = Lower(name);
    // Tested before the prefixes, so that Section1.TXT is told about its capitals, while
    // section5.txt falls through to the list of section names and title.jpg to the PNG hint.
    if (IsKnownName(lower))
      why += " (the name is " + lower + ", in small letters)";
    else if (lower.rfind("section", 0) == 0)
      why += " (an issue has section1.txt to section4.txt)";
    else if (lower.rfind("title.", 0) == 0)
      why += " (the title picture is title.png, a PNG)";
    else if (lower.rfind("font.", 0) == 0)
      why += " (a font is font.psf, font.psf.gz or font.png)";
    warnings.push_back((folder / name).string() + ": " + why);
  }
}

}  // namespace foliant::issue_tool::source_files
