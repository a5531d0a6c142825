/*
 * Gathers copy texts into named lists for tests, next to reference lines read from a tab-separated
 * file. families() maps each family name to a function that builds its list for a locale; keys
 * carry the platform, action or target where the text depends on them. placeholders() and
 * numbers() extract the parts of a text that can be compared between languages. Texts here is a
 * growable list of key and text pairs, not the per-locale array of the enclosing namespace.
 */
#include "core/copy/tests/copy_data.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "core/copy/error_catalogue.h"
#include "core/copy/home.h"
#include "core/copy/recording.h"
#include "core/copy/settings_copy.h"
#include "core/copy/shell.h"
#include "core/copy/status.h"
#include "core/copy/step_copy.h"

namespace quendrile::copy::testing {
namespace {

std::vector<Reference> load_references() {
  // Without the variable the path is relative to the working directory, so the tests must then run
  // from the source root.
  const char* root = std::getenv("QUENDRILE_SOURCE_DIR");
  const std::string path =
      std::string(root ? root : ".") + "/core/copy/tests/data/english_copy.txt";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<Reference> out;
  std::string line;
  while (std::getline(in, line)) {
    Reference r;
    // For "f\tk\tl\tt" the tabs are at 1, 3 and 5, which gives family "f", key "k", locale "l" and
    // text "t". A blank line has no tab and throws.
    std::size_t a = line.find('\t');
    std::size_t b = line.find('\t', a + 1);
    std::size_t c = line.find('\t', b + 1);
    if (c == std::string::npos) throw std::runtime_error("bad line: " + line);
    r.family = line.substr(0, a);
    r.key = line.substr(a + 1, b - a - 1);
    r.locale = line.substr(b + 1, c - b - 1);
    // Takes the whole rest of the line, so the text itself may contain tabs.
    r.text = line.substr(c + 1);
    out.push_back(std::move(r));
  }
  return out;
}

Texts of_table(const CopyTable& table) {
  Texts out;
  for (const Entry& e : table) out.emplace_back(e.key, e.text);
  return out;
}

constexpr Platform kPlatforms[] = {Platform::macos, Platform::windows, Platform::ios,
                                   Platform::android, Platform::linux};

Texts error_texts(Locale locale) {
  Texts out;
  for (ErrorCode code : names::values<ErrorCode>()) {
    const std::string name(names::of(code));
    for (Platform p : kPlatforms) {
      const ErrorInfo info = error_info(code, p, locale);
      const std::string at = name + "@" + std::string(names::of(p));
      out.emplace_back(at + ".title", info.title);
      out.emplace_back(at + ".body", info.body);
      out.emplace_back(at + ".action", info.action_label);
    }
  }
  return out;
}

Texts step_texts(Locale locale) {
  Texts out;
  for (StepId step : names::values<StepId>()) {
    // Titles and reasons differ only between linux and the rest, so macos stands for the other
    // four platforms. The action and target passed here do not affect them.
    for (Platform p : {Platform::macos, Platform::linux}) {
      const StepCopy copy =
          step_copy(step, StepAction::none, SettingsTarget::microphone, p, locale);
      const std::string at = std::string(names::of(step)) + "@" + std::string(names::of(p));
      out.emplace_back(at + ".title", copy.title);
      out.emplace_back(at + ".why", copy.why);
    }
  }
  for (StepAction action : names::values<StepAction>()) {
    for (SettingsTarget target : names::values<SettingsTarget>()) {
      for (Platform p : kPlatforms) {
        const StepCopy copy = step_copy(StepId::microphone, action, target, p, locale);
        const std::string at = std::string(names::of(action)) + "/" +
                               std::string(names::of(target)) + "@" + std::string(names::of(p));
        out.emplace_back(at + ".label", copy.action_label);
        out.emplace_back(at + ".path", copy.settings_path);
      }
    }
  }
  return out;
}

Texts path_texts(Locale locale) {
  Texts out;
  for (SettingsTarget target : names::values<SettingsTarget>()) {
    for (Platform p : kPlatforms) {
      out.emplace_back(std::string(names::of(target)) + "@" + std::string(names::of(p)),
                       settings_path(target, p, locale));
    }
  }
  return out;
}

// The windows microphone and android keyboard paths exist in English and Korean only.
bool english_korean_only_path(std::string_view key, Locale locale) {
  if (locale == Locale::en || locale == Locale::ko) return false;
  return key.find("microphone@windows") != std::string_view::npos ||
         key.find("keyboards@android") != std::string_view::npos;
}

// Korean and Japanese put the whole sentence after the key's name: nothing comes before it.
bool no_press_prefix(std::string_view key, Locale locale) {
  return key == "home_press_prefix" && (locale == Locale::ko || locale == Locale::ja);
}

Texts language_texts(Locale locale) {
  Texts out;
  for (const LanguageOption& o : language_options(locale)) out.emplace_back(o.code, o.label);
  return out;
}

// Categories and tones share one list without a prefix, so a name used by both enums would appear
// twice.
Texts option_label_texts(Locale locale) {
  Texts out;
  for (AppCategory c : names::values<AppCategory>())
    out.emplace_back(names::of(c), category_label(c, locale));
  for (PolishTone t : names::values<PolishTone>())
    out.emplace_back(names::of(t), tone_label(t, locale));
  return out;
}

}  // namespace

const std::vector<Reference>& references() {
  // Read once, on the first call. If loading throws, the static stays uninitialised and the next
  // call tries again.
  static const std::vector<Reference> refs = load_references();
  return refs;
}

// Returns the placeholders with their braces, repeats included, sorted because languages order
// them differently: "{total} / {done}" and "{done} / {total}" give the same list.
std::vector<std::string> placeholders(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    // With no closing brace after this one, no later opening brace can have one either, so the
    // scan can stop.
    if (close == std::string_view::npos) break;
    out.emplace_back(text.substr(open, close - open + 1));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Returns digit runs in order of appearance. A dot counts only between digits: "2.5 s" gives
// "2.5", "5." gives "5" and ".5" gives "5". A comma splits, so "1,000" gives "1" and "000". Bytes
// of multi-byte UTF-8 characters never match a digit.
std::vector<std::string> numbers(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (digit(c) || (c == '.' && !current.empty() && i + 1 < text.size() && digit(text[i + 1]))) {
      current += c;
    } else if (!current.empty()) {
      out.push_back(current);
      current.clear();
    }
  }
  // A number at the very end of the text has no following character to close it, so it is added
  // here.
  if (!current.empty()) out.push_back(current);
  return out;
}

// The third member, where given, tells which keys have no text in a locale. The error, step and
// settings_path lists already go through linux themselves, so they have no "@linux" entry; a new
// table with Linux texts needs both entries.
const std::vector<Family>& families() {
  static const std::vector<Family> all = {
      {"shell", [](Locale l) { return of_table(shell_copy(l)); }},
      {"keyboard", [](Locale l) { return of_table(keyboard_copy(l)); }},
      {"keyboard_keys", [](Locale l) { return of_table(keyboard_key_labels(l)); }},
      {"settings_path", path_texts, english_korean_only_path},
      {"language_options", language_texts},
      {"error", error_texts},
      {"step", step_texts, english_korean_only_path},
      {"live", [](Locale l) { return of_table(live_status_copy(l)); }},
      {"menu", [](Locale l) { return of_table(menu_copy(l)); }},
      {"notices", [](Locale l) { return of_table(notice_copy(l)); }},
      {"recording", [](Locale l) { return of_table(recording_copy(l)); }},
      {"settings", [](Locale l) { return of_table(settings_copy(l)); }},
      {"option_labels", option_label_texts},
      {"home", [](Locale l) { return of_table(home_copy(l)); }, no_press_prefix},
      // The same tables with their Linux texts.
      {"shell@linux", [](Locale l) { return of_table(shell_copy(l, Platform::linux)); }},
      {"keyboard@linux", [](Locale l) { return of_table(keyboard_copy(l, Platform::linux)); }},
      {"keyboard_keys@linux",
       [](Locale l) { return of_table(keyboard_key_labels(l, Platform::linux)); }},
      {"live@linux", [](Locale l) { return of_table(live_status_copy(l, Platform::linux)); }},
      {"menu@linux", [](Locale l) { return of_table(menu_copy(l, Platform::linux)); }},
      {"notices@linux", [](Locale l) { return of_table(notice_copy(l, Platform::linux)); }},
      {"recording@linux", [](Locale l) { return of_table(recording_copy(l, Platform::linux)); }},
      {"settings@linux", [](Locale l) { return of_table(settings_copy(l, Platform::linux)); }},
      {"home@linux", [](Locale l) { return of_table(home_copy(l, Platform::linux)); },
       no_press_prefix},
  };
  return all;
}

}  // namespace quendrile::copy::testing
