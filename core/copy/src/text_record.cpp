/*
 * Copies one locale's texts into owned strings in row order, without keys, so position identifies
 * each text.
 */
#include "core/copy/text_record.h"

namespace quendrile::copy {

std::vector<std::string> texts_of(std::span<const Row> rows, Locale locale, Platform platform) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const Row& row : rows) out.emplace_back(text_on(row, locale, platform));
  return out;
}

}  // namespace quendrile::copy
