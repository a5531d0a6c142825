/*
 * Checks how step_copy puts together the title, reason, button label and settings path of a step.
 * The tests separate what each part depends on: the path on action, target, platform and locale,
 * the label on action and target with its locale, the title and reason on step and locale alone.
 * Chosen combinations are listed with their exact texts, while the rules about independence and
 * absence are run over whole enums. An empty string stands for a part that is not there.
 */
#include "core/copy/step_copy.h"

#include <gtest/gtest.h>

#include "core/copy/shell.h"

namespace quendrile::copy {
namespace {

// The loops below cover just the platforms listed here, so a new one has to be added by hand,
// unlike the enums walked with names::values.
constexpr Platform kPlatforms[] = {Platform::macos, Platform::windows, Platform::ios,
                                   Platform::android};

// The step is the same in all rows because the path must come from the action and target. On
// macos, re-adding accessibility or input monitoring extends the path with instructions; re-adding
// the microphone gives the same plain path as opening the settings. Where a target has no path on
// a platform, as accessibility on windows, re-adding gives an empty string and not a lone
// instruction.
TEST(StepCopy, SettingsPathFollowsTheAction) {
  const struct {
    StepAction action;
    SettingsTarget target;
    Platform platform;
    Locale locale;
    std::string_view path;
  } cases[] = {
      // A plain trip to the settings.
      {StepAction::open_settings, SettingsTarget::microphone, Platform::macos, Locale::en,
       "System Settings › Privacy & Security › Microphone"},
      {StepAction::open_settings, SettingsTarget::keyboards, Platform::android, Locale::ko,
       "설정 › 시스템 › 언어 및 입력 › 화면 키보드"},
      {StepAction::open_settings, SettingsTarget::select_keyboard, Platform::android, Locale::en,
       ""},
      // Re-adding: the instruction on macos for the two permissions that need it.
      {StepAction::re_add_in_settings, SettingsTarget::accessibility, Platform::macos, Locale::en,
       "System Settings › Privacy & Security › Accessibility — select Quendrile, press −, then + "
       "and add it again"},
      {StepAction::re_add_in_settings, SettingsTarget::input_monitoring, Platform::macos,
       Locale::zh,
       "系统设置 › 隐私与安全性 › 输入监控 — 选中 Quendrile，按 − 删除，再按 + 重新添加"},
      // ... the plain path for every other target, and elsewhere.
      {StepAction::re_add_in_settings, SettingsTarget::microphone, Platform::macos, Locale::en,
       "System Settings › Privacy & Security › Microphone"},
      {StepAction::re_add_in_settings, SettingsTarget::microphone, Platform::windows, Locale::en,
       "Settings › Privacy & security › Microphone"},
      {StepAction::re_add_in_settings, SettingsTarget::accessibility, Platform::windows, Locale::en,
       ""},
      {StepAction::re_add_in_settings, SettingsTarget::input_monitoring, Platform::ios, Locale::ja,
       ""},
      {StepAction::re_add_in_settings, SettingsTarget::accessibility, Platform::android, Locale::ko,
       ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(step_copy(StepId::microphone, c.action, c.target, c.platform, c.locale).settings_path,
              c.path)
        << names::of(c.action) << " " << names::of(c.target) << " " << names::of(c.platform);
  }
}

TEST(StepCopy, OtherActionsHaveNoPath) {
  // Walks the whole enum, so an action added later is expected to have no path until it is named
  // in the exception below.
  for (StepAction action : names::values<StepAction>()) {
    if (action == StepAction::open_settings || action == StepAction::re_add_in_settings) continue;
    for (SettingsTarget target : names::values<SettingsTarget>()) {
      for (Platform p : kPlatforms) {
        EXPECT_EQ(step_copy(StepId::hotkey, action, target, p, Locale::en).settings_path, "")
            << names::of(action);
      }
    }
  }
}

// The special label needs both the action and the target. Opening settings for `keyboards` keeps
// "Open settings", and re-adding with `select_keyboard` keeps "Fix the permission". With the
// action `none` there is no label at all, even for `select_keyboard`.
TEST(StepCopy, ChooseKeyboardLabelOnlyForOpeningTheKeyboardChoice) {
  const struct {
    StepAction action;
    SettingsTarget target;
    Locale locale;
    std::string_view label;
  } cases[] = {
      {StepAction::open_settings, SettingsTarget::select_keyboard, Locale::en, "Choose keyboard"},
      {StepAction::open_settings, SettingsTarget::select_keyboard, Locale::ja, "キーボードを選ぶ"},
      {StepAction::open_settings, SettingsTarget::keyboards, Locale::en, "Open settings"},
      {StepAction::re_add_in_settings, SettingsTarget::select_keyboard, Locale::en,
       "Fix the permission"},
      {StepAction::wait, SettingsTarget::select_keyboard, Locale::ko, "받는 중"},
      {StepAction::none, SettingsTarget::select_keyboard, Locale::es, ""},
      {StepAction::none, SettingsTarget::microphone, Locale::zh, ""},
  };
  for (const auto& c : cases) {
    const StepCopy copy =
        step_copy(StepId::select_ime, c.action, c.target, Platform::android, c.locale);
    EXPECT_EQ(copy.action_label, c.label) << names::of(c.action);
  }
  // Having its own label does not give this target a path: it stays empty on macos too.
  const StepCopy keyboard = step_copy(StepId::select_ime, StepAction::open_settings,
                                      SettingsTarget::select_keyboard, Platform::macos, Locale::en);
  EXPECT_EQ(keyboard.settings_path, "");
}

TEST(StepCopy, TitleAndWhyDependOnStepAndLocaleOnly) {
  for (StepId step : names::values<StepId>()) {
    for (Locale locale : kLocales) {
      // The reference copy for this step and locale. The calls below use another target and run
      // through the actions and platforms, so a title or reason that varied with any of them would
      // differ from it.
      const StepCopy first =
          step_copy(step, StepAction::none, SettingsTarget::microphone, Platform::macos, locale);
      // Without these two checks, a step with no texts would pass the comparisons below as empty
      // against empty.
      EXPECT_FALSE(first.title.empty());
      EXPECT_FALSE(first.why.empty());
      for (StepAction action : names::values<StepAction>()) {
        for (Platform p : kPlatforms) {
          const StepCopy copy = step_copy(step, action, SettingsTarget::keyboards, p, locale);
          EXPECT_EQ(copy.title, first.title);
          EXPECT_EQ(copy.why, first.why);
        }
      }
    }
  }
}

// Looks for single words instead of the full sentence, so the wording may change as long as all
// three subjects stay in the English text. The search is case-sensitive.
TEST(StepCopy, SignInExplainsAccountAndPolishing) {
  const std::string_view why = step_copy(StepId::sign_in, StepAction::sign_in,
                                         SettingsTarget::microphone, Platform::macos, Locale::en)
                                   .why;
  EXPECT_NE(why.find("Cloud dictation"), std::string_view::npos);
  EXPECT_NE(why.find("account"), std::string_view::npos);
  EXPECT_NE(why.find("polishing"), std::string_view::npos);
}

}  // namespace
}  // namespace quendrile::copy
