// The normal form C of source text, through ICU. Kept apart from the
// character set (text_codec.h) so that what only reads an issue (the
// reader's --open, the web page, the DataFile layer) links no ICU.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace foliant::issue_tool {

// Text in Unicode normal form C (a letter written as a base letter and a
// combining mark becomes the one letter), with for each character of the
// result the index in `text` of the character it starts from.
std::u32string ComposeNfc(const std::u32string& text, std::vector<size_t>& origin);

}  // namespace foliant::issue_tool
