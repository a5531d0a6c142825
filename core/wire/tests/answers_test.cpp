// The typed rows of the list answers and the settings-load answer: members, omissions and
// key orders.
#include "core/wire/answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/load.h"

namespace quendrile::wire {
namespace {

// Compares whole texts, so one comparison pins key order, escapes and left-out members together.
// Absent optional values must vanish from the text, not appear as null, while a count of 0 and a
// time of -1 must stay.
TEST(RowAnswers, GoldenTexts) {
  struct Case {
    json::Tree answer;
    std::string text;
  };
  const std::vector<Case> cases = {
      // A term without reading and heard forms: exactly four members.
      {answer::entries(
           {DictEntryOut::from({7, "en", "Quendrile", std::nullopt, std::nullopt, 100})}),
       R"({"entries":[{"created_at":100,"id":7,"lang":"en","term":"Quendrile"}]})"},
      {answer::entries({DictEntryOut::from({8, "*", "가", "ga", "ka\nkah", -1})}),
       R"({"entries":[{"created_at":-1,"id":8,"lang":"*","reading":"ga","replaces":"ka\nkah",)"
       R"("term":"가"}]})"},
      {answer::entries(std::vector<DictEntryOut>{}), R"({"entries":[]})"},
      // A snippet that never fired has no last_fired_at.
      {answer::entries({SnippetOut{3, "en", "my sig", "Best,\tMe", 0, std::nullopt},
                        SnippetOut{4, "*", "addr", "Main St", 1, 1700000000}}),
       R"({"entries":[{"body":"Best,\tMe","fired_count":0,"id":3,"lang":"en","trigger":"my sig"},)"
       R"({"body":"Main St","fired_count":1,"id":4,"lang":"*","last_fired_at":1700000000,)"
       R"("trigger":"addr"}]})"},
      {answer::models({ModelOut::from({"ggml-base", "1.2", "sha256:ab", 147951465, 1700000000})}),
       R"({"models":[{"checksum":"sha256:ab","installed_at":1700000000,"name":"ggml-base",)"
       R"("size_bytes":147951465,"version":"1.2"}]})"},
      {answer::models({}), R"({"models":[]})"},
  };
  // EXPECT_EQ does not stop the loop, so one wrong text does not hide the results of later cases.
  for (const auto& c : cases) EXPECT_EQ(answer_text(c.answer), c.text);
}

// Walks through the three states of the raw text: absent, equal to the final text, and different
// from it. Only the last one may produce a "diff" member.
TEST(RowAnswers, HistoryEntriesCarryTheCleanUpDifference) {
  // Without raw text: neither raw nor diff.
  EXPECT_EQ(answer_text(answer::entries({HistoryEntryOut::from(
                {1, "Hello there.", std::nullopt, "en", "exact_clean", 50})})),
            R"({"entries":[{"created_at":50,"id":1,"lang":"en","mode":"exact_clean",)"
            R"("text":"Hello there."}]})");
  // Raw text equal to the text: raw, but no parts.
  EXPECT_EQ(answer_text(answer::entries(
                {HistoryEntryOut::from({2, "same words", "same words", "auto", "verbatim", 51})})),
            R"({"entries":[{"created_at":51,"id":2,"lang":"auto","mode":"verbatim",)"
            R"("raw":"same words","text":"same words"}]})");
  // A clean-up that cut a filler: the parts in text order, kind words "same", "cut", "add".
  const HistoryEntryOut cut =
      HistoryEntryOut::from({3, "so we start", "um so we start", "en", "exact_clean", 52});
  // Stops here on an empty list, because the loop below would then check no kind word at all.
  ASSERT_FALSE(cut.diff.empty());
  // Gathers only the removed parts, each in brackets, for the search below and for the failure
  // message. A removal split between two parts would give "[u][m]" and fail, since "um" must lie
  // within one cut part.
  std::string joined;
  for (const DiffPartOut& part : cut.diff) {
    EXPECT_TRUE(part.k == "same" || part.k == "cut" || part.k == "add") << part.k;
    if (part.k == "cut") joined += "[" + part.t + "]";
  }
  EXPECT_NE(joined.find("um"), std::string::npos) << joined;
  // Only the start and the end of the text are compared, so the test does not fix how the
  // difference is divided into parts. The start still shows that "diff" comes right after
  // "created_at".
  const std::string text = answer_text(answer::entries({cut}));
  EXPECT_TRUE(text.starts_with(R"({"entries":[{"created_at":52,"diff":[{"k":")")) << text;
  EXPECT_TRUE(text.ends_with(R"("id":3,"lang":"en","mode":"exact_clean","raw":"um so we start",)"
                             R"("text":"so we start"}]})"))
      << text;
}

// Sends the same stored values through settings_load_answer and, further down, through load and
// save, whose results serve as the expected values. Of the five stored values only "sometimes" is
// refused.
TEST(SettingsLoadAnswer, SmallStoredSetWithOneBadValue) {
  const StoredSettings stored = {{"trigger_mode", "sometimes"},
                                 {"language", "ko"},
                                 {"app_context", "com.apple.mail=chat;org.example.ed=code"},
                                 {"tone", "writing=formal"},
                                 {"history_retention", "30d"}};
  const SettingsLoadOut out = settings_load_answer(stored, Platform::macos);
  const std::string text = answer_text(out);
  // Parsed into an ordered tree because the order of keys in the text is itself under test.
  const json::OrderedTree tree = json::parse_ordered_tree(text);

  // Declaration order, not byte order.
  std::vector<std::string> top;
  for (const auto& [key, value] : tree.items()) top.push_back(key);
  EXPECT_EQ(top, (std::vector<std::string>{"settings", "reverted", "normalized_kv"}));
  std::vector<std::string> keys;
  for (const auto& [key, value] : tree["settings"].items()) keys.push_back(key);
  // Comparing the full list catches a missing, extra or moved key. The names are those of the
  // answer, not of the store: "trigger_mode" appears as "trigger" and "history_retention" as
  // "history".
  EXPECT_EQ(keys, (std::vector<std::string>{"hotkey",
                                            "trigger",
                                            "language",
                                            "insertion",
                                            "processing",
                                            "app_context",
                                            "tone",
                                            "input_device",
                                            "history",
                                            "launch_at_login",
                                            "launch_at_login_synced",
                                            "sound_feedback",
                                            "voice_bar",
                                            "input_device_recent",
                                            "cloud_dictation",
                                            "local_asr_engine",
                                            "cancel_key",
                                            "appearance",
                                            "quicknote_hotkey",
                                            "sticky_board_hotkey",
                                            "sticky_fade_days",
                                            "first_run_pending"}));

  // The refused value is listed and takes its default; missing keys are not listed.
  const LoadReport report = load(stored, Platform::macos);
  // An ASSERT, because element 0 is read just below and must exist.
  ASSERT_EQ(report.user_visible().size(), 1u);
  // The reason is taken from the report, so its wording can change without breaking this test.
  // Writing it through json::write_compact adds the quotes and escapes that the answer's text has.
  EXPECT_EQ(json::write_compact(tree["reverted"]),
            R"([{"key":"trigger_mode","kind":"invalid","found":"sometimes","reason":)" +
                json::write_compact(json::Tree(*report.user_visible()[0].reason)) + "}]");
  const auto& s = tree["settings"];
  // "push_to_talk" is the fallback for the refused value. The language and history come from the
  // store, while the cancel key, quick note hotkey and fade days were not stored and show their
  // defaults.
  EXPECT_EQ(s["trigger"], "push_to_talk");
  EXPECT_EQ(s["language"], "ko");
  EXPECT_EQ(s["history"], "30d");
  EXPECT_EQ(s["cancel_key"], "escape");
  EXPECT_EQ(s["quicknote_hotkey"], "none");
  EXPECT_EQ(s["sticky_fade_days"], 14);
  // The expected hotkey is computed from the macOS defaults, so the test holds no literal that
  // must follow a changed default.
  EXPECT_EQ(s["hotkey"], json::OrderedTree(save(Settings::defaults(Platform::macos)).at("hotkey")));

  // Built-in applications first in table order, then other overrides with their id as label.
  const auto& apps = s["app_context"];
  // Two overrides are stored but only one row is added: com.apple.mail changes its built-in row,
  // while org.example.ed is not built in and gets a row of its own. The size must hold before the
  // rows are indexed.
  ASSERT_EQ(apps.size(), builtin_apps().size() + 1);
  for (std::size_t i = 0; i < builtin_apps().size(); ++i) {
    const BuiltinApp& app = builtin_apps()[i];
    EXPECT_EQ(apps[i]["bundle_id"], std::string(app.bundle_id));
    EXPECT_EQ(apps[i]["label"], std::string(app.label));
    // True for the mail row only; the other built-in rows must report false.
    EXPECT_EQ(apps[i]["overridden"], app.bundle_id == "com.apple.mail");
  }
  EXPECT_EQ(json::write_compact(apps.back()),
            R"({"bundle_id":"org.example.ed","label":"org.example.ed","category":"code",)"
            R"("overridden":true})");
  // Finds the row by its id, so the check does not depend on where mail stands among the built-in
  // applications.
  const auto mail = std::find_if(apps.begin(), apps.end(),
                                 [](const auto& a) { return a["bundle_id"] == "com.apple.mail"; });
  // Stops before the iterator is dereferenced if no row matched.
  ASSERT_NE(mail, apps.end());
  EXPECT_EQ((*mail)["category"], "chat");

  // Only "writing" was stored, so "chat" keeps its default tone and is not marked as overridden.
  EXPECT_EQ(json::write_compact(s["tone"]),
            R"([{"category":"chat","tone":"as_spoken","overridden":false},)"
            R"({"category":"writing","tone":"formal","overridden":true}])");

  // The normalized stored form: all keys, in key order, as the settings core saves them.
  const StoredSettings normalized = save(report.settings);
  // Equal sizes, strictly rising keys and a successful lookup of each key together prove that both
  // hold the same set; a key unknown to `normalized` makes at() throw.
  EXPECT_EQ(tree["normalized_kv"].size(), normalized.size());
  // Starts empty, so the first comparison holds for any key that is not empty.
  std::string previous;
  for (const auto& [key, value] : tree["normalized_kv"].items()) {
    EXPECT_LT(previous, key);
    previous = key;
    EXPECT_EQ(value, normalized.at(key));
  }
  EXPECT_EQ(tree["normalized_kv"]["trigger_mode"], "push_to_talk");
}

}  // namespace
}  // namespace quendrile::wire
