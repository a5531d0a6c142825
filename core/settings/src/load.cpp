/*
 * Turns a map of stored texts into typed settings plus a list of issues. The report starts out
 * holding the platform defaults; each examining step looks up its key, and a text that is accepted
 * replaces the default. A missing key leaves the default in place and adds an issue; so does a
 * rejected text, except that an unreadable retention sets a fixed number of days and overrides
 * keep their readable entries. The conflict rules run last, because they compare the hotkeys and
 * the cancel key with one another and need the final value of each.
 */
#include "core/settings/load.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/unicode/white_space.h"

namespace quendrile {
namespace {

constexpr std::string_view kOverrideReason = "unparsable entries were dropped; the rest were kept";
constexpr std::string_view kCancelKeyReason = "escape \u00b7 f13 \u00b7 right_option \u00b7 none";
constexpr std::string_view kCancelKeyOfHotkey = "a key of the dictation hotkey";
constexpr auto kLanguages = names::list<Language>();
// What an unreadable history_retention is read as: the days a new library keeps.
constexpr std::uint16_t kUnreadableRetentionDays = 30;

// ["a", "b", ...]
template <class Names>
std::string quoted_list(const Names& names) {
  std::string out = "[";
  for (const auto& name : names) {
    // The opening bracket already counts as one character, so a size above 1 means a name has been
    // written and a separator is due. The names a and b give ["a", "b"], and an empty list gives
    // [].
    if (out.size() > 1) out += ", ";
    out += '"';
    out += name;
    out += '"';
  }
  return out + "]";
}

// The sizes are compared first because std::equal with three iterators would otherwise read past
// the end of a shorter `b`. Folding covers A to Z only, so "OFF" equals "off" while bytes outside
// ASCII must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

// Digits only after one optional leading "+"; leading zeros allowed; nothing when the text is
// not such a number or does not fit below `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
  // One sign is removed, not several: "+7" reads as 7, "++7" fails at the second plus, and a lone
  // "+" becomes empty and is refused by the next check.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps `value` at or below `max` before the next multiplication, so
    // with the 16-bit and 32-bit limits passed in this file the 64-bit product cannot wrap. With a
    // limit of 65535, "70000" passes through 7000 and is refused at 70000; 65535 itself is
    // accepted.
    if (value > max) return std::nullopt;
  }
  return value;
}

// Serves a single load: it gathers settings and issues in one report, and `run` moves that report
// out, so a second `run` on the same object would start from a moved-from state.
class Loader {
 public:
  Loader(const StoredSettings& stored, Platform platform) : stored_(stored), platform_(platform) {
    report_.settings = Settings::defaults(platform);
  }

  LoadReport run();

 private:
  // The result points into the caller's map, so it holds only while that map is unchanged. Null
  // means the key is absent, which is different from a key stored with an empty text.
  const std::string* find(std::string_view key) const {
    auto it = stored_.find(std::string(key));
    return it == stored_.end() ? nullptr : &it->second;
  }

  // An issue with neither a found text nor a reason marks an absent key. `validate_setting` relies
  // on the empty reason to tell absence from rejection.
  void missing(std::string_view key) {
    report_.issues.push_back({key, std::nullopt, std::nullopt});
  }
  void reject(std::string_view key, std::string found, std::string_view reason) {
    report_.issues.push_back({key, std::move(found), std::string(reason)});
  }

  // Runs `accept` on the stored value of `key`; it returns the reason of a rejection, or
  // nothing when it stored the value.
  template <class Accept>
  void examine(std::string_view key, Accept accept) {
    const std::string* value = find(key);
    if (value == nullptr) return missing(key);
    if (std::optional<std::string> reason = accept(*value)) reject(key, *value, *reason);
  }

  // One of the exact texts of an enumeration.
  template <class Enum, size_t N>
  void examine_enum(std::string_view key, const std::array<Enum, N>& values, Enum& field,
                    std::string_view reason) {
    // Texts are compared exactly, so a different case or a stray space is rejected. The field is
    // written only on a match and otherwise keeps what it held.
    examine(key, [&](const std::string& text) -> std::optional<std::string> {
      for (Enum v : values) {
        if (names::of(v) == text) {
          field = v;
          return std::nullopt;
        }
      }
      return std::string(reason);
    });
  }

