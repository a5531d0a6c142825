// The tables against the committed reference texts (tools/copy/extract_copy.py writes them):
// every reference text is found byte for byte under its key, in its locale, and the tables
// that the reference lists whole have its key order.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/copy/error_catalogue.h"
#include "core/copy/recording.h"
#include "core/copy/settings_copy.h"
#include "core/copy/shell.h"
#include "core/copy/status.h"
#include "core/copy/step_copy.h"
#include "core/copy/tests/copy_data.h"

namespace quendrile::copy::testing {
namespace {

// Rows without a text carry "-" as locale. The part before that separator is empty, so they are
// looked up in English.
Locale locale_of(const Reference& r) { return Locale::from_tag(r.locale); }

// Throws rather than picking a default, so a misspelt word in the reference fails at its row
// instead of being compared with another value's text.
template <class E>
E parse(std::string_view text) {
  const std::optional<E> value = names::find<E>(text);
  if (!value) throw std::runtime_error("unknown word " + std::string(text));
  return *value;
}

// Scans in table order and returns the first match. A missing key throws, so it can't be mistaken
// for a key with an empty text.
std::string_view lookup(const CopyTable& table, std::string_view key) {
  for (const Entry& e : table) {
    if (e.key == key) return e.text;
  }
  throw std::runtime_error("no key " + std::string(key));
}

PolishTone parse_tone(std::string_view text) {
  const std::optional<PolishTone> tone = names::find<PolishTone>(text);
  if (!tone) throw std::runtime_error("unknown option " + std::string(text));
  return *tone;
}

Platform platform_of(std::string_view text) {
  for (Platform p : {Platform::macos, Platform::windows, Platform::ios, Platform::android}) {
    if (names::of(p) == text) return p;
  }
  throw std::runtime_error("unknown platform " + std::string(text));
}

// Cuts at the first slash and leaves later ones in the second half: "a/b/c" gives "a" and "b/c",
// and "a" gives "a" and an empty view. Both halves point into key, so the reference row has to
// outlive them.
std::pair<std::string_view, std::string_view> split(std::string_view key) {
  const std::size_t slash = key.find('/');
  if (slash == std::string_view::npos) return {key, {}};
  return {key.substr(0, slash), key.substr(slash + 1)};
}

// Packs severity, recovery, settings target and the preserved flag into one string to compare with
// an error_meta row. The order and the bars are part of the format; with no settings target, two
// bars stand side by side before the last field.
std::string meta_of(const ErrorInfo& info) {
  return std::string(names::of(info.severity)) + "|" + std::string(names::of(info.recovery)) + "|" +
         std::string(info.settings_target ? names::of(*info.settings_target) : "") + "|" +
         (info.result_preserved ? "true" : "false");
}

using TableFn = std::function<CopyTable(Locale)>;

// Families that are whole key/text tables.
const std::map<std::string, TableFn>& tables() {
  static const std::map<std::string, TableFn> all = {
      {"shell", [](Locale l) { return shell_copy(l); }},
      {"keyboard", [](Locale l) { return keyboard_copy(l); }},
      {"keyboard_keys", [](Locale l) { return keyboard_key_labels(l); }},
      {"live", [](Locale l) { return live_status_copy(l); }},
      {"menu", [](Locale l) { return menu_copy(l); }},
      {"notices", [](Locale l) { return notice_copy(l); }},
      {"recording", [](Locale l) { return recording_copy(l); }},
  };
  return all;
}

// The text the copy core gives for one reference line (several texts for the error body that
// stands for three platforms).
std::vector<std::string> actual(const Reference& r) {
  const Locale locale = locale_of(r);
  if (auto t = tables().find(r.family); t != tables().end()) {
    return {std::string(lookup(t->second(locale), r.key))};
  }
  if (r.family == "settings") return {std::string(lookup(settings_copy(locale), r.key))};
  if (r.family == "option") {
    // Categories and tones share this family, so the key alone decides. Category names are tried
    // first; a word present in both sets would be read as a category.
    if (auto category = names::find<AppCategory>(r.key)) {
      return {std::string(category_label(*category, locale))};
    }
    return {std::string(tone_label(parse_tone(r.key), locale))};
  }
  if (r.family == "settings_path") {
    const auto [target, platform] = split(r.key);
    return {
        std::string(settings_path(parse<SettingsTarget>(target), platform_of(platform), locale))};
  }
  if (r.family == "language_auto") return {std::string(language_options(locale).at(0).label)};
  if (r.family.starts_with("error_")) {
    const auto [code_text, which] = split(r.key);
    const ErrorCode code = parse<ErrorCode>(code_text);
    // A bare code expects one text on four platforms, so the caller compares the same row four
    // times. "AUD-001/macos" narrows that to one platform and "AUD-001/other" to the remaining
    // three, which share a row.
    std::vector<Platform> platforms = {Platform::macos, Platform::windows, Platform::ios,
                                       Platform::android};
    if (which == "macos") platforms = {Platform::macos};
    if (which == "other") platforms = {Platform::windows, Platform::ios, Platform::android};
    std::vector<std::string> out;
    for (Platform p : platforms) {
      const ErrorInfo info = error_info(code, p, locale);
      if (r.family == "error_meta") out.push_back(meta_of(info));
      if (r.family == "error_title") out.emplace_back(info.title);
      if (r.family == "error_body") out.emplace_back(info.body);
      if (r.family == "error_action") out.emplace_back(info.action_label);
    }
    return out;
  }
  if (r.family == "step_title" || r.family == "step_why") {
    const StepCopy copy = step_copy(parse<StepId>(r.key), StepAction::none,
                                    SettingsTarget::microphone, Platform::macos, locale);
    return {std::string(r.family == "step_title" ? copy.title : copy.why)};
  }
  if (r.family == "step_action") {
    const auto [action, target] = split(r.key);
    // The target half is optional: without a slash the microphone target is passed. The step is
    // held at StepId::model for the whole family.
    const SettingsTarget t =
        target.empty() ? SettingsTarget::microphone : parse<SettingsTarget>(target);
    return {
        std::string(step_copy(StepId::model, parse<StepAction>(action), t, Platform::macos, locale)
                        .action_label)};
  }
  if (r.family == "re_add") {
    // The re-add text comes back in settings_path, not in the action label, and is asked for on
    // the accessibility step.
    return {std::string(step_copy(StepId::accessibility, StepAction::re_add_in_settings,
                                  parse<SettingsTarget>(r.key), Platform::macos, locale)
                            .settings_path)};
  }
  // A family that matches no branch above fails here instead of passing unchecked.
  throw std::runtime_error("no check for the family " + r.family);
}

TEST(CopyReference, EveryReferenceTextIsTheTablesText) {
  ASSERT_FALSE(references().empty());
  for (const Reference& r : references()) {
    SCOPED_TRACE(r.family + " " + r.key + " " + r.locale);
    std::vector<std::string> texts;
    // Turns a throw from actual into a failure that carries the trace of its row. It ends the
    // test, so later rows aren't compared in that run.
    ASSERT_NO_THROW(texts = actual(r));
    for (const std::string& text : texts) EXPECT_EQ(text, r.text);
  }
}

TEST(CopyReference, WholeTablesKeepTheReferenceOrder) {
  for (const auto& [family, table] : tables()) {
    SCOPED_TRACE(family);
    std::vector<std::string> expected;
    for (const Reference& r : references()) {
      if (r.family == family && r.locale == "en") expected.push_back(r.key);
    }
    std::vector<std::string> keys;
    for (const Entry& e : table(Locale::en)) keys.emplace_back(e.key);
    // Compares whole lists, so a key missing on either side, an extra one or a swapped pair fails.
    EXPECT_EQ(keys, expected);
  }
}

}  // namespace
}  // namespace quendrile::copy::testing
