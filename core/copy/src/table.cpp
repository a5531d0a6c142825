#include "core/copy/table.h"

namespace quendrile::copy {

CopyTable column(std::span<const Row> rows, Locale locale) {
  CopyTable out;
  out.reserve(rows.size());
  for (const Row& row : rows) out.push_back({row.key, row.text[locale.index()]});
  return out;
}

}  // namespace quendrile::copy
