/*
 * Exercises three steps of the feedback path: a state change picks a feedback, the feedback yields
 * its icon, tone and hold time, and a set of menu strings turns it into a full label and a shorter
 * capsule text. Most tests are tables whose rows run through one loop, so a new rule usually means
 * a new row. Texts with non-ASCII characters are written as UTF-8 byte escapes and compared byte
 * for byte.
 */
#include "Quendrile/desktop/feedback/native_feedback.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quendrile::desktop {
namespace {

// Taking the map by value lets callers pass a braced list of key and text pairs, which is then
// moved into the strings object.
MenuStrings copyOf(MenuStrings::Map map) { return MenuStrings(std::move(map)); }

using Kind = NativeFeedback::Kind;
using Tone = NativeFeedback::Tone;

// One row of the selection table. The strings are owned here, so views made from them stay valid
// while the table lives.
struct SelectCase {
  std::string previous;
  std::string state;
  // Empty means that no outcome came with the state, which is a different input from an unknown
  // outcome text.
  std::optional<std::string> outcome;
  // Empty means the change must produce no feedback at all.
  std::optional<NativeFeedback> expected;
};

// Pins which state changes speak up. An unchanged state gives nothing even with an outcome, so
// finished to finished with "copied" is silent while processing to finished with "copied" gives
// the clipboard feedback. Falling back to idle reports empty only in the row that comes from
// processing; from listening or finished it is silent.
TEST(NativeFeedbackTest, SelectsFromStateChanges) {
  const auto of = NativeFeedback::of;
  // Near misses sit beside the real values to pin exact, case-sensitive matching: "inserted" gives
  // success but "Inserted" gives uncertain, and the state "Listening" gives nothing. An unknown or
  // absent outcome of finished is uncertain rather than success.
  const std::vector<SelectCase> cases = {
      {"listening", "listening", std::nullopt, std::nullopt},
      {"finished", "finished", "copied", std::nullopt},
      {"idle", "listening", std::nullopt, of(Kind::listening)},
      {"listening", "processing", std::nullopt, of(Kind::processing)},
      {"idle", "finished", "inserted", of(Kind::success)},
      {"idle", "finished", "pasted", of(Kind::success)},
      {"processing", "finished", "copied", of(Kind::clipboard)},
      {"idle", "finished", "app_changed", of(Kind::appChanged)},
      {"idle", "finished", "failed", of(Kind::failure)},
      {"idle", "finished", std::nullopt, of(Kind::uncertain)},
      {"idle", "finished", "Inserted", of(Kind::uncertain)},
      {"processing", "failed", std::nullopt, of(Kind::failure)},
      {"processing", "failed", "unfinished", NativeFeedback::failure("unfinished")},
      {"processing", "failed", "whatever", NativeFeedback::failure("whatever")},
      {"listening", "refused", std::nullopt, NativeFeedback::refused(std::nullopt)},
      {"idle", "refused", "secure_field", NativeFeedback::refused("secure_field")},
      {"processing", "commandRan", "scratch_that", of(Kind::command)},
      {"processing", "commandRefused", "nothing_to_undo", of(Kind::commandRefused)},
      {"listening", "cancelled", std::nullopt, of(Kind::cancelled)},
      {"processing", "idle", std::nullopt, of(Kind::empty)},
      {"listening", "idle", std::nullopt, std::nullopt},
      {"finished", "idle", std::nullopt, std::nullopt},
      {"idle", "sleeping", std::nullopt, std::nullopt},
      {"idle", "Listening", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since every row fails at the same line; "(none)" marks
    // an absent outcome.
    SCOPED_TRACE(c.previous + " -> " + c.state + " / " + c.outcome.value_or("(none)"));
    // The spelled-out optional type gives both branches a common type. The view points into the
    // row, which outlives the call.
    const auto outcome = c.outcome ? std::optional<std::string_view>(*c.outcome) : std::nullopt;
    // Both sides are optionals, so an empty expectation matches only an empty result.
    EXPECT_EQ(NativeFeedback::select(c.previous, c.state, outcome), c.expected);
  }
}

// Equality must take the payload into account; otherwise the refusal rows of the selection table
// would pass even if the reason were lost on the way.
TEST(NativeFeedbackTest, RefusalsCompareByReason) {
  EXPECT_EQ(NativeFeedback::refused(std::nullopt), NativeFeedback::refused(std::nullopt));
  EXPECT_NE(NativeFeedback::refused("secure_field"), NativeFeedback::refused(std::nullopt));
  EXPECT_NE(NativeFeedback::notice("a"), NativeFeedback::notice("b"));
}

// One row of the looks table: a feedback and what each of its accessors must return.
struct LooksCase {
  NativeFeedback feedback;
  std::string symbol;
  Tone tone;
  // The string key without its "live_" prefix: "capsule_undone" is looked up as
  // "live_capsule_undone". Empty means there is no separate short text.
  std::optional<std::string> capsuleKey;
  std::string label;  // with the English menu strings
  // Seconds, or empty when the feedback names no hold time of its own, as for listening and
  // processing.
  std::optional<double> hold;
  // The short text if there is a capsule key, otherwise the label or, for the clipboard, its
  // leading clause.
  std::string capsuleText;
};

// Covers the fallbacks as well as the named reasons. A failure with an unknown reason looks like a
// plain failure, and a refusal with an unknown reason, including the miscapitalised
// "Secure_field", looks like one without a reason.
TEST(NativeFeedbackTest, EveryCaseHasItsLooks) {
  const auto of = NativeFeedback::of;
  // Shared by the uncertain feedback and the unexplained refusals. Only uncertain has a capsule
  // key, so its capsule says "Check the text" while the refusals show this whole text.
  const std::string problem = "Quendrile \xE2\x80\x94 needs attention";
  const std::vector<LooksCase> cases = {
      {of(Kind::ready), "waveform", Tone::plainTone, std::nullopt, "Ready", std::nullopt, "Ready"},
      {of(Kind::listening), "mic", Tone::plainTone, std::nullopt, "Listening", std::nullopt,
       "Listening"},
      {of(Kind::processing), "ellipsis", Tone::plainTone, std::nullopt, "Working", std::nullopt,
       "Working"},
      {of(Kind::success), "checkmark", Tone::plainTone, std::nullopt, "Inserted", 1.0, "Inserted"},
      {of(Kind::clipboard), "clipboard", Tone::plainTone, std::nullopt,
       "Copied \xE2\x80\x94 paste it where you want it", 3.0, "Copied"},
      {of(Kind::appChanged), "arrow.left.arrow.right", Tone::plainTone, "capsule_app_changed",
       "You switched apps \xE2\x80\x94 copied instead, Ctrl+V to paste", 3.0, "App changed"},
      {of(Kind::empty), "waveform.slash", Tone::plainTone, "capsule_no_speech",
       "No speech detected", 1.5, "No speech"},
      {of(Kind::failure), "exclamationmark.circle", Tone::criticalTone, "capsule_failed",
       "Something went wrong", 3.0, "Could not finish"},
      {NativeFeedback::failure("unfinished"), "exclamationmark.triangle", Tone::attentionTone,
       std::nullopt, "Could not understand that \xE2\x80\x94 try again", 4.0,
       "Could not understand that \xE2\x80\x94 try again"},
      {NativeFeedback::failure("another_reason"), "exclamationmark.circle", Tone::criticalTone,
       "capsule_failed", "Something went wrong", 3.0, "Could not finish"},
      {of(Kind::uncertain), "exclamationmark.triangle", Tone::attentionTone, "capsule_uncertain",
       problem, 3.0, "Check the text"},
      {of(Kind::command), "arrow.uturn.backward", Tone::plainTone, "capsule_undone", "Undo", 1.0,
       "Undone"},
      {of(Kind::commandRefused), "arrow.uturn.backward", Tone::plainTone, "capsule_nothing_to_undo",
       "Nothing to take back \xE2\x80\x94 that only works right after Quendrile has typed "
       "something, in the same app.",
       3.0, "Nothing to undo"},
      {of(Kind::cancelled), "xmark", Tone::plainTone, std::nullopt, "Cancelled", std::nullopt,
       "Cancelled"},
      {of(Kind::confirmCancel), "xmark", Tone::plainTone, "capsule_cancel_again",
       "Press Esc again to cancel", std::nullopt, "again to cancel"},
      {of(Kind::busy), "ellipsis", Tone::attentionTone, "capsule_busy",
       "Still working on your last dictation \xE2\x80\x94 press again in a moment", 3.0,
       "Still working"},
      {NativeFeedback::notice("word_added"), "checkmark", Tone::plainTone, std::nullopt,
       "Added to dictionary", 1.5, "Added to dictionary"},
      {NativeFeedback::cancelKeyTaken("Escape"), "keyboard", Tone::attentionTone, std::nullopt,
       "Escape is taken by the desktop \xE2\x80\x94 change it in Settings", std::nullopt,
       "Escape is taken by the desktop \xE2\x80\x94 change it in Settings"},
      {NativeFeedback::refused("secure_field"), "lock", Tone::plainTone, "capsule_secure_field",
       "Not in a password field", 3.0, "Password field"},
      {NativeFeedback::refused("microphone_not_authorized"), "mic.slash", Tone::criticalTone,
       "capsule_mic_blocked", "Microphone not allowed", 3.0, "Microphone blocked"},
      {NativeFeedback::refused("accessibility_not_working"), "keyboard", Tone::attentionTone,
       "capsule_typing_permission", "Cannot type into other apps yet", 3.0, "Typing permission"},
      {NativeFeedback::refused(std::nullopt), "exclamationmark.triangle", Tone::attentionTone,
       std::nullopt, problem, 3.0, problem},
      {NativeFeedback::refused("Secure_field"), "exclamationmark.triangle", Tone::attentionTone,
       std::nullopt, problem, 3.0, problem},
  };
  // Default-constructed strings supply the English texts that the table expects.
  const MenuStrings english;
  for (const auto& c : cases) {
    // The payload tells apart rows of the same kind, such as the two failures with different
    // reasons.
    SCOPED_TRACE(std::string(kindName(c.feedback.kind())) + " " +
                 c.feedback.payload().value_or(""));
    EXPECT_EQ(c.feedback.symbol(), c.symbol);
    EXPECT_EQ(c.feedback.tone(), c.tone);
    const auto key = c.feedback.capsuleKey();
    // The key is turned into an owned string first, so that both sides have the same optional
    // type.
    EXPECT_EQ(key ? std::optional<std::string>(*key) : std::nullopt, c.capsuleKey);
    EXPECT_EQ(c.feedback.label(english), c.label);
    // Exact comparison works because 1.0, 1.5, 3.0 and 4.0 have exact binary forms; a value like
    // 0.1 would rely on both sides using the same literal.
    EXPECT_EQ(c.feedback.holdSeconds(), c.hold);
    EXPECT_EQ(displayLabel(c.feedback, english), c.capsuleText);
  }
}

// Supplied words must replace the English ones, and the label and the capsule text must each read
// their own key.
TEST(NativeFeedbackTest, LabelsFollowThePushedWords) {
  const MenuStrings copy = copyOf({{"menu_undo", "Deshacer"},
                                   {"tip_problem", "Atenci\xC3\xB3n"},
                                   {"live_capsule_undone", "Hecho"},
                                   {"live_cleanup_undone", "Limpieza deshecha"}});
  // The same feedback reads "menu_undo" for its label and "live_capsule_undone" for its capsule,
  // so the two results differ.
  EXPECT_EQ(NativeFeedback::of(Kind::command).label(copy), "Deshacer");
  EXPECT_EQ(displayLabel(NativeFeedback::of(Kind::command), copy), "Hecho");
  EXPECT_EQ(NativeFeedback::refused(std::nullopt).label(copy), "Atenci\xC3\xB3n");
  // A notice finds its text under "live_" plus its payload, here "live_cleanup_undone", and
  // without a capsule key shows that text whole.
  EXPECT_EQ(displayLabel(NativeFeedback::notice("cleanup_undone"), copy), "Limpieza deshecha");
  // The translation decides where the key name goes: "{key}" is replaced by "F13" and the text
  // around it stays.
  const MenuStrings korean = copyOf({{"live_cancel_key_taken", "{key} \xED\x82\xA4"}});
  EXPECT_EQ(NativeFeedback::cancelKeyTaken("F13").label(korean), "F13 \xED\x82\xA4");
}

// The clipboard capsule has no key of its own; its text is cut from the translated "live_copied"
// label, so the cut must work with each language's punctuation.
TEST(NativeFeedbackTest, ClipboardCapsuleTextIsTheLeadingClause) {
  struct Case {
    std::string label;
    std::string capsule;
  };
  // A spaced dash, a double dash and an ideographic comma end the clause, but a colon does not,
  // unlike in the kit's leadingClause, which would shorten "Copied: paste" to "Copied". The "c"
  // has a literal of its own because a hex escape swallows every hex digit after it.
  const std::vector<Case> cases = {
      {"Copied", "Copied"},
      {"Copiado \xE2\x80\x94 pega con \xE2\x8C\x98V", "Copiado"},
      {"A \xE2\x80\x94 b\xE2\x80\x94\xE2\x80\x94"
       "c",
       "A"},
      {"\xE5\xA4\x8D\xE5\x88\xB6\xE2\x80\x94\xE2\x80\x94\xE7\xB2\x98\xE8\xB4\xB4",
       "\xE5\xA4\x8D\xE5\x88\xB6"},
      {"\xE3\x82\xB3\xE3\x83\x94\xE3\x83\xBC\xE3\x80\x81\xE2\x8C\x98V",
       "\xE3\x82\xB3\xE3\x83\x94\xE3\x83\xBC"},
      {"Copied: paste", "Copied: paste"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const MenuStrings copy = copyOf({{"live_copied", c.label}});
    EXPECT_EQ(displayLabel(NativeFeedback::of(Kind::clipboard), copy), c.capsule);
  }
}

}  // namespace
}  // namespace quendrile::desktop
