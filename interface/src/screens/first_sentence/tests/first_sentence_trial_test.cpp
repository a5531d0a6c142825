// The heard flag over sequences of dictation states, and the parts of the instruction line.
#include "interface/src/screens/first_sentence/first_sentence_trial.h"

#include <gtest/gtest.h>

#include <vector>

#include "interface/src/native/onboarding_plan.h"

namespace quendrile::screens::first_sentence {
namespace {

// Leaving `text` out gives a state with no text at all, which is not the same as an empty one. The
// remaining members keep their defaults, so two calls with equal arguments compare equal, and the
// rows about unchanged states depend on that.
native::DictationState dictation(std::string name, std::optional<std::string> text = {}) {
  native::DictationState made;
  made.state = std::move(name);
  made.text = std::move(text);
  return made;
}

// `before` is what the screen found when it opened and is never passed to observe(). `heard` also
// fixes how often observe() may answer true: once for a true row, not at all for a false one.
struct HeardCase {
  const char* name;
  native::DictationState before;
  std::vector<native::DictationState> seen;  // what each notification shows, in order
  bool heard;
};

class HeardTest : public ::testing::TestWithParam<HeardCase> {};

TEST_P(HeardTest, OnlyAFreshFinishedDictationWithTextCounts) {
  const HeardCase& row = GetParam();
  FirstSentenceTrial trial(row.before);
  int setBy = 0;
  // Counting the looks that set the flag catches a trial that reports it again. In
  // "heard_then_back_to_idle" the three looks give 1, 0 and 0, and heard() must still be true at
  // the end.
  for (const auto& current : row.seen) setBy += trial.observe(current) ? 1 : 0;
  EXPECT_EQ(trial.heard(), row.heard);
  EXPECT_EQ(setBy, row.heard ? 1 : 0) << "the flag is set once";
}

// The second and third rows mark the boundary of "fresh". A finished state equal to `before` stays
// unheard however often it is seen, but once "listening" has come between, the very same sentence
// counts. The last lambda turns `name` into the test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HeardTest,
    ::testing::Values(
        HeardCase{"finished_after_opening",
                  dictation("idle"),
                  {dictation("listening"), dictation("finished", "Hello there.")},
                  true},
        HeardCase{"finished_before_opening_and_seen_again",
                  dictation("finished", "Hello there."),
                  {dictation("finished", "Hello there."), dictation("finished", "Hello there.")},
                  false},
        HeardCase{"same_sentence_again_after_a_new_state",
                  dictation("finished", "Hello there."),
                  {dictation("listening"), dictation("finished", "Hello there.")},
                  true},
        HeardCase{"finished_with_white_space",
                  dictation("idle"),
                  {dictation("listening"), dictation("finished", " \t\n ")},
                  false},
        HeardCase{"finished_without_text", dictation("idle"), {dictation("finished")}, false},
        HeardCase{
            "refused_with_text", dictation("idle"), {dictation("refused", "Hello there.")}, false},
        HeardCase{
            "failed_with_text", dictation("idle"), {dictation("failed", "Hello there.")}, false},
        HeardCase{"heard_then_back_to_idle",
                  dictation("idle"),
                  {dictation("finished", "Hello there."), dictation("idle"), dictation("failed")},
                  true},
        HeardCase{"notifications_of_other_changes_only",
                  dictation("idle"),
                  {dictation("idle"), dictation("idle")},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// Both conditions are tried separately: text without a heard dictation fails first, then a heard
// dictation with a blank field, and last the two together.
TEST(TrialSuccessTest, NeedsTheHeardFlagAndAFieldWithMoreThanWhiteSpace) {
  FirstSentenceTrial trial(dictation("idle"));
  EXPECT_FALSE(trial.succeeded("Typed by hand.")) << "nothing heard yet";
  trial.observe(dictation("finished", "Hello there."));
  // The null QString stands for a field that was never filled; it must fail just as the blank
  // texts do.
  for (const QString& blank : {QString(), QString(" "), QString("\n\t  \n")}) {
    EXPECT_FALSE(trial.succeeded(blank)) << blank.toStdString();
  }
  EXPECT_TRUE(trial.succeeded(" Hello there. "));
}

struct LineCase {
  const char* name;
  const char* plan;  // the readiness answer's JSON, or nullptr for no plan
  const char* hotkey;
  InstructionParts parts;
};

class InstructionLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(InstructionLineTest, TrimsThePartsAndLeavesOutTheEmptyOnes) {
  const LineCase& row = GetParam();
  // The optional owns the parsed plan for the whole comparison, because instructionParts() is
  // handed a bare pointer to it.
  std::optional<native::OnboardingPlan> plan;
  if (row.plan) plan = native::OnboardingPlan::fromJsonText(row.plan);
  EXPECT_EQ(instructionParts(plan ? &*plan : nullptr, QString::fromUtf8(row.hotkey)), row.parts);
}

// A missing plan and a plan with blank texts differ: the first gives the English "Press" and "and
// talk", the second gives empty parts and no fallback. The chip does not depend on the plan, so
// "RightAlt" reads "Right ⌥" in both.
INSTANTIATE_TEST_SUITE_P(
    Lines, InstructionLineTest,
    ::testing::Values(
        LineCase{"fallbacks_right_alt", nullptr, "RightAlt", {"Press", "Right ⌥", "and talk"}},
        LineCase{"no_shortcut", nullptr, "", {"Press", "", "and talk"}},
        LineCase{"combination", nullptr, "Meta+Shift+Space", {"Press", "⌘⇧Space", "and talk"}},
        LineCase{"plan_texts",
                 R"({"platform":"macos","ready":true,"completed":3,"total":3,"steps":[],)"
                 R"("home_press_prefix":"  Drücke ","home_press_suffix":" und sprich  "})",
                 "Control+Alt+D",
                 {"Drücke", "⌃⌥D", "und sprich"}},
        LineCase{"blank_plan_texts",
                 R"({"platform":"macos","ready":true,"completed":3,"total":3,"steps":[],)"
                 R"("home_press_prefix":"   ","home_press_suffix":""})",
                 "RightAlt",
                 {"", "Right ⌥", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendrile::screens::first_sentence
