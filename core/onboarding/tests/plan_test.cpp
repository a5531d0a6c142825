/*
 * Checks the rules by which plan() turns a ReadinessInput into an ordered list of steps with a
 * summary. Most tests start from all_done, change a few fields and compare the result, so that a
 * difference can be traced to those fields. Steps are flattened to short texts by describe, which
 * lets the tables state id, status, action and target in one string. The summary follows from the
 * steps: completed counts the done ones, blocking names the first one not done, and ready means
 * that none is left. The last two tests cover the parsing of permission and platform words.
 */
#include "core/onboarding/plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrile::onboarding {
namespace {

using S = StepStatusKind;
using A = StepAction;
using T = SettingsTarget;

// The looping tests run over these four platforms. linux, which the parse error also lists, is not
// among them.
constexpr Platform kPlatforms[] = {Platform::macos, Platform::windows, Platform::ios,
                                   Platform::android};

// Sets the finished value even in fields that the given platform ignores, so one function serves
// all platforms. Since no step is open, a test that spoils one field knows which step has to
// block. model_progress and cloud_polish keep their defaults.
ReadinessInput all_done(Platform platform) {
  ReadinessInput in;
  in.platform = platform;
  in.microphone = in.accessibility = in.input_monitoring = in.full_access =
      PermissionState::granted;
  in.ime_enabled = in.ime_selected = true;
  in.account_path = in.signed_in = true;
  in.model = ModelState::ready;
  in.hotkey = HotkeyState::ok;
  return in;
}

std::vector<std::string> ids(const Plan& p) {
  std::vector<std::string> out;
  for (const Step& s : p.steps) out.emplace_back(names::of(s.id));
  return out;
}

std::string describe(const Step& s) {
  std::string out = std::string(names::of(s.id)) + " " + std::string(names::of(s.status.kind));
  if (s.status.kind == S::in_progress) out += "(" + std::to_string(s.status.progress) + ")";
  out += " " + std::string(names::of(s.action.kind));
  if (s.action.target) out += "(" + std::string(names::of(*s.action.target)) + ")";
  return out;
}

TEST(Plan, StepsOfEachPlatformWithEveryConditionalStepPresent) {
  const struct {
    Platform platform;
    std::vector<std::string> steps;
  } cases[] = {
      {Platform::macos, {"microphone", "accessibility", "input_monitoring", "model", "hotkey"}},
      {Platform::windows, {"microphone", "model", "hotkey"}},
      {Platform::ios, {"microphone", "full_access", "model", "sign_in"}},
      {Platform::android, {"microphone", "enable_ime", "select_ime", "model", "sign_in"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(names::of(c.platform)));
    // The two extremes, everything done and nothing done, must give the same list: a finished step
    // stays in the plan and is not dropped. The braced form sets the platform alone and leaves the
    // other fields at their defaults.
    for (const ReadinessInput& in : {all_done(c.platform), ReadinessInput{c.platform}}) {
      ReadinessInput with_account = in;
      // The default input has no account path, and without it the sign_in step of ios and android
      // would be missing from the list.
      with_account.account_path = true;
      const Plan p = plan(with_account);
      EXPECT_EQ(ids(p), c.steps);
      EXPECT_EQ(p.total, c.steps.size());
      EXPECT_EQ(p.platform, c.platform);
      for (const Step& s : p.steps) EXPECT_TRUE(s.required) << describe(s);
    }
  }
}

TEST(Plan, PermissionStepsFollowTheirStateTable) {
  // Microphone and input monitoring are asked for in the app, the other two need the settings.
  const struct {
    // In the texts below, "@" marks the place of the settings target, which differs by step, and
    // nullptr means that the plan has no such step.
    PermissionState state;
    const char* in_app;       // microphone, input_monitoring
    const char* in_settings;  // accessibility, full_access
  } cases[] = {
      {PermissionState::not_determined, "todo request_in_app", "todo open_settings(@)"},
      {PermissionState::granted, "done none", "done none"},
      {PermissionState::denied, "todo open_settings(@)", "todo open_settings(@)"},
      {PermissionState::restricted, "locked contact_admin", "locked contact_admin"},
      {PermissionState::granted_but_not_working, "todo re_add_in_settings(@)",
       "todo re_add_in_settings(@)"},
      {PermissionState::not_applicable, nullptr, nullptr},
  };
  const struct {
    Platform platform;
    StepId id;
    // A pointer to member lets one loop set whichever permission the row is about.
    PermissionState ReadinessInput::*field;
    // The target word can differ from the step id: full_access on ios opens
    // "keyboard_full_access".
    const char* target;
    bool in_app;
  } steps[] = {
      {Platform::macos, StepId::microphone, &ReadinessInput::microphone, "microphone", true},
      {Platform::windows, StepId::microphone, &ReadinessInput::microphone, "microphone", true},
      {Platform::android, StepId::microphone, &ReadinessInput::microphone, "microphone", true},
      {Platform::macos, StepId::accessibility, &ReadinessInput::accessibility, "accessibility",
       false},
      {Platform::macos, StepId::input_monitoring, &ReadinessInput::input_monitoring,
       "input_monitoring", true},
      {Platform::ios, StepId::full_access, &ReadinessInput::full_access, "keyboard_full_access",
       false},
  };
  for (const auto& step : steps) {
    for (const auto& c : cases) {
      // All other steps are done, so the plan is ready exactly when this permission is granted or
      // its step is absent.
      ReadinessInput in = all_done(step.platform);
      in.*step.field = c.state;
      const Plan p = plan(in);
      const char* expected = step.in_app ? c.in_app : c.in_settings;
      SCOPED_TRACE(std::string(names::of(step.id)) + " " + std::string(names::of(c.state)) +
                   " on " + std::string(names::of(step.platform)));
      const Step* s = p.step(step.id);
      if (expected == nullptr) {
        EXPECT_EQ(s, nullptr);
        EXPECT_TRUE(p.ready) << "a missing step never blocks";
        continue;
      }
      ASSERT_NE(s, nullptr);
      std::string want = std::string(names::of(step.id)) + " " + expected;
      if (const auto at = want.find('@'); at != std::string::npos) want.replace(at, 1, step.target);
      EXPECT_EQ(describe(*s), want);
      EXPECT_EQ(p.ready, c.state == PermissionState::granted);
    }
  }
}

TEST(Plan, PermissionsOfOtherPlatformsAreIgnored) {
  for (Platform platform : kPlatforms) {
    for (PermissionState state : names::values<PermissionState>()) {
      ReadinessInput in = all_done(platform);
      // Accessibility and input monitoring count only on macos, and full access only on ios. The
      // microphone is left alone because each of these platforms has a step for it.
      if (platform != Platform::macos) in.accessibility = in.input_monitoring = state;
      if (platform != Platform::ios) in.full_access = state;
      EXPECT_EQ(plan(in).steps, plan(all_done(platform)).steps)
          << names::of(platform) << " " << names::of(state);
    }
  }
}

TEST(Plan, ModelStepFollowsTheModelState) {
  const struct {
    ModelState state;
    // The field can hold up to 255, but the step shows at most 100, so 101 and 255 both give
    // in_progress(100). Even at 100 the step is not done: only the ready state completes it.
    std::uint8_t progress;
    const char* step;
  } cases[] = {
      {ModelState::absent, 0, "model todo download_model"},
      {ModelState::downloading, 0, "model in_progress(0) wait"},
      {ModelState::downloading, 42, "model in_progress(42) wait"},
      {ModelState::downloading, 100, "model in_progress(100) wait"},
      {ModelState::downloading, 101, "model in_progress(100) wait"},
      {ModelState::downloading, 255, "model in_progress(100) wait"},
      {ModelState::corrupt, 0, "model todo redownload_model"},
      {ModelState::corrupt_bundled, 0, "model todo reinstall_app"},
      {ModelState::ready, 0, "model done none"},
      {ModelState::ready, 77, "model done none"},  // progress is read only while downloading
  };
  for (Platform platform : kPlatforms) {
    for (const auto& c : cases) {
      ReadinessInput in = all_done(platform);
      in.model = c.state;
      in.model_progress = c.progress;
      const Plan p = plan(in);
      // Ends the test before the pointer is dereferenced in the next line.
      ASSERT_NE(p.step(StepId::model), nullptr);
      EXPECT_EQ(describe(*p.step(StepId::model)), c.step) << names::of(platform);
      EXPECT_EQ(p.ready, c.state == ModelState::ready) << c.step;
      // The model is the only step that can be open here, so completed is either total or one
      // less.
      EXPECT_EQ(p.completed, p.total - (c.state == ModelState::ready ? 0 : 1)) << c.step;
    }
  }
}

TEST(Plan, HotkeyStepOnlyOnTheDesktop) {
  for (Platform platform : kPlatforms) {
    const bool desktop = platform == Platform::macos || platform == Platform::windows;
    for (HotkeyState state : names::values<HotkeyState>()) {
      ReadinessInput in = all_done(platform);
      in.hotkey = state;
      const Plan p = plan(in);
      const Step* s = p.step(StepId::hotkey);
      SCOPED_TRACE(std::string(names::of(platform)) + " " + std::string(names::of(state)));
      // On ios and android the hotkey state must not produce a step, whatever its value.
      if (!desktop) {
        EXPECT_EQ(s, nullptr);
        continue;
      }
      ASSERT_NE(s, nullptr);
      // Only ok counts as done; any other hotkey state asks the user to choose one.
      EXPECT_EQ(describe(*s),
                state == HotkeyState::ok ? "hotkey done none" : "hotkey todo choose_hotkey");
    }
  }
}

TEST(Plan, SignInStepOnlyOnMobileWithTheAccountPath) {
  const struct {
    Platform platform;
    bool account_path;
    bool signed_in;
    const char* step;  // nullptr: no step
  } cases[] = {
      {Platform::ios, true, false, "sign_in todo sign_in"},
      {Platform::ios, true, true, "sign_in done none"},
      {Platform::ios, false, false, nullptr},
      {Platform::android, true, false, "sign_in todo sign_in"},
      {Platform::android, false, true, nullptr},
      {Platform::macos, true, false, nullptr},
      {Platform::windows, true, true, nullptr},
  };
  for (const auto& c : cases) {
    ReadinessInput in = all_done(c.platform);
    in.account_path = c.account_path;
    in.signed_in = c.signed_in;
    const Plan p = plan(in);
    const Step* s = p.step(StepId::sign_in);
    SCOPED_TRACE(std::string(names::of(c.platform)) + (c.account_path ? " account" : "") +
                 (c.signed_in ? " signed in" : ""));
    if (c.step == nullptr) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(describe(*s), c.step);
    // step() points into the list of the plan itself, so comparing addresses proves the position.
    // For the same reason the pointer must not be used after the plan is gone.
    EXPECT_EQ(&p.steps.back(), s) << "sign-in is the last step";
  }
}

TEST(Plan, KeyboardStepsAreJudgedApart) {
  // The two flags are independent: a keyboard that is selected but not enabled gives an open
  // enable_ime next to a finished select_ime. If both are open, enable_ime blocks because it comes
  // first.
  const struct {
    bool enabled, selected;
    const char* enable_ime;
    const char* select_ime;
    const char* blocking;
  } cases[] = {
      {false, false, "enable_ime todo open_settings(keyboards)",
       "select_ime todo open_settings(select_keyboard)", "enable_ime"},
      {false, true, "enable_ime todo open_settings(keyboards)", "select_ime done none",
       "enable_ime"},
      {true, false, "enable_ime done none", "select_ime todo open_settings(select_keyboard)",
       "select_ime"},
      {true, true, "enable_ime done none", "select_ime done none", nullptr},
  };
  for (const auto& c : cases) {
    ReadinessInput in = all_done(Platform::android);
    in.ime_enabled = c.enabled;
    in.ime_selected = c.selected;
    const Plan p = plan(in);
    EXPECT_EQ(describe(*p.step(StepId::enable_ime)), c.enable_ime);
    EXPECT_EQ(describe(*p.step(StepId::select_ime)), c.select_ime);
    // "-" stands for no blocking step, so both sides are plain strings and a mismatch prints
    // readable words.
    EXPECT_EQ(p.blocking ? std::string(names::of(*p.blocking)) : "-",
              c.blocking ? c.blocking : "-");
  }
  // Other platforms have no keyboard steps, whatever the flags say.
  for (Platform platform : {Platform::macos, Platform::windows, Platform::ios}) {
    const Plan p = plan(ReadinessInput{platform});
    EXPECT_EQ(p.step(StepId::enable_ime), nullptr);
    EXPECT_EQ(p.step(StepId::select_ime), nullptr);
  }
}

TEST(Plan, SummaryNamesTheFirstStepNotDone) {
  ReadinessInput first_run{Platform::macos};
  // Two of the five steps are open, which leaves 3 completed. Accessibility comes before the model
  // in the plan, so it blocks even though the user can only contact an administrator.
  ReadinessInput locked = all_done(Platform::macos);
  locked.accessibility = PermissionState::restricted;
  locked.model = ModelState::absent;
  ReadinessInput downloading = all_done(Platform::macos);
  downloading.model = ModelState::downloading;
  // A download at 100 is still in progress, so the model counts as open together with the unset
  // hotkey: 3 of 5.
  downloading.model_progress = 100;
  downloading.hotkey = HotkeyState::unset;
  ReadinessInput no_microphone = all_done(Platform::windows);
  // A permission that does not apply removes its step, so the total on windows drops from 3 to 2
  // and the plan is still ready.
  no_microphone.microphone = PermissionState::not_applicable;
  ReadinessInput sign_in_last = all_done(Platform::ios);
  sign_in_last.signed_in = false;
  // Copied after signed_in was cleared, so two of the four ios steps are open and the earlier one,
  // full_access, is named.
  ReadinessInput sign_in_behind = sign_in_last;
  sign_in_behind.full_access = PermissionState::denied;

  const struct {
    const char* name;
    ReadinessInput input;
    std::size_t completed, total;
    const char* blocking;  // nullptr: ready
  } cases[] = {
      {"everything done on macos", all_done(Platform::macos), 5, 5, nullptr},
      {"first run on macos", first_run, 0, 5, "microphone"},
      {"a locked step blocks although nothing can be done", locked, 3, 5, "accessibility"},
      {"a full download still blocks", downloading, 3, 5, "model"},
      {"no microphone step", no_microphone, 2, 2, nullptr},
      {"sign-in blocks when it is the first step left", sign_in_last, 3, 4, "sign_in"},
      {"an earlier step blocks before sign-in", sign_in_behind, 2, 4, "full_access"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Plan p = plan(c.input);
    EXPECT_EQ(p.completed, c.completed);
    EXPECT_EQ(p.total, c.total);
    EXPECT_EQ(p.ready, c.blocking == nullptr);
    EXPECT_EQ(p.blocking ? std::string(names::of(*p.blocking)) : "-",
              c.blocking ? c.blocking : "-");
  }
}

TEST(Plan, FirstRunOnMacos) {
  const Plan p = plan(ReadinessInput{Platform::macos});
  std::vector<std::string> steps;
  for (const Step& s : p.steps) steps.push_back(describe(s));
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "microphone todo request_in_app",
                       "accessibility todo open_settings(accessibility)",
                       "input_monitoring todo request_in_app",
                       "model todo download_model",
                       "hotkey todo choose_hotkey",
                   }));
}

