// Property: for many generated valid records, save then load gives the same record and no
// user-visible issue, on every platform.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/settings/load.h"

namespace quendrile {
namespace {

// Builds random records that load() must accept without changing a value, so the limits used here
// have to follow those of the loader. The draws come from one seeded engine, which makes a run
// repeatable with the same standard library; the distribution's exact results may differ in
// another.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  Settings record(Platform platform) {
    Settings s = Settings::defaults(platform);
    s.hotkey = hotkey(platform);
    // The count must not exceed the number of enumerators, since pick() casts a number from 0 to
    // count - 1 straight to the enum.
    s.trigger_mode = pick<TriggerMode>(2);
    s.language = std::vector<std::string>{"auto", "en", "ko", "es", "ja", "zh"}[below(6)];
    s.insertion_mode = pick<InsertionMode>(2);
    s.processing_mode = pick<ProcessingMode>(3);
    // Makes up to three entries; a repeated id overwrites the earlier one.
    for (size_t i = below(4); i > 0; --i) s.app_context[bundle_id()] = pick<AppCategory>(5);
    if (chance()) s.tone["chat"] = pick<PolishTone>(4);
    if (chance()) s.tone["writing"] = pick<PolishTone>(4);
    // The outer spaces test that a device id is stored untrimmed. word() is never empty, so the id
    // cannot be blank.
    s.input_device = chance() ? "system" : " " + word() + " ";
    switch (below(3)) {
      case 0:
        s.history_retention = HistoryRetention::off();
        break;
      case 1:
        s.history_retention = HistoryRetention::forever();
        break;
      default:
        // Gives 1 to 3650, the accepted range, which fits the 16-bit parameter.
        s.history_retention = HistoryRetention::of_days(static_cast<uint16_t>(1 + below(3650)));
    }
    s.launch_at_login = chance();
    s.launch_at_login_synced = chance();
    s.sound_feedback = chance();
    s.voice_bar = chance();
    s.input_device_recent = chance() ? "" : word() + "," + word();
    s.cloud_dictation = chance();
    s.local_asr_engine = pick<LocalAsrEngine>(2);
    s.cancel_key = below(4) == 3 ? std::nullopt : std::optional(pick<CancelKey>(3));
    s.appearance = pick<Appearance>(3);
    if (chance()) {
      Hotkey h = hotkey(platform);
      // An equal hotkey would be refused as a conflict on loading, so the quick note stays unset.
      // The dictation hotkey must be drawn before this point.
      if (!(h == s.hotkey)) s.quicknote_hotkey = h;
    }
    if (chance()) {
      Hotkey h = hotkey(platform);
      // The optional is tested before it is dereferenced, as there may be no quick note.
      if (!(h == s.hotkey) && !(s.quicknote_hotkey && h == *s.quicknote_hotkey)) {
        s.sticky_board_hotkey = h;
      }
    }
    s.sticky_fade_days = static_cast<uint32_t>(below(366));
    s.first_run_pending = chance();
    return s;
  }

 private:
  // The distribution includes both ends, hence n - 1. n must not be 0, because the subtraction
  // would wrap to the largest size_t.
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance() { return below(2) == 0; }
  template <class E>
  E pick(size_t count) {
    return static_cast<E>(below(count));
  }

  std::string word() {
    // No piece holds "=" or ";", which would split an override entry, and none has outer spaces,
    // which trimming would remove.
    static const std::vector<std::string> pieces = {"mic", "USB", "\xea\xb0\x80", "a b", "x.y",
                                                    "-",   "9",   "\xc3\xa9"};
    std::string out = pieces[below(pieces.size())];
    for (size_t i = below(3); i > 0; --i) out += pieces[below(pieces.size())];
    return out;
  }

  std::string bundle_id() {
    if (below(3) == 0) return std::string(builtin_apps()[below(builtin_apps().size())].bundle_id);
    return "org." + word();
  }

  // A valid hotkey for the platform, built from parts and filtered through the parser so that
  // reserved and single typing modifiers are regenerated.
  Hotkey hotkey(Platform platform) {
    // The empty key leaves a hotkey of modifiers alone, such as "ralt", which is valid, or "ctrl",
    // which is redrawn.
    static const std::vector<std::string> keys = {"",      "A",      "z",    "5",      "f1", "F24",
                                                  "space", "Pageup", "left", "Delete", "tab"};
    static const std::vector<std::string> modifiers = {"cmd",  "ctrl", "alt", "shift",
                                                       "ralt", "fn",   "Win", "Option"};
    // There is no limit on attempts; the loop ends because accepted draws keep turning up.
    while (true) {
      std::string text;
      for (size_t i = 1 + below(3); i > 0; --i) {
        if (!text.empty()) text += "+";
        text += modifiers[below(modifiers.size())];
      }
      const std::string& key = keys[below(keys.size())];
      if (!key.empty()) text += "+" + key;
      auto parsed = Hotkey::parse(text, platform);
      if (parsed) return *parsed;
    }
  }

  std::mt19937 rng_;
};

TEST(SettingsRoundTrip, SaveThenLoadGivesTheSameRecord) {
  Generator generate(20261216);
  for (int i = 0; i < 2000; ++i) {
    const auto platform = static_cast<Platform>(i % 4);
    const Settings record = generate.record(platform);
    const StoredSettings stored = save(record);
    const LoadReport report = load(stored, platform);
    // Runs before the stricter check below so that a refused value is reported with its key and
    // text.
    ASSERT_TRUE(report.user_visible().empty())
        << "case " << i << ": " << report.user_visible().front().key << " "
        << *report.user_visible().front().found;
    ASSERT_TRUE(report.issues.empty()) << "case " << i;
    ASSERT_EQ(report.settings, record) << "case " << i;
  }
}

}  // namespace
}  // namespace quendrile
