// The settings family through store_exec_json: stored settings, the first-run shortcut,
// installed models and the schema number.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/storage/testing/store_rows.h"
#include "core/store_bridge/tests/support.h"

namespace quendrile::store_bridge::testing {
namespace {

using storage::testing::upsert_model;
using ::testing::StartsWith;

// Writes go through a settings_set request, while stored reads the store directly, so a test
// compares what was really written with what the request answered.
class SettingsOps : public StoreBridgeTest {
 protected:
  Outcome set(const std::string& key, const std::string& value,
              const std::string& platform = "macos") {
    // Built as a tree and then dumped, so quotes or other special characters in a key or value are
    // escaped and reach the operation unchanged.
    json::Tree request = {
        {"op", "settings_set"}, {"key", key}, {"value", value}, {"platform", platform}};
    return run(request.dump());
  }
  std::optional<std::string> stored(const char* key) { return store.get_setting(key); }
};

// Compares the complete answers, so a new seed setting or a raised schema number has to be entered
// here as well.
TEST_F(SettingsOps, ANewDatabaseHoldsOnlyItsSeedSettings) {
  EXPECT_EQ(run(R"({"op":"settings_get_all"})"),
            answer(R"({"kv":{"cloud_dictation":"true","first_run_pending":"true",)"
                   R"("history_retention":"30d"}})"));
  EXPECT_EQ(run(R"({"op":"schema_version"})"), answer(R"({"schema_version":19})"));
  EXPECT_EQ(run(R"({"op":"model_list"})"), answer(R"({"models":[]})"));
}

TEST_F(SettingsOps, GetAllListsTheKnownKeysAsSent) {
  ASSERT_TRUE(set("voice_bar", "1").ok);
  ASSERT_TRUE(set("language", "ko").ok);
  // Written past the request, because settings_set refuses a key it doesn't know. The row is in
  // the table, yet the answer below leaves it out.
  store.set_setting("not_a_setting", "x");  // rows of other keys are not answered
  EXPECT_EQ(run(R"({"op":"settings_get_all"})"),
            answer(R"({"kv":{"cloud_dictation":"true","first_run_pending":"true",)"
                   R"("history_retention":"30d","language":"ko","voice_bar":"1"}})"));
}

// Rows with two faults fix the order of the checks: "nope" on "freebsd" reports the key, and
// "maybe" for voice_bar on "freebsd" reports the platform.
TEST_F(SettingsOps, SetChecksTheKeyThenThePlatformThenTheValue) {
  struct Case {
    const char* key;
    const char* value;
    const char* platform;
    std::optional<std::string> failure;  // none: stored as sent
  };
  // Keys are matched exactly. A capital letter or a trailing space makes an unknown setting, and
  // the message quotes the key as it was sent.
  const Case cases[] = {
      {"language", "en", "macos", std::nullopt},
      {"first_run_pending", "false", "macos", std::nullopt},
      {"sticky_fade_days", "30", "windows", std::nullopt},
      {"Language", "en", "macos", R"(unknown setting "Language")"},
      {"language ", "en", "macos", R"(unknown setting "language ")"},
      {"nope", "en", "freebsd", R"(unknown setting "nope")"},
      {"voice_bar", "maybe", "freebsd",
       R"(unknown platform "freebsd" (expected macos|windows|ios|android|linux))"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = set(c.key, c.value, c.platform);
    if (!c.failure) {
      EXPECT_EQ(outcome, answer(R"({"ok":true})")) << c.key;
      EXPECT_EQ(stored(c.key), c.value) << c.key;
    } else {
      EXPECT_EQ(outcome, failure(*c.failure)) << c.key;
    }
  }
}

TEST_F(SettingsOps, RefusedValuesAreNotStored) {
  // Mixes history_retention, which a new database already holds, with keys it has no row for, so
  // both an old value and a missing one must survive the refusal.
  for (const char* key : {"voice_bar", "trigger_mode", "history_retention", "hotkey"}) {
    const std::optional<std::string> before = stored(key);
    const Outcome outcome = set(key, "not a value at all");
    EXPECT_FALSE(outcome.ok) << key;
    // Only the start is compared, since the reason after the colon may differ from key to key.
    EXPECT_THAT(outcome.text, StartsWith("rejected " + std::string(key) + ": ")) << key;
    EXPECT_EQ(stored(key), before) << key;
  }
}

// The change is checked against the other stored settings: a shortcut already used by another
// setting is refused.
TEST_F(SettingsOps, AShortcutTakenByAnotherSettingIsRefused) {
  ASSERT_EQ(set("quicknote_hotkey", "Control+Shift+K"), answer(R"({"ok":true})"));
  EXPECT_EQ(set("hotkey", "Control+Shift+K"), failure("rejected hotkey: same as quicknote_hotkey"));
  // The clash is found before anything is written. The next request differs only in its last key,
  // J for K, and is accepted, so it was the shared shortcut that caused the refusal.
  EXPECT_EQ(stored("hotkey"), std::nullopt);
  EXPECT_EQ(set("hotkey", "Control+Shift+J"), answer(R"({"ok":true})"));
}

// A shortcut is chosen only if the flag is exactly "true" and none is stored yet. Each row sends
// its request twice to show that the first choice stays.
TEST_F(SettingsOps, FirstRunHotkeyChoosesOnceAndOnlyWhilePending) {
  struct Case {
    const char* name;
    std::optional<const char*> pending;  // the stored first_run_pending; none: no row
    std::optional<const char*> hotkey;   // a shortcut already stored
    const char* probe;                   // platform and keyboard probe members
    const char* answer;
    std::optional<std::string> stored_after;
  };
  // On macos the choice is Fn, unless the probe says that fn doesn't reach apps or that globe
  // switches between two input sources; then it is RightAlt, as on windows. Leaving out
  // fn_reaches_apps counts as reachable. The flag "TRUE" doesn't count as pending.
  const Case cases[] = {
      {"macos default",
       "true",
       {},
       R"("platform":"macos","input_sources":1,)"
       R"("globe_switches_input_source":false)",
       R"({"applied":true,"hotkey":"Fn"})",
       "Fn"},
      {"fn does not reach apps",
       "true",
       {},
       R"("platform":"macos","input_sources":1,)"
       R"("globe_switches_input_source":false,"fn_reaches_apps":false)",
       R"({"applied":true,"hotkey":"RightAlt"})",
       "RightAlt"},
      {"globe switches two sources",
       "true",
       {},
       R"("platform":"macos","input_sources":2,)"
       R"("globe_switches_input_source":true)",
       R"({"applied":true,"hotkey":"RightAlt"})",
       "RightAlt"},
      {"globe does not switch",
       "true",
       {},
       R"("platform":"macos","input_sources":3,)"
       R"("globe_switches_input_source":false,"fn_reaches_apps":true)",
       R"({"applied":true,"hotkey":"Fn"})",
       "Fn"},
      {"windows",
       "true",
       {},
       R"("platform":"windows","input_sources":0,)"
       R"("globe_switches_input_source":false)",
       R"({"applied":true,"hotkey":"RightAlt"})",
       "RightAlt"},
      {"flag in capitals",
       "TRUE",
       {},
       R"("platform":"macos","input_sources":1,)"
       R"("globe_switches_input_source":false)",
       R"({"applied":false,"hotkey":null})",
       std::nullopt},
      {"flag cleared",
       "false",
       {},
       R"("platform":"macos","input_sources":1,)"
       R"("globe_switches_input_source":false)",
       R"({"applied":false,"hotkey":null})",
       std::nullopt},
      {"no flag row",
       std::nullopt,
       {},
       R"("platform":"macos","input_sources":1,)"
       R"("globe_switches_input_source":false)",
       R"({"applied":false,"hotkey":null})",
       std::nullopt},
      {"hotkey already stored", "true", "Control+Shift+K",
       R"("platform":"macos",)"
       R"("input_sources":1,"globe_switches_input_source":false)",
       R"({"applied":false,"hotkey":"Control+Shift+K"})", "Control+Shift+K"},
  };
  for (const Case& c : cases) {
    // Each row gets its own store, because a shortcut chosen in one row would stop the choice in
    // the next.
    storage::Store fresh = storage::Store::open_in_memory();
    if (c.pending) {
      fresh.set_setting("first_run_pending", *c.pending);
    } else {
      // A new store is seeded with the flag set to "true", so the row must be deleted to test its
      // absence; leaving it alone would test the pending case.
      fresh.connection().execute("DELETE FROM settings WHERE key = 'first_run_pending'");
    }
    if (c.hotkey) fresh.set_setting("hotkey", *c.hotkey);
    const std::string request = std::string(R"({"op":"first_run_hotkey",)") + c.probe + "}";
    EXPECT_EQ(exec(fresh, request), answer(c.answer)) << c.name;
    EXPECT_EQ(fresh.get_setting("hotkey"), c.stored_after) << c.name;
    // The flag is never changed, and a second call never chooses again.
    EXPECT_EQ(fresh.get_setting("first_run_pending"),
              c.pending ? std::optional<std::string>(*c.pending) : std::nullopt)
        << c.name;
    // After a first answer of applied true with Fn, the second is applied false with Fn. The flag
    // still says "true" then, so it is the stored shortcut that prevents another choice. With
    // nothing stored, both calls answer null.
    const std::string again = c.stored_after
                                  ? R"({"applied":false,"hotkey":")" + *c.stored_after + "\"}"
                                  : std::string(R"({"applied":false,"hotkey":null})");
    EXPECT_EQ(exec(fresh, request), answer(again)) << c.name;
  }
}

TEST_F(SettingsOps, FirstRunHotkeyRefusesAnUnknownPlatformBeforeWriting) {
  EXPECT_EQ(run(R"({"op":"first_run_hotkey","platform":"freebsd","input_sources":1,)"
                R"("globe_switches_input_source":false})"),
            failure(R"(unknown platform "freebsd" (expected macos|windows|ios|android|linux))"));
  // The flag is still pending in this new store, so a known platform would have led to a choice.
  // The missing row shows that the platform is checked first.
  EXPECT_EQ(stored("hotkey"), std::nullopt);
}

// whisper is inserted first and has the earlier install time, yet qwen is answered first, so the
// order follows the name and neither insertion nor install time.
TEST_F(SettingsOps, ModelListAnswersTheRowsByName) {
  upsert_model(store, "whisper", "v3", "abc", 1200, 50);
  upsert_model(store, "qwen", "0.6b", "def", 800, 60);
  EXPECT_EQ(run(R"({"op":"model_list"})"),
            answer(R"({"models":[{"checksum":"def","installed_at":60,"name":"qwen",)"
                   R"("size_bytes":800,"version":"0.6b"},{"checksum":"abc","installed_at":50,)"
                   R"("name":"whisper","size_bytes":1200,"version":"v3"}]})"));
}

}  // namespace
}  // namespace quendrile::store_bridge::testing
