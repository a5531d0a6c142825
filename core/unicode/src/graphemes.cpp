/*
 * Counts clusters by letting ICU walk the UTF-8 bytes in place and counting the boundaries it
 * reports. If ICU cannot supply its rules or open the text, scalars are counted instead.
 */
#include "core/unicode/graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <cstdint>
#include <memory>

#include "core/unicode/utf8.h"

namespace quendrile::unicode {

std::size_t grapheme_count(std::string_view text) {
  if (text.empty()) return 0;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText* utext =
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
  if (U_FAILURE(status) || !breaks) {
    if (utext != nullptr) utext_close(utext);
    // Without ICU's rules the best count is one per scalar.
    return scalar_count_each_byte(text);
  }
  breaks->setText(utext, status);
  std::size_t count = 0;
  // The start of the text is not reported, so each boundary closes one cluster: "ab" yields 1, 2
  // and then DONE, a count of 2.
  for (std::int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) {
    ++count;
  }
  breaks.reset();
  utext_close(utext);
  return count;
}

}  // namespace quendrile::unicode