  void examine_bool(std::string_view key, bool& field) {
    examine(key, [&](const std::string& text) -> std::optional<std::string> {
      auto parsed = parse_bool(text);
      if (!parsed) return parsed.error();
      field = *parsed;
      return std::nullopt;
    });
  }

  // Overrides are accepted piece by piece: the field takes the readable entries even when others
  // were dropped. An issue for such a key therefore does not mean that its stored value was
  // ignored as a whole.
  template <class Map>
  void examine_overrides(std::string_view key, Map& field,
                         OverrideLoad<Map> (*read)(std::string_view)) {
    const std::string* value = find(key);
    if (value == nullptr) return missing(key);
    OverrideLoad<Map> loaded = read(*value);
    field = std::move(loaded.map);
    if (loaded.dropped.empty()) return;
    std::string found;
    for (const auto& piece : loaded.dropped) {
      // Joining the dropped pieces gives one issue per key instead of one per piece: dropped
      // pieces a=1 and b=2 are reported as "a=1;b=2".
      if (!found.empty()) found += ';';
      found += piece;
    }
    reject(key, std::move(found), kOverrideReason);
  }

  void examine_optional_hotkey(std::string_view key, std::optional<Hotkey>& field) {
    examine(key, [&](const std::string& text) -> std::optional<std::string> {
      const std::string_view trimmed = unicode::trim_white_space(text);
      // Blank text, "none" and "off" are valid ways to say there is no hotkey, so they clear the
      // field without an issue. This has to come before the parser, which is meant for key
      // combinations; " None " is trimmed and matches here.
      if (trimmed.empty() || ascii_iequals(trimmed, "none") || ascii_iequals(trimmed, "off")) {
        field.reset();
        return std::nullopt;
      }
      auto parsed = Hotkey::parse(trimmed, platform_);
      if (!parsed) return std::string(message(parsed.error(), platform_));
      field = *parsed;
      return std::nullopt;
    });
  }

  void examine_hotkey();
  void examine_language();
  void examine_input_device();
  void examine_history_retention();
  void examine_cancel_key();
  void examine_sticky_fade_days();
  void examine_processing_mode();
  void apply_conflict_rules();

  // Held by reference, so the map must outlive the loader. `load` meets this by building and
  // running the loader within one expression.
  const StoredSettings& stored_;
  Platform platform_;
  LoadReport report_;
};

// Falls back to the older `cleanup_level` key when `processing_mode` is absent. "off" becomes
// verbatim and "standard" becomes exact_clean, both without an issue for the absent key. Other
// legacy texts fall through, and `processing_mode` is then reported as missing with its default
// kept. Once `processing_mode` is stored, even with an unreadable text, the older key is not
// consulted.
void Loader::examine_processing_mode() {
  Settings& s = report_.settings;
  if (find("processing_mode") == nullptr) {
    if (const std::string* legacy = find("cleanup_level")) {
      if (*legacy == "off") {
        s.processing_mode = ProcessingMode::verbatim;
        return;
      }
      if (*legacy == "standard") {
        s.processing_mode = ProcessingMode::exact_clean;
        return;
      }
    }
  }
  // Built once, on the first call that gets here, and kept for the life of the program;
  // `examine_enum` takes only a view of it and copies the text when it rejects.
  static const std::string reason = "expected one of " + quoted_list(names::list<ProcessingMode>());
  examine_enum("processing_mode", names::values<ProcessingMode>(), s.processing_mode, reason);
}

