// The form shared by every copy table: ordered (key, text) entries whose texts are static and
// may hold "{name}" placeholders that the receiver fills by name.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "core/copy/locale.h"
#include "core/settings/platform.h"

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

// One key with its texts in every locale: the rows of a table are its single source. `linux`
// holds the Linux texts of a row whose text names another desktop's things (keys, settings,
// the Mac); it is empty in every other row.
struct Row {
  std::string_view key;
  Texts text;
  Texts linux = {};
};

// The text of `locale` on `platform`: the Linux text on linux where the row has one.
std::string_view text_on(const Texts& text, const Texts& linux, Locale locale, Platform platform);
inline std::string_view text_on(const Row& row, Locale locale, Platform platform) {
  return text_on(row.text, row.linux, locale, platform);
}

// The table of one locale on one platform, in row order. The four platforms of the other
// desktops and devices share one text per key.
CopyTable column(std::span<const Row> rows, Locale locale, Platform platform = Platform::macos);

}  // namespace quendrile::copy
