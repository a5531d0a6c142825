// Application categories and polish tones: the category of a bundle identifier (user overrides,
// then a built-in table) and the tone of a category, with the stored text form of both override
// maps.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/names/names.h"

namespace quendrile {

// The kind of application that receives dictated text. Declaration order is the display order.
enum class AppCategory : std::uint8_t { code, terminal, chat, writing, other };

// The register a cloud polish uses. Declaration order is the display order.
enum class PolishTone : std::uint8_t { as_spoken, casual, neutral, formal };

constexpr auto name_table(names::Of<AppCategory>) {
  return names::table<AppCategory>({{AppCategory::code, "code"},
                                    {AppCategory::terminal, "terminal"},
                                    {AppCategory::chat, "chat"},
                                    {AppCategory::writing, "writing"},
                                    {AppCategory::other, "other"}});
}
constexpr auto name_table(names::Of<PolishTone>) {
  return names::table<PolishTone>({{PolishTone::as_spoken, "as_spoken"},
                                   {PolishTone::casual, "casual"},
                                   {PolishTone::neutral, "neutral"},
                                   {PolishTone::formal, "formal"}});
}

// Only chat and writing take a tone (and only they can have a tone override).
bool takes_tone(AppCategory category);
// neutral for writing, as_spoken for every other category.
PolishTone default_tone(AppCategory category);

// One row of the built-in table of known applications.
struct BuiltinApp {
  std::string_view bundle_id;
  std::string_view label;
  AppCategory category;
};

// The 16 known applications, in display order.
std::span<const BuiltinApp> builtin_apps();

// User overrides, ordered by the bytes of their keys.
using AppOverrides = std::map<std::string, AppCategory>;  // bundle identifier -> category
using ToneOverrides = std::map<std::string, PolishTone>;  // "chat" / "writing" -> tone

// What an override reader understood, and the pieces it dropped (raw, untrimmed, input order).
template <class Map>
struct OverrideLoad {
  Map map;
  std::vector<std::string> dropped;
};

// One option of a choice list: a value and the caller's label for it.
struct OptionOut {
  std::string value;
  std::string label;
  friend bool operator==(const OptionOut&, const OptionOut&) = default;
};

namespace app_context {

// Overrides first (exact bytes), then the built-in table, else other.
AppCategory resolve(std::string_view bundle_id, const AppOverrides& overrides);

// Reads "id=category;id=category". Pieces and their two halves are trimmed of Unicode white
// space; blank pieces are skipped silently; a piece without "=", with an empty key or with a
// value that is not a category name is dropped and listed. A later entry replaces an earlier one.
OverrideLoad<AppOverrides> load_overrides(std::string_view text);

// "id=category" entries in key byte order joined by ";"; the empty map gives the empty text.
std::string save_overrides(const AppOverrides& overrides);

// One row per built-in application, in table order.
struct AppContextOut {
  std::string bundle_id;
  std::string label;
  std::string category;  // resolved with the user's overrides
  bool overridden = false;
  friend bool operator==(const AppContextOut&, const AppContextOut&) = default;
};
std::vector<AppContextOut> app_list(const AppOverrides& overrides);

// One option per category in declaration order, labelled by the caller.
std::vector<OptionOut> category_options(const std::function<std::string(AppCategory)>& label);

}  // namespace app_context

namespace tone {

// as_spoken for categories without a tone; else the override, else the default tone.
PolishTone resolve(AppCategory category, const ToneOverrides& overrides);

// As app_context::load_overrides, but keys must be exactly "chat" or "writing" and values tones.
OverrideLoad<ToneOverrides> load_overrides(std::string_view text);

// "category=tone" entries in key byte order joined by ";".
std::string save_overrides(const ToneOverrides& overrides);

// One row per category that takes a tone (chat, then writing).
struct ToneOut {
  std::string category;
  std::string tone;  // resolved with the user's tone overrides
  bool overridden = false;
  friend bool operator==(const ToneOut&, const ToneOut&) = default;
};
std::vector<ToneOut> tone_list(const ToneOverrides& overrides);

// The texts of the categories that take a tone: "chat", "writing".
std::vector<std::string> tone_categories();

// One option per tone in declaration order, labelled by the caller.
std::vector<OptionOut> tone_options(const std::function<std::string(PolishTone)>& label);

}  // namespace tone

}  // namespace quendrile
