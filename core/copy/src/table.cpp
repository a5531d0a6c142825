/*
 * Picks texts by locale and platform; an empty Linux text falls back to the common one for that
 * locale alone, and column keeps row order.
 */
#include "core/copy/table.h"

namespace quendrile::copy {

std::string_view text_on(const Texts& text, const Texts& linux, Locale locale, Platform platform) {
  const std::string_view own = linux[locale.index()];
  return platform == Platform::linux && !own.empty() ? own : text[locale.index()];
}

CopyTable column(std::span<const Row> rows, Locale locale, Platform platform) {
  CopyTable out;
  out.reserve(rows.size());
  for (const Row& row : rows) out.push_back({row.key, text_on(row, locale, platform)});
  return out;
}

}  // namespace quendrile::copy
