/*
 * Maps an application's bundle identifier to a category and a category to a tone, with overrides
 * taking precedence over the built-in defaults. Both kinds of override are stored as text such as
 * `key=value;key=value`: one shared parser splits it, and each namespace passes in a callback that
 * decides which keys and values count. The savers write the same form back, and the list and
 * option functions turn the same lookups into rows of strings. No state is kept between calls, so
 * callers hold the override maps and hand them in each time.
 */
#include "core/app_context/app_context.h"

#include "core/unicode/white_space.h"

namespace quendrile {
namespace {

// The order here is the row order of `app_list`. The size is spelled out, so it must grow with the
// table; a size larger than the list would compile and leave blank entries at the end.
constexpr std::array<BuiltinApp, 16> kBuiltinApps = {{
    {"com.microsoft.VSCode", "Visual Studio Code", AppCategory::code},
    {"com.todesktop.230313mzl4w4u92", "Cursor", AppCategory::code},
    {"com.apple.dt.Xcode", "Xcode", AppCategory::code},
    {"dev.zed.Zed", "Zed", AppCategory::code},
    {"com.jetbrains.intellij", "IntelliJ IDEA", AppCategory::code},
    {"com.apple.Terminal", "Terminal", AppCategory::terminal},
    {"com.googlecode.iterm2", "iTerm2", AppCategory::terminal},
    {"dev.warp.Warp-Stable", "Warp", AppCategory::terminal},
    {"com.tinyspeck.slackmacgap", "Slack", AppCategory::chat},
    {"com.hnc.Discord", "Discord", AppCategory::chat},
    {"com.apple.MobileSMS", "Messages", AppCategory::chat},
    {"ru.keepcoder.Telegram", "Telegram", AppCategory::chat},
    {"com.apple.mail", "Mail", AppCategory::writing},
    {"com.apple.Notes", "Notes", AppCategory::writing},
    {"md.obsidian", "Obsidian", AppCategory::writing},
    {"notion.id", "Notion", AppCategory::writing},
}};

// The shared entry grammar of both override texts. `accept` turns a trimmed key and value into
// a map entry, or refuses them.
template <class Map, class Accept>
OverrideLoad<Map> load_entries(std::string_view text, Accept accept) {
  OverrideLoad<Map> result;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(';', start);
    const std::string_view raw =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Blank pieces, as in `a=code;;b=chat;`, are skipped without being reported as dropped.
    const std::string_view piece = unicode::trim_white_space(raw);
    if (!piece.empty()) {
      const size_t eq = piece.find('=');
      bool kept = false;
      // Splitting at the first `=` leaves any later one in the value: `a=code=x` yields the value
      // `code=x`, which matches no name, so the piece is dropped.
      if (eq != std::string_view::npos) {
        const std::string_view key = unicode::trim_white_space(piece.substr(0, eq));
        const std::string_view value = unicode::trim_white_space(piece.substr(eq + 1));
        if (!key.empty()) kept = accept(result.map, key, value);
      }
      if (!kept) result.dropped.emplace_back(raw);
    }
    // This test must precede the advance: `npos + 1` wraps to 0 and would restart the scan from
    // the beginning.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return result;
}

// Nothing is escaped, so a key holding `;` or `=` would not load back as the same entry. Keys that
// came from `load_entries` can hold neither.
template <class Map>
std::string save_entries(const Map& map) {
  std::string out;
  for (const auto& [key, value] : map) {
    if (!out.empty()) out += ';';
    out += key;
    out += '=';
    out += names::of(value);
  }
  return out;
}

}  // namespace

// `tone::load_overrides` spells out the same two categories as text, so both places have to change
// together.
bool takes_tone(AppCategory category) {
  return category == AppCategory::chat || category == AppCategory::writing;
}

PolishTone default_tone(AppCategory category) {
  return category == AppCategory::writing ? PolishTone::neutral : PolishTone::as_spoken;
}

std::span<const BuiltinApp> builtin_apps() { return kBuiltinApps; }

namespace app_context {

// Matching is by exact bytes, without trimming or case folding. An override may also be `other`,
// which hides the category in the table.
AppCategory resolve(std::string_view bundle_id, const AppOverrides& overrides) {
  if (auto it = overrides.find(std::string(bundle_id)); it != overrides.end()) return it->second;
  for (const BuiltinApp& app : kBuiltinApps) {
    if (app.bundle_id == bundle_id) return app.category;
  }
  return AppCategory::other;
}

OverrideLoad<AppOverrides> load_overrides(std::string_view text) {
  return load_entries<AppOverrides>(
      text, [](AppOverrides& map, std::string_view key, std::string_view value) {
        const auto category = names::find<AppCategory>(value);
        if (!category) return false;
        // The last valid duplicate wins: `a=code;a=chat` leaves `chat`. A later piece with an
        // unknown value returns before this point and leaves the earlier entry in place.
        map.insert_or_assign(std::string(key), *category);
        return true;
      });
}

std::string save_overrides(const AppOverrides& overrides) { return save_entries(overrides); }

std::vector<AppContextOut> app_list(const AppOverrides& overrides) {
  std::vector<AppContextOut> rows;
  rows.reserve(kBuiltinApps.size());
  for (const BuiltinApp& app : kBuiltinApps) {
    // The last field tells whether an override exists, even one equal to the built-in category.
    // Overrides for apps outside the table get no row.
    rows.push_back({std::string(app.bundle_id), std::string(app.label),
                    std::string(names::of(resolve(app.bundle_id, overrides))),
                    overrides.contains(std::string(app.bundle_id))});
  }
  return rows;
}

std::vector<OptionOut> category_options(const std::function<std::string(AppCategory)>& label) {
  std::vector<OptionOut> options;
  for (AppCategory c : names::values<AppCategory>())
    options.push_back({std::string(names::of(c)), label(c)});
  return options;
}

}  // namespace app_context

namespace tone {

PolishTone resolve(AppCategory category, const ToneOverrides& overrides) {
  // Checked before the lookup, so an entry for `code` in a map built by hand has no effect.
  if (!takes_tone(category)) return PolishTone::as_spoken;
  if (auto it = overrides.find(std::string(names::of(category))); it != overrides.end()) {
    return it->second;
  }
  return default_tone(category);
}

OverrideLoad<ToneOverrides> load_overrides(std::string_view text) {
  return load_entries<ToneOverrides>(
      text, [](ToneOverrides& map, std::string_view key, std::string_view value) {
        if (key != "chat" && key != "writing") return false;
        const auto tone = names::find<PolishTone>(value);
        if (!tone) return false;
        map.insert_or_assign(std::string(key), *tone);
        return true;
      });
}

std::string save_overrides(const ToneOverrides& overrides) { return save_entries(overrides); }

std::vector<ToneOut> tone_list(const ToneOverrides& overrides) {
  std::vector<ToneOut> rows;
  for (AppCategory c : names::values<AppCategory>()) {
    if (!takes_tone(c)) continue;
    const std::string key(names::of(c));
    rows.push_back({key, std::string(names::of(resolve(c, overrides))), overrides.contains(key)});
  }
  return rows;
}

std::vector<std::string> tone_categories() {
  std::vector<std::string> texts;
  for (AppCategory c : names::values<AppCategory>()) {
    if (takes_tone(c)) texts.emplace_back(names::of(c));
  }
  return texts;
}

std::vector<OptionOut> tone_options(const std::function<std::string(PolishTone)>& label) {
  std::vector<OptionOut> options;
  for (PolishTone t : names::values<PolishTone>())
    options.push_back({std::string(names::of(t)), label(t)});
  return options;
}

}  // namespace tone

}  // namespace quendrile
