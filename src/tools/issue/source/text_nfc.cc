#include "text_nfc.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace foliant::issue_tool {

std::u32string ComposeNfc(const std::u32string& text, std::vector<size_t>& origin) {
  origin.clear();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  std::u32string out;
  // Each run of a starter and the combining marks after it is composed on
  // its own, so every character of the result knows where it came from.
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i + 1;
    while (end < text.size() && U_SUCCESS(status) &&
           nfc->getCombiningClass(UChar32(text[end])) != 0)
      ++end;
    if (end - i == 1 || U_FAILURE(status)) {
      for (size_t k = i; k < end; ++k) {
        out += text[k];
        origin.push_back(k);
      }
    } else {
      const icu::UnicodeString run = icu::UnicodeString::fromUTF32(
          reinterpret_cast<const UChar32*>(text.data() + i), int32_t(end - i));
      UErrorCode run_status = U_ZERO_ERROR;
      const icu::UnicodeString composed = nfc->normalize(run, run_status);
      std::u32string piece(size_t(composed.countChar32()), U'\0');
      if (U_SUCCESS(run_status)) {
        composed.toUTF32(reinterpret_cast<UChar32*>(piece.data()), int32_t(piece.size()),
                         run_status);
      }
      if (U_FAILURE(run_status)) piece = text.substr(i, end - i);
      for (char32_t c : piece) {
        out += c;
        origin.push_back(i);
      }
    }
    i = end;
  }
  return out;
}

}  // namespace foliant::issue_tool
