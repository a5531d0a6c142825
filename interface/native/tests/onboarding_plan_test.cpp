/*
 * Checks how a plan answer, as JSON text or as a decoded value, becomes an OnboardingPlan. Two
 * tests feed it real core answers and compare the result with the core's own tables or with the
 * raw answer. The others start from a small hand-built plan, change a member or two and decode it
 * again, so a failure points at the changed member. Between them they cover the English used when
 * copy groups are absent, the type errors that reject a whole plan, the lookup of the blocking
 * step and the filling of placeholders.
 */
#include "interface/native/onboarding_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/copy/home.h"
#include "core/copy/settings_copy.h"
#include "core/copy/status.h"
#include "core/onboarding/plan_answer.h"
#include "interface/native/decode_errors.h"
#include "interface/native/json_values.h"

namespace quendrile::native {
namespace {

using channel::Value;

// The core's real answer to a plan request, as JSON text.
std::string coreAnswer(const std::string& request) {
  const auto answer = onboarding::onboarding_plan_json(request);
  // A function that returns a value cannot use ASSERT, so a missing answer is recorded here and
  // the caller goes on with an empty object. That object has no platform, so decoding it throws a
  // TypeError and ends the test.
  EXPECT_TRUE(answer.has_value()) << request;
  return answer ? *answer : std::string("{}");
}

// A small valid plan to change member by member.
Value minimalPlan() {
  // The first step leaves out the optional members and the second carries required and
  // settings_target, so both shapes are decoded. The copy groups and hotkey_presets are left out
  // on purpose: the test for absent groups relies on that.
  return Value::map({
      {"platform", "macos"},
      {"ready", false},
      {"completed", 1},
      {"total", 2},
      {"blocking", "accessibility"},
      {"steps", Value::list({
                    Value::map({{"id", "microphone"},
                                {"status", "done"},
                                {"action", "none"},
                                {"title", "Microphone"},
                                {"why", "To hear you"}}),
                    Value::map({{"id", "accessibility"},
                                {"status", "todo"},
                                {"action", "open_settings"},
                                {"title", "Accessibility"},
                                {"why", "To type"},
                                {"required", true},
                                {"settings_target", "accessibility"}}),
                })},
  });
}

// Adds the member if the key is new and replaces it otherwise, so the same helper serves for a
// wrong type in a known member and for a group the small plan lacks.
Value with(Value plan, const std::string& key, Value value) {
  plan.asMap()[key] = std::move(value);
  return plan;
}

// The key has to match a member of the plan: erasing an unknown key changes nothing, and the plan
// would still decode.
Value without(Value plan, const std::string& key) {
  plan.asMap().erase(key);
  return plan;
}

// Changes the first step, the microphone one, and leaves the second valid. Passing an empty Value
// sets the member to null, which is how the table below expresses a step without an id or a why.
Value withStep(const std::string& key, Value value) {
  Value plan = minimalPlan();
  plan.asMap()["steps"].asList()[0].asMap()[key] = std::move(value);
  return plan;
}

TEST(OnboardingPlan, DecodesTheCoresAnswerInEveryLanguage) {
  for (const copy::Locale locale : copy::kLocales) {
    const std::string code(locale.code());
    SCOPED_TRACE(code);
    // The locale code is spliced between two literals: for en the request reads
    // {"platform":"macos","locale":"en"}.
    const OnboardingPlan plan = OnboardingPlan::fromJsonText(
        coreAnswer(R"({"platform":"macos","locale":")" + code + "\"}"));
    EXPECT_EQ(plan.platform, "macos");
    EXPECT_FALSE(plan.ready);
    EXPECT_EQ(plan.total, static_cast<std::int64_t>(plan.steps.size()));
    // These two must stop the test, because the next line dereferences both the optional and the
    // step pointer.
    ASSERT_TRUE(plan.blocking.has_value());
    ASSERT_NE(plan.blockingStep(), nullptr);
    EXPECT_EQ(plan.blockingStep()->id, *plan.blocking);

    const auto presets = onboarding::hotkey_presets(Platform::macos);
    EXPECT_EQ(plan.hotkeyPresets, std::vector<std::string>(presets.begin(), presets.end()));

    // Every text comes from the answer, in the answer's language.
    for (const copy::Entry& entry : copy::home_copy(locale)) {
      EXPECT_EQ(plan.text(entry.key), entry.text) << entry.key;
    }
    for (const copy::Entry& entry : copy::live_status_copy(locale)) {
      EXPECT_EQ(plan.live.text(entry.key), entry.text) << entry.key;
    }
    for (const copy::Entry& entry : copy::menu_copy(locale)) {
      EXPECT_EQ(plan.menu.text(entry.key), entry.text) << entry.key;
    }
    for (const copy::Entry& entry : copy::notice_copy(locale)) {
      EXPECT_EQ(plan.notices.text(entry.key), entry.text) << entry.key;
    }
    const auto settingsTexts = copy::settings_copy(locale);
    // Walks the keys that have a fallback on this side and looks each one up in the core's table,
    // so a key the core has dropped or renamed is caught here. A text the core has without a
    // fallback is not looked at.
    for (const CopyFallback& key : settingsTextFallbacks()) {
      const auto it = std::find_if(settingsTexts.begin(), settingsTexts.end(),
                                   [&](const copy::Entry& e) { return e.key == key.key; });
      ASSERT_NE(it, settingsTexts.end()) << key.key;
      EXPECT_EQ(plan.settings.text(key.key), it->text) << key.key;
    }
    // The option lists and the remaining groups are only checked for having arrived, not for their
    // contents.
    EXPECT_FALSE(plan.settings.languageOptions.empty());
    EXPECT_FALSE(plan.settings.processingOptions.empty());
    EXPECT_FALSE(plan.settings.appCategoryOptions.empty());
    EXPECT_FALSE(plan.settings.toneOptions.empty());
    EXPECT_FALSE(plan.settings.toneCategories.empty());
    EXPECT_FALSE(plan.recording.empty());
    EXPECT_FALSE(plan.shell.empty());
    EXPECT_FALSE(plan.keyboard.empty());
  }
}

TEST(OnboardingPlan, DecodesTheStepsOfTheAnswer) {
  // The answer is kept as a raw value and decoded from that same value, so the loop can compare
  // the two step by step, in order.
  const Value answer = valueFromJsonText(coreAnswer(
      R"({"platform":"macos","microphone":"granted","model":"downloading","model_progress":42})"));
  const OnboardingPlan plan = OnboardingPlan::fromJson(answer);
  const Value::List& steps = answer.find("steps")->asList();
  // Stops on a size mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(plan.steps.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const OnboardingStep& step = plan.steps[i];
    EXPECT_EQ(step.id, steps[i].find("id")->asText());
    EXPECT_EQ(step.status, steps[i].find("status")->asText());
    EXPECT_EQ(step.title, steps[i].find("title")->asText());
  }
  const auto microphone =
      std::find_if(plan.steps.begin(), plan.steps.end(),
                   [](const OnboardingStep& s) { return s.id == "microphone"; });
  ASSERT_NE(microphone, plan.steps.end());
  EXPECT_TRUE(microphone->isDone());
  // Finds the step by its state and not by its id, so the test does not depend on what the core
  // calls the model step. The 42 sent as model_progress must come back as that step's progress.
  const auto model = std::find_if(plan.steps.begin(), plan.steps.end(),
                                  [](const OnboardingStep& s) { return s.isDownloading(); });
  ASSERT_NE(model, plan.steps.end()) << "the downloading model is a step in progress";
  EXPECT_EQ(model->progress, 42);
}

