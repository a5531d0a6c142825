// The home screen's rules as tables: the live-status rows, the after-dictation priority, the
// fn-key notice, the banner sentence and where the live status stands.
#include "interface/screens/home/home_model.h"

#include <gtest/gtest.h>

#include "interface/screens/home/tests/plan_samples.h"

namespace quendrile::screens::home {
namespace {

using channel::Value;
using design::QdColorRole;
using design::QdColors;
using design::QdNoticeKind;
using testing::planWith;

// Outcome and reason stay unset unless given, which is not the same as an empty string. Other
// fields, such as the message or canRetry, are set by the caller afterwards.
native::DictationState dictation(std::string state, std::optional<std::string> outcome = {},
                                 std::optional<std::string> reason = {}) {
  native::DictationState made;
  made.state = std::move(state);
  made.outcome = std::move(outcome);
  made.reason = std::move(reason);
  return made;
}

// One row: a dictation, the text key and colour expected for it, and the English text the whole
// screen should then show.
struct LiveCase {
  const char* name;
  native::DictationState dictation;
  const char* key;
  QdColorRole color;
  const char* english;
};

class LiveStatusTable : public ::testing::TestWithParam<LiveCase> {};

// Checks each row twice: first the bare table lookup, then the same dictation through homeModel,
// so a right key with a wrong text or a lost colour is caught as well.
TEST_P(LiveStatusTable, PicksTheTextAndColour) {
  const LiveCase& row = GetParam();
  EXPECT_EQ(liveStatusRow(row.dictation), (LiveStatusRow{row.key, row.color}));
  // The same through the whole screen with the English copy.
  const native::OnboardingPlan plan = planWith();
  native::AppSettings settings;
  settings.hotkey = "RightAlt";
  // The facts hold plain pointers to the locals above and to the row, so those must live until
  // homeModel returns.
  HomeFacts facts{
      .plan = &plan, .settings = &settings, .dictation = &row.dictation, .desktop = true};
  const HomeModel model = homeModel(facts);
  // An assertion, since the optional is dereferenced below. No shortcut problem or capture is set,
  // so nothing takes the status line's place.
  ASSERT_TRUE(model.status);
  EXPECT_EQ(model.status->text.toStdString(), row.english);
  EXPECT_EQ(model.status->color, row.color);
}

// Besides the plain states, the rows fix the fallbacks. A finished dictation with an unlisted
// outcome such as "typed", or with none, asks the user to check the text. A refusal for any reason
// other than the password field or the microphone says it cannot type. An unlisted state such as
// "warming" reads as ready. The same word can mean different things by field: "app_changed" as the
// outcome of a finished dictation has its own text, but as the reason of a refused command it
// falls to finished_unknown.
INSTANTIATE_TEST_SUITE_P(
    Rows, LiveStatusTable,
    ::testing::Values(
        LiveCase{"listening", dictation("listening"), "listening", &QdColors::liveText,
                 "Listening"},
        LiveCase{"processing", dictation("processing"), "working", &QdColors::accentText,
                 "Working"},
        LiveCase{"inserted", dictation("finished", "inserted"), "inserted", &QdColors::positiveText,
                 "Inserted"},
        LiveCase{"pasted", dictation("finished", "pasted"), "inserted", &QdColors::positiveText,
                 "Inserted"},
        LiveCase{"copied", dictation("finished", "copied"), "copied", &QdColors::warningText,
                 "Copied — paste it where you want it"},
        LiveCase{"app_changed", dictation("finished", "app_changed"), "app_changed",
                 &QdColors::warningText, "You switched apps — copied instead, Ctrl+V to paste"},
        LiveCase{"insert_failed", dictation("finished", "failed"), "insert_failed",
                 &QdColors::negativeText, "Could not insert"},
        LiveCase{"finished_other", dictation("finished", "typed"), "finished_unknown",
                 &QdColors::warningText, "Finished — check the text landed"},
        LiveCase{"finished_none", dictation("finished"), "finished_unknown", &QdColors::warningText,
                 "Finished — check the text landed"},
        LiveCase{"command_ran", dictation("commandRan"), "ready", &QdColors::liveText, "Ready"},
        LiveCase{"nothing_to_undo", dictation("commandRefused", {}, "nothing_to_undo"),
                 "command_nothing_to_undo", &QdColors::warningText,
                 "Nothing to take back — that only works right after Quendrile has typed "
                 "something, in the same app."},
        LiveCase{"command_refused_other", dictation("commandRefused", {}, "app_changed"),
                 "finished_unknown", &QdColors::warningText, "Finished — check the text landed"},
        LiveCase{"secure_field", dictation("refused", {}, "secure_field"), "secure_field",
                 &QdColors::warningText, "Not in a password field"},
        LiveCase{"mic_denied", dictation("refused", {}, "microphone_not_authorized"), "mic_denied",
                 &QdColors::warningText, "Microphone not allowed"},
        LiveCase{"refused_other", dictation("refused", {}, "accessibility"), "cannot_type",
                 &QdColors::warningText, "Cannot type into other apps yet"},
        LiveCase{"refused_no_reason", dictation("refused"), "cannot_type", &QdColors::warningText,
                 "Cannot type into other apps yet"},
        LiveCase{"failed", dictation("failed"), "failed", &QdColors::negativeText,
                 "Something went wrong"},
        LiveCase{"unfinished", dictation("failed", {}, "unfinished"), "unfinished",
                 &QdColors::negativeText, "Could not understand that — try again"},
        LiveCase{"idle", dictation("idle"), "ready", &QdColors::liveText, "Ready"},
        LiveCase{"unknown_state", dictation("warming"), "ready", &QdColors::liveText, "Ready"}),
    [](const auto& info) { return std::string(info.param.name); });

// One row: the dictation, the two flags that are passed beside it, and the line expected, where
// nullopt means that no line is shown.
struct AfterCase {
  const char* name;
  native::DictationState dictation;
  bool capWarning;
  bool polishUndone;
  std::optional<AfterChoice> expected;
};

// Starts from a finished, inserted dictation and lets the caller change it in place, so a row
// names only the fields it is about.
native::DictationState finished(std::function<void(native::DictationState&)> adjust) {
  native::DictationState made = dictation("finished", "inserted");
  adjust(made);
  return made;
}

class AfterDictationTable : public ::testing::TestWithParam<AfterCase> {};

// Several conditions can hold at once, but at most one line is returned; the rows set competing
// fields together to fix which one wins.
TEST_P(AfterDictationTable, TheFirstRuleThatAppliesWins) {
  const AfterCase& row = GetParam();
  EXPECT_EQ(afterDictation(row.dictation, row.capWarning, row.polishUndone), row.expected);
}

// The expected choices, from the one that wins first to the one that wins last. In the rows below
// the retry needs a failed dictation and the four after it a finished one. Only the retry and the
// undo carry an action.
const AfterChoice kCapWarning{"cap_warning", AfterKind::warning, HomeAction::none};
const AfterChoice kUndone{"polish_undone", AfterKind::info, HomeAction::none};
const AfterChoice kRetry{"retry_last", AfterKind::warning, HomeAction::retryLast};
const AfterChoice kStt{"stt_degraded", AfterKind::warning, HomeAction::none};
const AfterChoice kPolish{"polish_degraded", AfterKind::warning, HomeAction::none};
const AfterChoice kCapped{"cap_reached", AfterKind::warning, HomeAction::none};
const AfterChoice kUndo{"polish_undo", AfterKind::info, HomeAction::undoPolish};

// The cap warning counts only while listening: with the flag set, a processing dictation gets no
// line and a finished one gets its undo offer. Further down, the polish result gives a line when
// it is degraded but not when it is "applied", and a finished dictation with no field set gives
// none.
INSTANTIATE_TEST_SUITE_P(
    Priority, AfterDictationTable,
    ::testing::Values(
        AfterCase{"cap_warning_while_listening", dictation("listening"), true, true, kCapWarning},
        AfterCase{"cap_warning_not_listening", dictation("processing"), true, false, std::nullopt},
        AfterCase{"undone_before_everything_else",
                  finished([](auto& d) { d.capped = d.undoable = true; }), false, true, kUndone},
        AfterCase{"undone_beats_retry",
                  [] {
                    // Retryable and undone at once: the notice that the edit was undone hides the
                    // retry.
                    auto d = dictation("failed");
                    d.canRetry = true;
                    return d;
                  }(),
                  false, true, kUndone},
        AfterCase{"retry",
                  [] {
                    // The same dictation as in the row above but with the undone flag off, so the
                    // retry is reached. The next row leaves canRetry unset and gets no line.
                    auto d = dictation("failed");
                    d.canRetry = true;
                    return d;
                  }(),
                  false, false, kRetry},
        AfterCase{"failed_without_retry", dictation("failed"), false, false, std::nullopt},
        AfterCase{"not_finished", dictation("refused", {}, "secure_field"), false, false,
                  std::nullopt},
        AfterCase{"listening_without_warning", dictation("listening"), false, false, std::nullopt},
        AfterCase{"cloud_fallback_beats_undo", finished([](auto& d) {
                    // The fallback to the local route wins over both the undo offer and the polish
                    // result set beside it.
                    d.route = "local_fallback";
                    d.undoable = true;
                    d.polish = "degraded_timeout";
                  }),
                  false, false, kStt},
        AfterCase{"polish_degraded_beats_capped", finished([](auto& d) {
                    // Both would be a warning without a button, so only the text key tells which
                    // rule was used.
                    d.polish = "degraded";
                    d.capped = true;
                  }),
                  false, false, kPolish},
        AfterCase{"polish_not_degraded", finished([](auto& d) { d.polish = "applied"; }), false,
                  false, std::nullopt},
        AfterCase{"capped_beats_undo", finished([](auto& d) { d.capped = d.undoable = true; }),
                  false, false, kCapped},
        AfterCase{"undo", finished([](auto& d) { d.undoable = true; }), false, false, kUndo},
        AfterCase{"finished_plain", finished([](auto&) {}), false, false, std::nullopt},
        AfterCase{"cap_warning_ignored_when_finished", finished([](auto& d) { d.undoable = true; }),
                  true, false, kUndo}),
    [](const auto& info) { return std::string(info.param.name); });

// Goes from the chosen rule to the drawn line. The undo rule gives a button with no text, and the
// undone rule a text with no button.
TEST(AfterDictationLine, TextsBecomeLinesAndActionsBecomeButtons) {
  const native::OnboardingPlan plan = planWith();
  native::AppSettings settings;
  native::DictationState undoable = finished([](auto& d) { d.undoable = true; });
  HomeFacts facts{.plan = &plan, .settings = &settings, .dictation = &undoable, .desktop = true};
  EXPECT_EQ(homeModel(facts).after,
            (HomeAfterLine{"", AfterKind::info, "Undo AI edit", HomeAction::undoPolish}));
  // The dictation is still undoable, so this also shows through the whole model that the undone
  // flag comes first.
  facts.polishUndone = true;
  EXPECT_EQ(homeModel(facts).after,
            (HomeAfterLine{"Back to the local text", AfterKind::info, "", HomeAction::none}));
}

// One row: the stored shortcut, the platform's status if there is one, whether a plan is passed,
// and the notice expected.
struct FnCase {
  const char* name;
  std::string hotkey;
  std::optional<native::NativeStatus> status;
  bool withPlan;
  std::optional<HomeNotice> expected;
};

// The result is never empty; rows without a status pass nullopt themselves. Whether the keyboard
// sees fn has three values: yes, no and unknown.
std::optional<native::NativeStatus> status(std::optional<bool> seesFn,
                                           std::optional<std::string> claim) {
  native::NativeStatus made;
  made.keyboardSeesFn = seesFn;
  made.fnKeyClaim = std::move(claim);
  return made;
}

// The English fallbacks are this system's texts (a plan without home texts).
const HomeNotice kFnAbsent{
    "This key does not reach applications",
    "On Linux the keyboard handles this key itself and sends nothing to applications, so this "
    "shortcut cannot fire. Pick a different one below — Right Alt is a good default.",
    QdNoticeKind::warning, "", HomeAction::none};

// Builds the whole expected notice around the one phrase that differs between claims, so the rows
// also check the title, the kind and the button.
HomeNotice fnClaim(const char* what) {
  return HomeNotice{
      "Your desktop also uses this key",
      QString("Letting go of this key %1. Free it in your desktop’s keyboard shortcuts, or pick "
              "a different shortcut below.")
          .arg(QString::fromUtf8(what)),
      QdNoticeKind::info, "Open Keyboard settings", HomeAction::openKeyboard};
}

class FnNoticeTable : public ::testing::TestWithParam<FnCase> {};

// A row without a plan passes a null pointer, which must give no notice and not a notice with
// fallback texts.
TEST_P(FnNoticeTable, FollowsTheRulesInOrder) {
  const FnCase& row = GetParam();
  const native::OnboardingPlan plan = planWith();
  EXPECT_EQ(fnKeyNotice(row.withPlan ? &plan : nullptr, row.hotkey, row.status), row.expected);
}

// A key that never arrives comes before any claim on it, as "Fn+Space" with both set shows. The
// name must be spelled "Fn": the lower-case form gives nothing. Unknown visibility is not treated
// as absence, so with the claim "emoji" it still gives the claim notice, and without a claim it
// gives none. An empty claim counts as no claim, and an unlisted one such as "spotlight" gets the
// general phrase.
INSTANTIATE_TEST_SUITE_P(
    Rules, FnNoticeTable,
    ::testing::Values(
        // This system's shell reports that fn never reaches applications.
        FnCase{"fn_not_seen", "Fn", status(false, std::nullopt), true, kFnAbsent},
        FnCase{"fn_not_seen_beats_claim", "Fn+Space", status(false, "emoji"), true, kFnAbsent},
        FnCase{"no_fn_in_shortcut", "Control+Alt", status(false, "emoji"), true, std::nullopt},
        FnCase{"lower_case_fn_is_not_fn", "fn", status(false, "emoji"), true, std::nullopt},
        FnCase{"no_plan", "Fn", status(false, "emoji"), false, std::nullopt},
        FnCase{"no_status", "Fn", std::nullopt, true, std::nullopt},
        FnCase{"seen_unknown_without_claim", "Fn", status(std::nullopt, std::nullopt), true,
               std::nullopt},
        FnCase{"seen_without_claim", "Fn", status(true, std::nullopt), true, std::nullopt},
        FnCase{"empty_claim", "Fn", status(true, ""), true, std::nullopt},
        FnCase{"input_source", "Fn", status(true, "input_source"), true,
               fnClaim("switches your input language")},
        FnCase{"emoji", "Fn", status(std::nullopt, "emoji"), true,
               fnClaim("opens the emoji viewer")},
        FnCase{"dictation", "Fn", status(true, "dictation"), true,
               fnClaim("starts the built-in dictation")},
        FnCase{"other_claim", "Fn", status(true, "spotlight"), true, fnClaim("is already in use")}),
    [](const auto& info) { return std::string(info.param.name); });

// The plan's text holds the placeholder twice, so replacing only the first would leave a visible
// {what} in the notice.
TEST(FnNotice, EveryPlaceholderIsFilled) {
  const native::OnboardingPlan plan =
      planWith({{"home_fn_notice_body", "{what}, and again {what}."}});
  EXPECT_EQ(fnKeyNotice(&plan, "Fn", status(true, "emoji"))->body,
            "opens the emoji viewer, and again opens the emoji viewer.");
}

// One row: the three parts as the plan and the settings might give them, and the joined sentence.
struct BannerCase {
  const char* name;
  const char* prefix;
  const char* shortcut;
  const char* suffix;
  const char* sentence;
};

class BannerSentenceTable : public ::testing::TestWithParam<BannerCase> {};

// Spaces at the ends of a part must not decide the spacing, because the plan's texts may or may
// not carry them.
TEST_P(BannerSentenceTable, JoinsTheNonEmptyPartsWithOneSpace) {
  const BannerCase& row = GetParam();
  EXPECT_EQ(bannerSentence(QString::fromUtf8(row.prefix), QString::fromUtf8(row.shortcut),
                           QString::fromUtf8(row.suffix)),
            QString::fromUtf8(row.sentence));
}

// In "blank_parts" the two spaces and the tab trim to nothing, so only the shortcut is left, with
// no space around it. In "no_shortcut" the parts "Press " and " and talk" become "Press and talk"
// with a single space. Trimming touches only the ends: " Hold down " keeps the space between its
// words.
INSTANTIATE_TEST_SUITE_P(
    Spacing, BannerSentenceTable,
    ::testing::Values(BannerCase{"fallbacks", "Press ", "Right Alt", " and talk",
                                 "Press Right Alt and talk"},
                      BannerCase{"empty_prefix", "", "Ctrl+Alt", " and talk", "Ctrl+Alt and talk"},
                      BannerCase{"empty_suffix", "Press ", "Ctrl+Alt", "", "Press Ctrl+Alt"},
                      BannerCase{"blank_parts", "  ", "Ctrl+Alt", "\t", "Ctrl+Alt"},
                      BannerCase{"no_shortcut", "Press ", "", " and talk", "Press and talk"},
                      BannerCase{"inner_spaces_kept", " Hold down ", "Fn", " to speak ",
                                 "Hold down Fn to speak"}),
    [](const auto& info) { return std::string(info.param.name); });

// The Korean copy puts the shortcut first, so its prefix is empty on purpose and must stay empty.
// The suffix loses its outer spaces, and the stored name Control is shown as Ctrl in both the
// keycap text and the sentence.
TEST(BannerSentence, ThePlansWordsAreTrimmedTooAndTheShortcutIsSpelled) {
  const native::OnboardingPlan plan =
      planWith({{"home_press_prefix", ""}, {"home_press_suffix", "  를 누르고 말하세요 "}});
  native::AppSettings settings;
  settings.hotkey = "Control+Alt+Space";
  // A default dictation state serves as the idle one in this and several later tests.
  const native::DictationState idle;
  const HomeModel model =
      homeModel({.plan = &plan, .settings = &settings, .dictation = &idle, .desktop = true});
  EXPECT_EQ(model.lead, HomeModel::Lead::banner);
  EXPECT_EQ(model.shortcut, "Ctrl+Alt+Space");
  EXPECT_EQ(model.sentence, "Ctrl+Alt+Space 를 누르고 말하세요");
}

// Where the live status stands and what takes the banner's place.
TEST(Placement, TheStatusSitsInTheBannerOnlyWhenNothingElseClaimsTheTop) {
  const native::OnboardingPlan plan = planWith();
  native::AppSettings settings;
  settings.hotkey = "RightAlt";
  // A failure with a message gives both a status and a detail, so each step below can show where
  // the two go.
  native::DictationState failed = dictation("failed");
  failed.message = "whisper: decoder failed";
  HomeFacts facts{.plan = &plan, .settings = &settings, .dictation = &failed, .desktop = true};

  HomeModel model = homeModel(facts);
  EXPECT_TRUE(model.statusInBanner);
  EXPECT_EQ(model.lead, HomeModel::Lead::banner);
  EXPECT_EQ(model.failureDetail, "whisper: decoder failed");
  EXPECT_FALSE(model.hotkeyNotice);

  // Only the status leaves the banner; the banner itself stays.
  facts.desktop = false;  // a plan of another platform
  model = homeModel(facts);
  EXPECT_FALSE(model.statusInBanner);
  EXPECT_TRUE(model.status);
  EXPECT_EQ(model.lead, HomeModel::Lead::banner);

  facts.desktop = true;
  // The same failed dictation, now with a shortcut that could not be registered. The warning
  // replaces the status, but the detail of the failure is still given.
  facts.hotkeyProblem = "unsupported_combo";
  model = homeModel(facts);
  EXPECT_FALSE(model.statusInBanner);
  EXPECT_FALSE(model.status) << "the warning takes the status line's place";
  ASSERT_TRUE(model.hotkeyNotice);
  // The button's label and its action are separate: a later test sets the platform to linux and
  // gets the same label with the action recheck.
  EXPECT_EQ(*model.hotkeyNotice,
            (HomeNotice{"The shortcut is not registered",
                        "The shortcut needs an X11 session, and no other app may hold the same "
                        "keys. Pick a different shortcut, or log in to an X11 session.",
                        QdNoticeKind::warning, "Check again", HomeAction::openAccessibility}));
  EXPECT_EQ(model.failureDetail, "whisper: decoder failed") << "moves above the banner";
}

struct HotkeyProblemCase {
  const char* problem;
  const char* body;
};

// The rows differ only in the problem string, which here chooses the body text of the notice.
class HotkeyProblemTable : public ::testing::TestWithParam<HotkeyProblemCase> {};

// Settings and dictation are left at their defaults, so the problem string alone must be enough to
// bring up the notice.
TEST_P(HotkeyProblemTable, OnlyAWrongCopyGetsItsOwnBody) {
  const native::OnboardingPlan plan = planWith();
  native::AppSettings settings;
  const native::DictationState idle;
  const HomeModel model = homeModel({.plan = &plan,
                                     .settings = &settings,
                                     .dictation = &idle,
                                     .hotkeyProblem = GetParam().problem,
                                     .desktop = true});
  ASSERT_TRUE(model.hotkeyNotice);
  EXPECT_EQ(model.hotkeyNotice->body.toStdString(), GetParam().body);
}

// Shared by the three rows that expect the general text; it must match the English copy word for
// word.
constexpr const char* kNeedsPermission =
    "The shortcut needs an X11 session, and no other app may hold the same keys. Pick a different "
    "shortcut, or log in to an X11 session.";
// The string is matched as a whole. "quicknote: grantedButNotWorking" contains the special value
// but has something before it, so it gets the general text, as does an unknown problem.
INSTANTIATE_TEST_SUITE_P(
    Problems, HotkeyProblemTable,
    ::testing::Values(
        HotkeyProblemCase{"grantedButNotWorking",
                          "Another app already holds these keys. Pick a different shortcut, or "
                          "free the keys in that app."},
        HotkeyProblemCase{"unsupported_combo", kNeedsPermission},
        HotkeyProblemCase{"quicknote: grantedButNotWorking", kNeedsPermission},
        HotkeyProblemCase{"unknown", kNeedsPermission}));

// Where the system has no settings pane to open, the shortcut warning's button checks again.
TEST(HotkeyNotice, OnLinuxTheButtonChecksTheSystemAgain) {
  // Only the plan's platform is overridden; the action of the button follows from it.
  const native::OnboardingPlan plan = planWith({{"platform", "linux"}});
  native::AppSettings settings;
  settings.hotkey = "RightAlt";
  const native::DictationState idle;
  HomeFacts facts{.plan = &plan, .settings = &settings, .dictation = &idle, .desktop = true};
  facts.hotkeyProblem = "unsupported_combo";
  const HomeModel model = homeModel(facts);
  ASSERT_TRUE(model.hotkeyNotice);
  EXPECT_EQ(model.hotkeyNotice->action, HomeAction::recheck);
  EXPECT_EQ(model.hotkeyNotice->actionLabel, "Check again");
  // The warning does not touch the shortcut's display name, which is still made from RightAlt.
  EXPECT_EQ(model.shortcut, "Right Alt");
}

// Sets everything that could compete at once: a listening dictation, a shortcut problem and an fn
// key that does not arrive. The recording notice replaces the status, the shortcut warning and the
// banner, while the fn notice stays.
TEST(Placement, ACaptureTakesTheStatusAndTheBannerAway) {
  // The recording texts are a nested map inside the plan, not top-level strings like the other
  // overrides.
  const native::OnboardingPlan plan =
      planWith({{"recording", Value::map({{"recording", "Recording a meeting"},
                                          {"active_hint", "Dictation waits until you stop."}})}});
  native::AppSettings settings;
  settings.hotkey = "Fn";
  const native::DictationState listening = dictation("listening");
  native::NativeStatus status;
  status.keyboardSeesFn = false;
  // Designated initialisers must keep the order in which HomeFacts declares its fields, here and
  // in the other tests.
  const HomeModel model = homeModel({.plan = &plan,
                                     .settings = &settings,
                                     .dictation = &listening,
                                     .hotkeyProblem = "unknown",
                                     .nativeStatus = status,
                                     .desktop = true,
                                     .capturing = true});
  ASSERT_TRUE(model.recording);
  EXPECT_EQ(*model.recording, (HomeNotice{"Recording a meeting", "Dictation waits until you stop.",
                                          QdNoticeKind::info, "", HomeAction::none}));
  EXPECT_FALSE(model.status);
  EXPECT_FALSE(model.hotkeyNotice);
  EXPECT_FALSE(model.statusInBanner);
  EXPECT_EQ(model.lead, HomeModel::Lead::none);
  EXPECT_TRUE(model.fnNotice) << "the fn notice follows the settings, not the capture";
}

// Without settings there is no shortcut to show, so a sentence takes the banner's place and the
// status stands on its own line.
TEST(Placement, WithoutSettingsTheKeyboardSentenceStandsInsteadAndNoFnNotice) {
  const native::OnboardingPlan plan = planWith();
  const native::DictationState idle;
  native::NativeStatus status;
  // Would call for the fn notice if the shortcut used that key; with no settings there is no
  // shortcut to test.
  status.keyboardSeesFn = false;
  const HomeModel model =
      homeModel({.plan = &plan, .dictation = &idle, .nativeStatus = status, .desktop = true});
  EXPECT_EQ(model.lead, HomeModel::Lead::switchTo);
  EXPECT_EQ(model.switchTo, "Switch to the Quendrile keyboard and talk");
  EXPECT_FALSE(model.statusInBanner);
  ASSERT_TRUE(model.status);
  EXPECT_EQ(model.status->text, "Ready");
  EXPECT_FALSE(model.fnNotice);
}

// Even an error is left out while the plan is missing. The result equals a default HomeModel, so
// loading is true by default and no other field may be filled in on this path.
TEST(Placement, WithoutAPlanOnlyTheSpinner) {
  const native::DictationState idle;
  native::AppSettings settings;
  const HomeModel model = homeModel(
      {.settings = &settings, .dictation = &idle, .error = std::string("boom"), .desktop = true});
  EXPECT_TRUE(model.loading);
  EXPECT_EQ(model, HomeModel{});
}

TEST(Attention, TheErrorTextUnderTheAttentionTitleWithDismiss) {
  const native::OnboardingPlan plan = planWith();
  const native::DictationState idle;
  // Neither the settings nor the desktop flag is given, so the error notice depends on neither.
  // The error is the body, and the title comes from the copy.
  const HomeModel model =
      homeModel({.plan = &plan, .dictation = &idle, .error = std::string("disk full")});
  ASSERT_TRUE(model.attention);
  EXPECT_EQ(*model.attention,
            (HomeNotice{"Something needs attention", "disk full", QdNoticeKind::negative, "Dismiss",
                        HomeAction::dismissFailure}));
}

// One row: the dictation, the facts about the password field if they were fetched, and the detail
// line expected, where an empty text means no line.
struct DetailCase {
  const char* name;
  native::DictationState dictation;
  std::optional<std::string> secureField;
  const char* detail;
};

class FailureDetailTable : public ::testing::TestWithParam<DetailCase> {};

// The two sources must not mix: a failure shows its own message, and a refusal in a password field
// shows the facts about that field.
TEST_P(FailureDetailTable, ShowsTheMessageOrThePasswordFieldFacts) {
  const DetailCase& row = GetParam();
  EXPECT_EQ(failureDetail(row.dictation, row.secureField), QString::fromUtf8(row.detail));
}

// Passing nullopt gives a failure that came without a message.
native::DictationState failedWith(std::optional<std::string> message) {
  native::DictationState made = dictation("failed");
  made.message = std::move(message);
  return made;
}

// Several rows pass "app=Mail" although it does not belong to their state, to show that those
// facts are ignored unless the refusal's reason is "secure_field". In that case they are shown
// unchanged, and before they have been fetched the line stays empty.
INSTANTIATE_TEST_SUITE_P(
    Lines, FailureDetailTable,
    ::testing::Values(
        DetailCase{"failed_message", failedWith("model missing"), std::nullopt, "model missing"},
        DetailCase{"failed_without_message", failedWith(std::nullopt), "app=Mail", ""},
        DetailCase{"unfinished_says_it_in_its_status",
                   [] {
                     // Has a message like the first row, but the reason "unfinished" suppresses
                     // it, because the status line already has its own text for that case.
                     native::DictationState made = failedWith("it ran past its deadline");
                     made.reason = "unfinished";
                     return made;
                   }(),
                   std::nullopt, ""},
        DetailCase{"secure_field", dictation("refused", {}, "secure_field"),
                   "app=Mail · role=AXTextField", "app=Mail · role=AXTextField"},
        DetailCase{"secure_field_not_fetched", dictation("refused", {}, "secure_field"),
                   std::nullopt, ""},
        DetailCase{"other_refusal", dictation("refused", {}, "accessibility"), "app=Mail", ""},
        DetailCase{"finished", dictation("finished", "inserted"), "app=Mail", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendrile::screens::home