// Settles clashes by priority: the dictation hotkey wins over the quicknote hotkey, and both win
// over the sticky board hotkey. The rules work on the loaded values, whether those came from the
// store or from the defaults.
void Loader::apply_conflict_rules() {
  Settings& s = report_.settings;
  if (s.quicknote_hotkey && *s.quicknote_hotkey == s.hotkey) {
    // The issue is recorded before the reset because its found text is read from the hotkey about
    // to be cleared. That text is the canonical form, which may differ from the stored spelling.
    reject("quicknote_hotkey", s.quicknote_hotkey->canonical_text(),
           "same as the dictation hotkey");
    s.quicknote_hotkey.reset();
  }
  // By now a clashing quicknote hotkey has been cleared, and an empty optional does not equal a
  // set one. If all three hotkeys are equal, this one is still rejected through the comparison
  // with the dictation hotkey.
  if (s.sticky_board_hotkey &&
      (*s.sticky_board_hotkey == s.hotkey || s.sticky_board_hotkey == s.quicknote_hotkey)) {
    reject("sticky_board_hotkey", s.sticky_board_hotkey->canonical_text(),
           "same as another Quendrile hotkey");
    s.sticky_board_hotkey.reset();
  }
  // The desktop's key tap takes the cancel key while a dictation runs, so a cancel key that the
  // dictation hotkey presses would be taken from the hotkey itself. Escape takes its place,
  // unless the hotkey presses that too.
  if (platform_ == Platform::linux && s.cancel_key && presses_cancel_key(s.hotkey, *s.cancel_key)) {
    reject("cancel_key", std::string(names::of(*s.cancel_key)), kCancelKeyOfHotkey);
    s.cancel_key = CancelKey::escape;
    if (presses_cancel_key(s.hotkey, *s.cancel_key)) s.cancel_key.reset();
  }
}

// "off", "forever" or a number of days from 1 to 3650 followed by "d".
std::optional<HistoryRetention> parse_retention(std::string_view text) {
  if (text == "off") return HistoryRetention::off();
  if (text == "forever") return HistoryRetention::forever();
  // The unit is required, so "30" is refused. A lone "d" leaves no digits, which `parse_unsigned`
  // refuses in turn.
  if (text.empty() || text.back() != 'd') return std::nullopt;
  const std::optional<std::uint64_t> days =
      parse_unsigned(text.substr(0, text.size() - 1), std::numeric_limits<std::uint16_t>::max());
  // "0d" is refused rather than read as off, and "3651d" is over the limit. The bound of 3650 also
  // makes the 16-bit cast below lossless.
  if (!days || *days < 1 || *days > 3650) return std::nullopt;
  return HistoryRetention::of_days(static_cast<std::uint16_t>(*days));
}

void Loader::examine_hotkey() {
  examine("hotkey", [&](const std::string& text) -> std::optional<std::string> {
    // The text is parsed as stored, without the trimming and the "none" handling of the optional
    // hotkeys, since this field has no empty state. On failure the platform's default hotkey
    // stays.
    auto parsed = Hotkey::parse(text, platform_);
    if (!parsed) return std::string(message(parsed.error(), platform_));
    report_.settings.hotkey = *parsed;
    return std::nullopt;
  });
}

void Loader::examine_language() {
  examine("language", [&](const std::string& text) -> std::optional<std::string> {
    if (std::find(kLanguages.begin(), kLanguages.end(), text) == kLanguages.end()) {
      return "unsupported language, expected one of " + quoted_list(kLanguages);
    }
    report_.settings.language = text;
    return std::nullopt;
  });
}

void Loader::examine_input_device() {
  examine("input_device", [&](const std::string& text) -> std::optional<std::string> {
    // Blank text is the only thing refused; any other text is kept as it is, with no check here
    // that such a device exists.
    if (unicode::is_blank(text)) return std::string("expected a device id or \"system\"");
    report_.settings.input_device = text;
    return std::nullopt;
  });
}

void Loader::examine_history_retention() {
  examine("history_retention", [&](const std::string& text) -> std::optional<std::string> {
    auto retention = parse_retention(text);
    if (!retention) {
      // An unreadable value keeps history as a new library does: falling back to "off" would
      // hide what was kept and stop keeping more.
      report_.settings.history_retention = HistoryRetention::of_days(kUnreadableRetentionDays);
      return std::string("expected off, forever, or Nd (1-3650)");
    }
    report_.settings.history_retention = *retention;
    return std::nullopt;
  });
}