TEST(OnboardingPlan, AbsentGroupsDecodeToTheEnglishCopy) {
  const OnboardingPlan plan = OnboardingPlan::fromJson(minimalPlan());
  // A default-constructed group holds the English texts, so equality shows that an absent group is
  // filled in and is not an error.
  EXPECT_EQ(plan.live, LiveStatusCopy());
  EXPECT_EQ(plan.menu, MenuCopy());
  EXPECT_EQ(plan.notices, NoticeCopy());
  EXPECT_EQ(plan.settings, SettingsCopy());
  EXPECT_TRUE(plan.recording.empty());
  EXPECT_TRUE(plan.shell.empty());
  EXPECT_TRUE(plan.keyboard.empty());
  EXPECT_TRUE(plan.hotkeyPresets.empty());
  // Not every home text has a fallback: a key without one yields an empty string, while label_done
  // below yields its English.
  EXPECT_EQ(plan.text("intro_title"), "");
  EXPECT_EQ(plan.text("label_done"), "DONE");
  EXPECT_EQ(plan.text("home_press_prefix"), "Press ");
  // The English of this system: no Mac key or settings in the fallbacks.
  EXPECT_EQ(plan.text("home_fn_notice_body"),
            "Letting go of this key {what}. Free it in your desktop\xE2\x80\x99s keyboard "
            "shortcuts, or pick a different shortcut below.");

  // Index 1 is the accessibility step. Its absent texts decode to empty strings, but absent
  // progress stays nullopt, so it cannot be mistaken for 0.
  const OnboardingStep& step = plan.steps[1];
  EXPECT_EQ(step.actionLabel, "");
  EXPECT_EQ(step.progress, std::nullopt);
  EXPECT_EQ(step.settingsTarget, "accessibility");
  EXPECT_EQ(step.settingsPath, "");
  EXPECT_FALSE(step.isDone());
  EXPECT_FALSE(step.isLocked());
}

