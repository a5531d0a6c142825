// The form shared by every copy table: ordered (key, text) entries whose texts are static and
// may hold "{name}" placeholders that the receiver fills by name.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "core/copy/locale.h"

namespace quendrile::copy {

// One entry of a copy table. Both texts live as long as the program.
struct Entry {
  std::string_view key;
  std::string_view text;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// A copy table in one language: a new list for each caller, over static texts.
using CopyTable = std::vector<Entry>;

// One text per locale, indexed by Locale::index().
using Texts = std::array<std::string_view, Locale::count>;

// One key with its texts in every locale: the rows of a table are its single source.
struct Row {
  std::string_view key;
  Texts text;
};

// The table of one locale, in row order.
CopyTable column(std::span<const Row> rows, Locale locale);

}  // namespace quendrile::copy