void Loader::examine_cancel_key() {
  examine("cancel_key", [&](const std::string& text) -> std::optional<std::string> {
    Settings& s = report_.settings;
    const std::string_view trimmed = unicode::trim_white_space(text);
    // The words for "no cancel key" are matched before parsing. Blank text is not among them,
    // unlike for the optional hotkeys, and goes on to `parse_cancel_key`.
    if (ascii_iequals(trimmed, "off") || ascii_iequals(trimmed, "none")) {
      s.cancel_key.reset();
      return std::nullopt;
    }
    auto key = parse_cancel_key(trimmed);
    if (!key) return std::string(kCancelKeyReason);
    s.cancel_key = *key;
    return std::nullopt;
  });
}

void Loader::examine_sticky_fade_days() {
  examine("sticky_fade_days", [&](const std::string& text) -> std::optional<std::string> {
    // The wide limit lets numbers that are merely too large reach the range check and get its
    // clearer reason. "400" is told about the 365 limit, while "5000000000" does not fit 32 bits
    // and is reported as not a whole number of days.
    const auto days =
        parse_unsigned(unicode::trim_white_space(text), std::numeric_limits<std::uint32_t>::max());
    if (!days) return std::string("expected a whole number of days");
    if (*days > 365) return std::string("0 (never) or at most 365");
    report_.settings.sticky_fade_days = static_cast<std::uint32_t>(*days);
    return std::nullopt;
  });
}

LoadReport Loader::run() {
  Settings& s = report_.settings;
  examine_hotkey();
  examine_enum("trigger_mode", std::array{TriggerMode::toggle, TriggerMode::push_to_talk},
               s.trigger_mode, "expected toggle or push_to_talk");
  examine_language();
  examine_enum("insertion_mode", std::array{InsertionMode::direct, InsertionMode::clipboard},
               s.insertion_mode, "expected direct or clipboard");
  examine_processing_mode();
  examine_overrides("app_context", s.app_context, &app_context::load_overrides);
  examine_overrides("tone", s.tone, &tone::load_overrides);
  examine_input_device();
  examine_history_retention();
  examine_bool("launch_at_login", s.launch_at_login);
  examine_bool("launch_at_login_synced", s.launch_at_login_synced);
  examine_bool("first_run_pending", s.first_run_pending);
  examine_bool("sound_feedback", s.sound_feedback);
  examine_bool("voice_bar", s.voice_bar);
  // Any stored text is accepted, even an empty one, so the only issue this key can raise is that
  // it is missing.
  examine("input_device_recent", [&](const std::string& text) -> std::optional<std::string> {
    s.input_device_recent = text;
    return std::nullopt;
  });
  examine_cancel_key();
  examine_bool("cloud_dictation", s.cloud_dictation);
  examine_enum("local_asr_engine", std::array{LocalAsrEngine::whisper, LocalAsrEngine::qwen},
               s.local_asr_engine, "expected whisper or qwen");
  examine_enum("appearance", std::array{Appearance::system, Appearance::light, Appearance::dark},
               s.appearance, "expected system, light, or dark");
  examine_optional_hotkey("quicknote_hotkey", s.quicknote_hotkey);
  examine_optional_hotkey("sticky_board_hotkey", s.sticky_board_hotkey);
  examine_sticky_fade_days();

  // Must stay after the examining of all three hotkeys and the cancel key; run earlier, it would
  // compare defaults that a later step replaces.
  apply_conflict_rules();
  // A member is not moved implicitly on return, so without std::move the whole report would be
  // copied.
  return std::move(report_);
}

}  // namespace

std::vector<Issue> LoadReport::user_visible() const {
  std::vector<Issue> visible;
  std::copy_if(issues.begin(), issues.end(), std::back_inserter(visible),
               [](const Issue& issue) { return issue.user_visible(); });
  return visible;
}

LoadReport load(const StoredSettings& stored, Platform platform) {
  return Loader(stored, platform).run();
}

}  // namespace quendrile