TEST(OnboardingPlan, MissingOrMistypedMembersFailTheWholeDecode) {
  struct Case {
    const char* name;
    Value plan;
  };
  // Each row breaks one thing in a plan that is otherwise valid. Numbers are not converted: a
  // total of 2.0 is refused although it is whole, and so is a progress of 4.5.
  const Case cases[] = {
      {"no platform", without(minimalPlan(), "platform")},
      {"no ready", without(minimalPlan(), "ready")},
      {"no completed", without(minimalPlan(), "completed")},
      {"no total", without(minimalPlan(), "total")},
      {"no steps", without(minimalPlan(), "steps")},
      {"ready as text", with(minimalPlan(), "ready", "yes")},
      {"total as real", with(minimalPlan(), "total", 2.0)},
      {"steps as map", with(minimalPlan(), "steps", Value::map({}))},
      {"blocking as integer", with(minimalPlan(), "blocking", 3)},
      {"home text as integer", with(minimalPlan(), "label_done", 1)},
      {"hotkey presets as text", with(minimalPlan(), "hotkey_presets", "Fn")},
      {"live as text", with(minimalPlan(), "live", "Ready")},
      {"live text as number", with(minimalPlan(), "live", Value::map({{"ready", 1}}))},
      {"menu as list", with(minimalPlan(), "menu", Value::list({}))},
      {"notices as boolean", with(minimalPlan(), "notices", true)},
      {"settings as text", with(minimalPlan(), "settings", "x")},
      {"recording value as integer", with(minimalPlan(), "recording", Value::map({{"a", 1}}))},
      {"shell as list", with(minimalPlan(), "shell", Value::list({"a"}))},
      {"keyboard value as null", with(minimalPlan(), "keyboard", Value::map({{"qd.a", Value()}}))},
      {"step without id", withStep("id", Value())},
      {"step without why", withStep("why", Value())},
      {"step title as integer", withStep("title", 5)},
      {"step required as text", withStep("required", "yes")},
      {"step progress as real", withStep("progress", 4.5)},
      {"step settings_target as boolean", withStep("settings_target", false)},
      {"step not a map", with(minimalPlan(), "steps", Value::list({"microphone"}))},
      {"plan not a map", Value::list({})},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(OnboardingPlan::fromJson(c.plan), TypeError) << c.name;
  }
  // Text that is not complete JSON fails with the same exception type as a mistyped member, so a
  // caller has one type to catch.
  EXPECT_THROW(OnboardingPlan::fromJsonText("{\"platform\":"), TypeError);
  // The unchanged plan must decode; otherwise the throws above could come from the base plan and
  // prove nothing about the changed members.
  EXPECT_NO_THROW(OnboardingPlan::fromJson(minimalPlan()));
}

