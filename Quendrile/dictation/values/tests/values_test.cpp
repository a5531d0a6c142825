/*
 * Pins the dictation's value types: the strings of the enumerations, the predicates on them, the
 * session limits and the equality of the records. One template checks each name table in both
 * directions, and the mode parser is then tried with texts that the exact lookup must reject. The
 * equality tests start from one base value and change a single field at a time, so a field left
 * out of a comparison fails on its own. Constants such as the 900-second limit are checked as
 * literal numbers, which makes a changed value show up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "Quendrile/dictation/values/commands.h"
#include "Quendrile/dictation/values/processing.h"
#include "Quendrile/dictation/values/records.h"

namespace quendrile::dictation {
namespace {

// Every case round-trips through its raw string, the strings are the wire's, and nothing but
// the exact string constructs a case.
template <class E>
void expectRawTable(const std::vector<std::pair<E, std::string>>& expected) {
  const auto cases = names::values<E>();
  // Fatal, so that cases[i] stays in bounds below. It leaves only this helper; the calling test
  // goes on with its next table.
  ASSERT_EQ(cases.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [value, raw] = expected[i];
    // The order is part of the check, so moving an enumerator fails even when its string is
    // unchanged.
    EXPECT_EQ(cases[i], value) << "declaration order at " << i;
    EXPECT_EQ(names::of(value), raw);
    EXPECT_EQ(names::find<E>(raw), value) << raw;
    std::string upper = raw;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Works as a negative check because each string passed in contains lower-case letters, so its
    // upper-case form differs: "polish" becomes "POLISH".
    EXPECT_EQ(names::find<E>(upper), std::nullopt) << upper;
    EXPECT_EQ(names::find<E>(" " + raw), std::nullopt) << raw;
    EXPECT_EQ(names::find<E>(raw + " "), std::nullopt) << raw;
  }
  EXPECT_EQ(names::find<E>(""), std::nullopt);
}

TEST(NameTables, EveryEnumerationTravelsAsItsSnakeCaseString) {
  // The lists must name each enumerator in declaration order; a new one needs its row here or the
  // size check fails.
  expectRawTable<ProcessingMode>({{ProcessingMode::verbatim, "verbatim"},
                                  {ProcessingMode::exact_clean, "exact_clean"},
                                  {ProcessingMode::polish, "polish"}});
  expectRawTable<PolishOutcome>({{PolishOutcome::notRequested, "not_requested"},
                                 {PolishOutcome::applied, "applied"},
                                 {PolishOutcome::degradedNoPath, "degraded_no_path"},
                                 {PolishOutcome::degradedFailed, "degraded_failed"},
                                 {PolishOutcome::degradedBlank, "degraded_blank"},
                                 {PolishOutcome::snippet, "snippet"}});
  expectRawTable<DictationRoute>({{DictationRoute::cloud, "cloud"},
                                  {DictationRoute::localFallback, "local_fallback"},
                                  {DictationRoute::local, "local"}});
  expectRawTable<SpokenCommand>({{SpokenCommand::scratchThat, "scratch_that"}});
  expectRawTable<CommandRefusal>({{CommandRefusal::nothingToUndo, "nothing_to_undo"}});
}

TEST(ProcessingMode, ParseFallsBackToExactClean) {
  struct Case {
    std::optional<std::string_view> text;
    ProcessingMode expected;
  };
  // Absent, empty, differently cased, camel-case and blank-padded texts all end in exact_clean.
  // "polish " with its trailing blank is not trimmed to polish, so a damaged setting does not
  // choose the cloud mode.
  for (const Case& c :
       {Case{std::nullopt, ProcessingMode::exact_clean}, Case{"", ProcessingMode::exact_clean},
        Case{"verbatim", ProcessingMode::verbatim},
        Case{"exact_clean", ProcessingMode::exact_clean}, Case{"polish", ProcessingMode::polish},
        Case{"Polish", ProcessingMode::exact_clean}, Case{"VERBATIM", ProcessingMode::exact_clean},
        Case{"exact clean", ProcessingMode::exact_clean},
        Case{"exactClean", ProcessingMode::exact_clean},
        Case{"polish ", ProcessingMode::exact_clean}}) {
    EXPECT_EQ(parseProcessingMode(c.text), c.expected) << c.text.value_or("<absent>");
  }
}

TEST(ProcessingMode, Predicates) {
  struct Case {
    ProcessingMode mode;
    bool verbatim;
    bool cloud;
  };
  // The two predicates are not opposites: exact_clean is neither verbatim nor in need of the
  // cloud.
  for (const Case& c : {Case{ProcessingMode::verbatim, true, false},
                        Case{ProcessingMode::exact_clean, false, false},
                        Case{ProcessingMode::polish, false, true}}) {
    EXPECT_EQ(isVerbatim(c.mode), c.verbatim) << names::of(c.mode);
    EXPECT_EQ(needsCloud(c.mode), c.cloud) << names::of(c.mode);
  }
}

TEST(PolishOutcome, OnlyTheThreeDegradedCasesAreDegraded) {
  std::unordered_set<PolishOutcome> degraded;
  // Walks the whole enumeration rather than a list, so a new outcome that counts as degraded makes
  // the sets differ.
  for (PolishOutcome outcome : names::values<PolishOutcome>()) {
    if (isDegraded(outcome)) degraded.insert(outcome);
  }
  EXPECT_EQ(degraded, (std::unordered_set<PolishOutcome>{PolishOutcome::degradedNoPath,
                                                         PolishOutcome::degradedFailed,
                                                         PolishOutcome::degradedBlank}));
}

TEST(SessionLimits, VerdictAtTheEdges) {
  using SessionLimits::Verdict;
  struct Case {
    double elapsed;
    Verdict expected;
  };
  // Both bounds belong to the stricter side: 839.999 is fine and 840 warns, 899.999 warns and 900
  // stops. A negative time is fine and infinity stops. NaN is fine, as it has no place in any
  // range.
  for (const Case& c :
       {Case{0, Verdict::fine}, Case{-5, Verdict::fine}, Case{839.999, Verdict::fine},
        Case{840, Verdict::warn}, Case{899.999, Verdict::warn}, Case{900, Verdict::stop},
        Case{1e9, Verdict::stop}, Case{std::numeric_limits<double>::infinity(), Verdict::stop},
        Case{std::numeric_limits<double>::quiet_NaN(), Verdict::fine}}) {
    EXPECT_EQ(SessionLimits::verdict(c.elapsed), c.expected) << c.elapsed;
  }
  EXPECT_EQ(SessionLimits::maxSeconds, 900);
  // The warning starts 60 seconds before the limit; the rows above rely on this 840.
  EXPECT_EQ(SessionLimits::maxSeconds - SessionLimits::warnBeforeSeconds, 840);
  EXPECT_EQ(sttPumpInterval, std::chrono::milliseconds(50));
  EXPECT_EQ(sttFinalTimeout, std::chrono::milliseconds(1200));
}

TEST(Records, EqualityComparesEveryField) {
  const InsertionRecord base{"hello", dispatch::seconds(10), "com.apple.Notes",
                             InsertionOutcome::pasted()};
  EXPECT_EQ(base, base);
  struct Change {
    const char* field;
    InsertionRecord record;
  };
  // Each row copies the base and alters one field, so it can differ only if that field takes part
  // in the comparison. For the time, 10 against 10.001 seconds is enough.
  for (const Change& change : {
           Change{"text", {"hello!", base.at, base.app, base.outcome}},
           Change{"at", {base.text, dispatch::seconds(10.001), base.app, base.outcome}},
           Change{"app", {base.text, base.at, "", base.outcome}},
           Change{"outcome", {base.text, base.at, base.app, InsertionOutcome::copied()}},
       }) {
    EXPECT_NE(change.record, base) << change.field;
  }
  // Failed outcomes compare their reason text too.
  EXPECT_NE((InsertionRecord{"a", {}, "", InsertionOutcome::failed("x")}),
            (InsertionRecord{"a", {}, "", InsertionOutcome::failed("y")}));

  const PolishEdit edit{"um hello", "Hello.", dispatch::seconds(3), "md.obsidian",
                        InsertionOutcome::inserted()};
  EXPECT_EQ(edit, (PolishEdit{"um hello", "Hello.", dispatch::seconds(3), "md.obsidian",
                              InsertionOutcome::inserted()}));
  // Only the final full stop is missing here, and the next line changes only the first text, so
  // both texts count.
  EXPECT_NE(edit, (PolishEdit{"um hello", "Hello", edit.at, edit.app, edit.outcome}));
  EXPECT_NE(edit, (PolishEdit{"hello", "Hello.", edit.at, edit.app, edit.outcome}));
  // The edit and the insertion guards have separate constants, and each is held to 120 seconds.
  EXPECT_EQ(PolishEdit::window, std::chrono::seconds(120));
  EXPECT_EQ(InsertionGuards::window, std::chrono::seconds(120));

  // The number and the text of a plan are compared separately: 3 against 2, then an empty text
  // against "a".
  EXPECT_EQ((UndoPlan{3, ""}), (UndoPlan{3, ""}));
  EXPECT_NE((UndoPlan{3, ""}), (UndoPlan{2, ""}));
  EXPECT_NE((UndoPlan{3, ""}), (UndoPlan{3, "a"}));
}

TEST(CommandRequest, EqualityComparesEveryField) {
  const CommandRequest base{"scratch that", "en", false, AppCategory::chat, true};
  EXPECT_EQ(base, (CommandRequest{"scratch that", "en", false, AppCategory::chat, true}));
  // Reset to the base before each change, otherwise an earlier difference would hide a field that
  // equality ignores.
  CommandRequest changed = base;
  changed.text = "scratch";
  EXPECT_NE(changed, base);
  changed = base;
  changed.language = "ko";
  EXPECT_NE(changed, base);
  changed = base;
  changed.verbatim = true;
  EXPECT_NE(changed, base);
  changed = base;
  changed.category = AppCategory::code;
  EXPECT_NE(changed, base);
  changed = base;
  changed.hasUndoableInsertion = false;
  EXPECT_NE(changed, base);
}

TEST(CommandRoute, CaseAndPayload) {
  // One route of each kind. The payload accessors return nullopt for a kind that does not carry
  // that payload, so a caller can ask without checking the kind first.
  const CommandRoute dictate = CommandRoute::dictate();
  const CommandRoute run = CommandRoute::run(SpokenCommand::scratchThat);
  const CommandRoute refuse = CommandRoute::refuse(CommandRefusal::nothingToUndo);
  EXPECT_EQ(dictate.kind(), CommandRoute::Kind::dictate);
  EXPECT_EQ(run.kind(), CommandRoute::Kind::run);
  EXPECT_EQ(refuse.kind(), CommandRoute::Kind::refuse);
  EXPECT_EQ(run.command(), SpokenCommand::scratchThat);
  EXPECT_EQ(run.refusal(), std::nullopt);
  EXPECT_EQ(refuse.refusal(), CommandRefusal::nothingToUndo);
  EXPECT_EQ(refuse.command(), std::nullopt);
  EXPECT_EQ(dictate.command(), std::nullopt);
  EXPECT_EQ(dictate, CommandRoute::dictate());
  EXPECT_EQ(run, CommandRoute::run(SpokenCommand::scratchThat));
  // Routes of different kinds must differ, whether both carry a payload or, as on the next line,
  // only one does.
  EXPECT_NE(run, refuse);
  EXPECT_NE(dictate, run);
}

}  // namespace
}  // namespace quendrile::dictation