TEST(Plan, CloudPolishNeverChangesThePlan) {
  for (Platform platform : kPlatforms) {
    // The input is taken by value because the loop body changes it between the two calls to plan.
    for (ReadinessInput in : {ReadinessInput{platform}, all_done(platform)}) {
      const Plan without = plan(in);
      in.cloud_polish = true;
      const Plan with = plan(in);
      EXPECT_EQ(with.steps, without.steps);
      EXPECT_EQ(with.blocking, without.blocking);
    }
  }
}

TEST(Plan, StepLooksUpByIdAndGivesNothingForAnUnusedStep) {
  const Plan p = plan(all_done(Platform::macos));
  ASSERT_NE(p.step(StepId::hotkey), nullptr);
  EXPECT_EQ(p.step(StepId::hotkey)->id, StepId::hotkey);
  EXPECT_EQ(p.step(StepId::full_access), nullptr);
  // all_done turns the account path on, so it is the platform alone that keeps this step out.
  EXPECT_EQ(p.step(StepId::sign_in), nullptr);
}

TEST(Plan, RequestWordsAreExactAndLowerCase) {
  // Each state must survive the way from value to word and back, so a state whose word the parser
  // does not know fails here.
  for (PermissionState state : names::values<PermissionState>()) {
    const auto parsed = parse_permission(names::of(state));
    ASSERT_TRUE(parsed) << names::of(state);
    EXPECT_EQ(*parsed, state);
  }
  const struct {
    std::string_view word;
    const char* message;
  } refused[] = {
      {"Granted", "unknown permission \"Granted\""},
      {"granted ", "unknown permission \"granted \""},
      {"", "unknown permission \"\""},
      {"say \"yes\"\n", "unknown permission \"say \\\"yes\\\"\\n\""},
  };
  for (const auto& c : refused) {
    const auto parsed = parse_permission(c.word);
    ASSERT_FALSE(parsed) << c.word;
    EXPECT_EQ(parsed.error(), c.message);
  }
}

TEST(Plan, PlatformWordsAreExactAndLowerCase) {
  for (Platform platform : kPlatforms) {
    const auto parsed = parse_platform(names::of(platform));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, platform);
  }
  for (std::string_view word : {"freebsd", "MacOS", "macos ", ""}) {
    const auto parsed = parse_platform(word);
    ASSERT_FALSE(parsed) << word;
    // The expected message is put together without escaping, which works because none of these
    // words contains a quote, a backslash or a control character.
    EXPECT_EQ(parsed.error(), "unknown platform \"" + std::string(word) +
                                  "\" (expected macos|windows|ios|android|linux)");
  }
}

}  // namespace
}  // namespace quendrile::onboarding