TEST(OnboardingPlan, HotkeyPresetsKeepTheirTextItemsInOrder) {
  // Inside the list the decoder is lenient: 4 and the null are skipped and the two texts keep
  // their order. A preset member that is not a list at all still fails the decode, as the table
  // above shows.
  const OnboardingPlan plan = OnboardingPlan::fromJson(
      with(minimalPlan(), "hotkey_presets", Value::list({"Fn", 4, "RightAlt", Value()})));
  EXPECT_EQ(plan.hotkeyPresets, (std::vector<std::string>{"Fn", "RightAlt"}));
}

TEST(OnboardingPlan, BlockingStepIsTheFirstStepWithTheBlockingId) {
  struct Case {
    const char* name;
    Value blocking;
    std::optional<std::string> expectedTitle;
  };
  // The appended step repeats the id accessibility under another title, so comparing titles tells
  // which of the two was found.
  Value plan = minimalPlan();
  plan.asMap()["steps"].asList().push_back(Value::map({{"id", "accessibility"},
                                                       {"status", "todo"},
                                                       {"action", "none"},
                                                       {"title", "Second"},
                                                       {"why", "-"}}));
  const Case cases[] = {
      {"named step", "accessibility", "Accessibility"},
      {"no such step", "keyboard", std::nullopt},
      {"null blocking", Value(), std::nullopt},
  };
  for (const Case& c : cases) {
    const OnboardingPlan decoded = OnboardingPlan::fromJson(with(plan, "blocking", c.blocking));
    const OnboardingStep* step = decoded.blockingStep();
    // An empty expected title stands for no step: both an id that no step has and a null blocking
    // member must give a null pointer, not an exception.
    if (c.expectedTitle) {
      ASSERT_NE(step, nullptr) << c.name;
      EXPECT_EQ(step->title, *c.expectedTitle) << c.name;
    } else {
      EXPECT_EQ(step, nullptr) << c.name;
    }
  }
}

TEST(OnboardingPlan, SayFillsTheShellTextsPlaceholders) {
  const OnboardingPlan plan = OnboardingPlan::fromJson(with(
      minimalPlan(), "shell",
      Value::map({{"greeting", "{name}, {name}!"}, {"count", "{count} of {total} in {unit}"}})));
  struct Case {
    const char* key;
    std::vector<std::pair<std::string, Value>> values;
    const char* expected;
  };
  // A key the shell group lacks gives an empty text, and a placeholder without a value stays as
  // written. An inserted value is not scanned again, so a name of {name} does not loop. Reals keep
  // their fraction: 4.0 is written as 4.0, while the integer 3 is written as 3.
  const Case cases[] = {
      {"missing", {{"name", "x"}}, ""},
      {"greeting", {}, "{name}, {name}!"},
      {"greeting", {{"name", "Ana"}}, "Ana, Ana!"},
      {"greeting", {{"name", "{name}"}}, "{name}, {name}!"},
      {"count", {{"count", 3}, {"total", 2.5}}, "3 of 2.5 in {unit}"},
      {"count", {{"count", -12}, {"total", 4.0}, {"unit", "s"}}, "-12 of 4.0 in s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plan.say(c.key, c.values), c.expected) << c.key;
  }
}

}  // namespace
}  // namespace quendrile::native
