// The heard flag over sequences of dictation states, and the parts of the instruction line.
#include "interface/screens/first_sentence/first_sentence_trial.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "interface/native/onboarding_plan.h"

namespace quendrile::screens::first_sentence {
namespace {

// Leaving out the text gives a state with no text at all, which observe treats apart from a blank
// one although neither counts.
native::DictationState dictation(std::string name, std::optional<std::string> text = {}) {
  native::DictationState made;
  made.state = std::move(name);
  made.text = std::move(text);
  return made;
}

// One notification of the state: what it shows and whether a native state came with it.
struct Seen {
  native::DictationState state;
  bool fresh;
};

// A fresh look moves the event count on by one, as a newly sent state does; a repeat leaves it
// alone, as a notification about some other change does.
Seen fresh(native::DictationState state) { return {std::move(state), true}; }
Seen repeat(native::DictationState state) { return {std::move(state), false}; }

struct HeardCase {
  const char* name;
  std::vector<Seen> seen;  // what each notification shows, in order
  bool heard;
};

class HeardTest : public ::testing::TestWithParam<HeardCase> {};

// Plays the notifications in order and counts how often observe reports setting the flag.
TEST_P(HeardTest, OnlyAFreshFinishedDictationWithTextCounts) {
  const HeardCase& row = GetParam();
  // Starting above zero shows that only a change from the starting count matters, not the count
  // itself.
  std::uint64_t events = 7;  // states sent before the screen opened
  FirstSentenceTrial trial(events);
  int setBy = 0;
  for (const Seen& seen : row.seen) {
    if (seen.fresh) ++events;
    setBy += trial.observe(seen.state, events) ? 1 : 0;
  }
  EXPECT_EQ(trial.heard(), row.heard);
  // A later look must not report the flag again, even for another fresh state.
  EXPECT_EQ(setBy, row.heard ? 1 : 0) << "the flag is set once";
}

// In the first row the count goes from 7 to 8 with "listening", which fails on the state, and to 9
// with the finished text, which sets the flag. In the second it stays at 7, so both looks stop at
// the count. In the row that returns to idle, the flag is set at 8 and survives the failed state
// at 9.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HeardTest,
    ::testing::Values(
        HeardCase{"finished_after_opening",
                  {fresh(dictation("listening")), fresh(dictation("finished", "Hello there."))},
                  true},
        HeardCase{"finished_before_opening_and_shown_again",
                  {repeat(dictation("finished", "Hello there.")),
                   repeat(dictation("finished", "Hello there."))},
                  false},
        HeardCase{"the_same_sentence_sent_again",
                  {repeat(dictation("finished", "Hello there.")),
                   fresh(dictation("finished", "Hello there."))},
                  true},
        HeardCase{"finished_with_white_space",
                  {fresh(dictation("listening")), fresh(dictation("finished", " \t\n "))},
                  false},
        HeardCase{"finished_without_text", {fresh(dictation("finished"))}, false},
        HeardCase{"refused_with_text", {fresh(dictation("refused", "Hello there."))}, false},
        HeardCase{"failed_with_text", {fresh(dictation("failed", "Hello there."))}, false},
        HeardCase{"heard_then_back_to_idle",
                  {fresh(dictation("finished", "Hello there.")), repeat(dictation("idle")),
                   fresh(dictation("failed"))},
                  true},
        HeardCase{"notifications_of_other_changes_only",
                  {repeat(dictation("idle")), repeat(dictation("idle"))},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes the two conditions apart: text without the flag first, then the flag with blank and with
// real text.
TEST(TrialSuccessTest, NeedsTheHeardFlagAndAFieldWithMoreThanWhiteSpace) {
  FirstSentenceTrial trial(0);
  EXPECT_FALSE(trial.succeeded("Typed by hand.")) << "nothing heard yet";
  // The count 1 differs from the starting 0, so this look sets the flag for the checks that
  // follow.
  trial.observe(dictation("finished", "Hello there."), 1);
  for (const QString& blank : {QString(), QString(" "), QString("\n\t  \n")}) {
    EXPECT_FALSE(trial.succeeded(blank)) << blank.toStdString();
  }
  // Surrounding white space does no harm, since the text is trimmed before the check.
  EXPECT_TRUE(trial.succeeded(" Hello there. "));
}

// One row of inputs and the parts expected from them; an empty expected part means that the line
// leaves it out.
struct LineCase {
  const char* name;
  const char* plan;  // the readiness answer's JSON, or nullptr for no plan
  const char* hotkey;
  InstructionParts parts;
};

class InstructionLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(InstructionLineTest, TrimsThePartsAndLeavesOutTheEmptyOnes) {
  const LineCase& row = GetParam();
  // Stays empty for a row without JSON, so instructionParts receives a null pointer and takes the
  // English fallbacks.
  std::optional<native::OnboardingPlan> plan;
  if (row.plan) plan = native::OnboardingPlan::fromJsonText(row.plan);
  EXPECT_EQ(instructionParts(plan ? &*plan : nullptr, QString::fromUtf8(row.hotkey)), row.parts);
}

// The first three rows have no plan and vary the shortcut: a single key, none, and a combination
// whose Meta is shown as Super. The last two bring a plan: padded texts come out trimmed, so "
// Drücke " becomes "Drücke", and blank ones stay empty and are not replaced by the English
// fallbacks.
INSTANTIATE_TEST_SUITE_P(
    Lines, InstructionLineTest,
    ::testing::Values(
        LineCase{"fallbacks_right_alt", nullptr, "RightAlt", {"Press", "Right Alt", "and talk"}},
        LineCase{"no_shortcut", nullptr, "", {"Press", "", "and talk"}},
        LineCase{
            "combination", nullptr, "Meta+Shift+Space", {"Press", "Super+Shift+Space", "and talk"}},
        LineCase{"plan_texts",
                 R"({"platform":"macos","ready":true,"completed":3,"total":3,"steps":[],)"
                 R"("home_press_prefix":"  Drücke ","home_press_suffix":" und sprich  "})",
                 "Control+Alt+D",
                 {"Drücke", "Ctrl+Alt+D", "und sprich"}},
        LineCase{"blank_plan_texts",
                 R"({"platform":"macos","ready":true,"completed":3,"total":3,"steps":[],)"
                 R"("home_press_prefix":"   ","home_press_suffix":""})",
                 "RightAlt",
                 {"", "Right Alt", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendrile::screens::first_sentence
