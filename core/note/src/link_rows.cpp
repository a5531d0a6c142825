#include "core/note/link_rows.h"

#include "core/unicode/utf8.h"

namespace quendrile::note {

std::vector<Link> links_from_rows(RowSource& rows) {
  std::vector<Link> links;
  // A database failure thrown by next() ends the reading and is passed on.
  while (std::optional<RowValue> row = rows.next()) {
    if (row->type != RowValue::Type::Text || !unicode::is_valid_utf8(row->bytes)) continue;
    try {
      links.push_back(Link::from_json(row->bytes));
    } catch (const json::Error&) {
      // A row that does not read as a link adds nothing.
    }
  }
  return links;
}

}  // namespace quendrile::note
