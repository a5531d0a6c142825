/*
 * Maps language tags to supported locales and back to two-letter codes: "KO_kr" gives ko, while
 * "kor", an empty tag or an unsupported language gives en.
 */
#include "core/copy/locale.h"

namespace quendrile::copy {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Locale Locale::from_tag(std::string_view tag) {
  const std::string_view primary = tag.substr(0, tag.find_first_of("-_"));
  if (primary.size() != 2) return en;
  const char lowered[2] = {ascii_lower(primary[0]), ascii_lower(primary[1])};
  const std::string_view code(lowered, 2);
  for (Locale locale : kLocales) {
    if (locale.code() == code) return locale;
  }
  return en;
}

std::string_view Locale::code() const {
  // The order must follow the locale index, which also picks the column in each Texts row.
  static constexpr std::array<std::string_view, count> kCodes = {"en", "ko", "es", "ja", "zh"};
  return kCodes[index()];
}

}  // namespace quendrile::copy
