/*
 * Makes text fit for HTML and XML in one pass, after ValidUtf8 has dealt with bad bytes.
 */
#include "html_text.h"

#include "text_codec.h"

namespace foliant::issue_tool {

std::string HtmlEscape(const std::string& raw) {
  const std::string text = ValidUtf8(raw);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // The cast matters: where char is signed, UTF-8 bytes from 0x80 up are negative and would
        // be replaced too.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
          out += "\xEF\xBF\xBD";
        else
          out += c;
    }
  }
  return out;
}

}  // namespace foliant::issue_tool
