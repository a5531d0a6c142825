// Reads a stored note's links from its link rows (one JSON text per row),
// skipping rows that cannot be read as a link.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/note/link.h"

namespace quendrile::note {

// One value of the payload column, as the database holds it.
struct RowValue {
  enum class Type { Null, Integer, Real, Text, Blob };
  Type type = Type::Null;
  std::string bytes;  // the bytes of a text or blob; empty otherwise
};

// Rows of one column, stepped one at a time.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // The next row's value, or nothing after the last row. A database failure
  // while stepping is thrown by the source.
  virtual std::optional<RowValue> next() = 0;
};

// The links of the rows in row order. NULL, non-text, non-UTF-8 and unreadable
// rows are skipped. A database failure thrown by the source is passed on, so
// that a note is never read (and saved again) with part of its links missing.
std::vector<Link> links_from_rows(RowSource& rows);

}  // namespace quendrile::note
