// Text put into the HTML and XML the tool writes (the web edition, the
// shelf's pages, its TEI).
#pragma once
#include <string>

namespace foliant::issue_tool {

// The five special characters as entities, invalid UTF-8 and the control
// characters that XML cannot hold (all below 0x20 but tab and line feed) as
// U+FFFD.
std::string HtmlEscape(const std::string& raw);

}  // namespace foliant::issue_tool
