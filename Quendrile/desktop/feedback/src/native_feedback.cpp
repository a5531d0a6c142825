/*
 * Turns a change of dictation state words into a feedback case and answers how that case looks,
 * how it reads and how long it stays. select() picks the case through the factories; symbol, tone,
 * capsuleKey, label and holdSeconds draw on looksOf(), which consults the refusal reasons and the
 * unfinished failure first and the main table otherwise. displayLabel() chooses between the short
 * capsule text and the full label. The main table is indexed by the numeric value of Kind, so enum
 * and rows must keep one order.
 */
#include "Quendrile/desktop/feedback/native_feedback.h"

#include <array>
#include <utility>

namespace quendrile::desktop {
namespace {

using Kind = NativeFeedback::Kind;
using Tone = NativeFeedback::Tone;

// The looks of one case (or, for refused, of one reason). An empty label key means the case
// words its label some other way (see label()).
struct Looks {
  std::string_view symbol;
  Tone tone;
  std::string_view capsuleKey;  // empty: none
  std::string_view labelKey;    // live key of the label
  double hold;                  // seconds; 0: stays
};

struct CaseLooks {
  Kind kind;
  std::string_view name;
  Looks looks;
};

// `refused` and `notice` depend on their payload and are looked up below.
constexpr std::array<CaseLooks, 17> kCases{{
    {Kind::refused, "refused", {"exclamationmark.triangle", Tone::attentionTone, "", "", 3.0}},
    {Kind::notice, "notice", {"checkmark", Tone::plainTone, "", "", 1.5}},
    {Kind::ready, "ready", {"waveform", Tone::plainTone, "", "ready", 0}},
    {Kind::listening, "listening", {"mic", Tone::plainTone, "", "listening", 0}},
    {Kind::processing, "processing", {"ellipsis", Tone::plainTone, "", "working", 0}},
    {Kind::success, "success", {"checkmark", Tone::plainTone, "", "inserted", 1.0}},
    {Kind::clipboard, "clipboard", {"clipboard", Tone::plainTone, "", "copied", 3.0}},
    {Kind::appChanged,
     "appChanged",
     {"arrow.left.arrow.right", Tone::plainTone, "capsule_app_changed", "app_changed", 3.0}},
    {Kind::empty,
     "empty",
     {"waveform.slash", Tone::plainTone, "capsule_no_speech", "no_speech", 1.5}},
    {Kind::failure,
     "failure",
     {"exclamationmark.circle", Tone::criticalTone, "capsule_failed", "failed", 3.0}},
    {Kind::uncertain,
     "uncertain",
     {"exclamationmark.triangle", Tone::attentionTone, "capsule_uncertain", "finished_unknown",
      3.0}},
    {Kind::command,
     "command",
     {"arrow.uturn.backward", Tone::plainTone, "capsule_undone", "", 1.0}},
    {Kind::commandRefused,
     "commandRefused",
     {"arrow.uturn.backward", Tone::plainTone, "capsule_nothing_to_undo", "command_nothing_to_undo",
      3.0}},
    {Kind::cancelled, "cancelled", {"xmark", Tone::plainTone, "", "cancelled", 0}},
    {Kind::confirmCancel,
     "confirmCancel",
     {"xmark", Tone::plainTone, "capsule_cancel_again", "cancel_confirm", 0}},
    {Kind::busy, "busy", {"ellipsis", Tone::attentionTone, "capsule_busy", "busy", 3.0}},
    {Kind::cancelKeyTaken,
     "cancelKeyTaken",
     {"keyboard", Tone::attentionTone, "", "cancel_key_taken", 0}},
}};

// A reason not listed here falls back to the refused row of kCases, which has no capsule text and
// no label key, so it reads as the problem tip.
constexpr std::array<std::pair<std::string_view, Looks>, 3> kRefusals{{
    {"secure_field", {"lock", Tone::plainTone, "capsule_secure_field", "secure_field", 3.0}},
    {"microphone_not_authorized",
     {"mic.slash", Tone::criticalTone, "capsule_mic_blocked", "mic_denied", 3.0}},
    {"accessibility_not_working",
     {"keyboard", Tone::attentionTone, "capsule_typing_permission", "cannot_type", 3.0}},
}};

// A recognition that ran past its deadline or token bound: nothing the user did wrong, and
// saying it again usually works.
constexpr Looks kUnfinished{"exclamationmark.triangle", Tone::attentionTone, "", "unfinished", 4.0};

// Compares each row's kind with its index at compile time: swapping two rows stops the build. Only
// existing rows are checked, so a kind appended to the enum needs its row added by hand, else
// indexing runs past the table.
constexpr bool casesInOrder() {
  for (std::size_t i = 0; i < kCases.size(); ++i) {
    if (static_cast<std::size_t>(kCases[i].kind) != i) return false;
  }
  return true;
}
static_assert(casesInOrder(), "kCases follows the order of NativeFeedback::Kind");

// The returned reference points into constant tables, so it stays valid after the feedback is
// gone.
const Looks& looksOf(const NativeFeedback& feedback) {
  if (feedback.is(Kind::refused) && feedback.payload()) {
    for (const auto& [reason, looks] : kRefusals) {
      if (reason == *feedback.payload()) return looks;
    }
  }
  // An absent payload compares unequal to the word, so a failure without a reason, or with another
  // one, gets the ordinary failure row.
  if (feedback.is(Kind::failure) && feedback.payload() == "unfinished") return kUnfinished;
  return kCases[static_cast<std::size_t>(feedback.kind())].looks;
}

// Cuts `text` before the first occurrence of `separator`, if any.
std::string before(std::string text, std::string_view separator) {
  const auto at = text.find(separator);
  if (at != std::string::npos) text.erase(at);
  return text;
}

}  // namespace

NativeFeedback NativeFeedback::of(Kind kind) { return NativeFeedback(kind, std::nullopt); }
NativeFeedback NativeFeedback::refused(std::optional<std::string> reason) {
  return NativeFeedback(Kind::refused, std::move(reason));
}
NativeFeedback NativeFeedback::notice(std::string key) {
  return NativeFeedback(Kind::notice, std::move(key));
}
NativeFeedback NativeFeedback::cancelKeyTaken(std::string keyName) {
  return NativeFeedback(Kind::cancelKeyTaken, std::move(keyName));
}

NativeFeedback NativeFeedback::failure(std::optional<std::string> reason) {
  return NativeFeedback(Kind::failure, std::move(reason));
}

std::optional<NativeFeedback> NativeFeedback::select(std::string_view previous,
                                                     std::string_view state,
                                                     std::optional<std::string_view> outcome) {
  // Must come first: a repeated state word gives nothing, even if the outcome differs, so a second
  // finished does not show again.
  if (state == previous) return std::nullopt;
  if (state == "listening") return of(Kind::listening);
  if (state == "processing") return of(Kind::processing);
  if (state == "finished") {
    // A finish without an outcome, or with a word not listed below, is shown as uncertain rather
    // than as a success or a failure.
    if (!outcome) return of(Kind::uncertain);
    if (*outcome == "inserted" || *outcome == "pasted") return of(Kind::success);
    if (*outcome == "copied") return of(Kind::clipboard);
    if (*outcome == "app_changed") return of(Kind::appChanged);
    if (*outcome == "failed") return of(Kind::failure);
    return of(Kind::uncertain);
  }
  if (state == "failed") {
    // The view is copied into an owned string, because the feedback may outlive the caller's text.
    return failure(outcome ? std::optional<std::string>(std::string(*outcome)) : std::nullopt);
  }
  if (state == "refused") {
    return refused(outcome ? std::optional<std::string>(std::string(*outcome)) : std::nullopt);
  }
  if (state == "commandRan") return of(Kind::command);
  if (state == "commandRefused") return of(Kind::commandRefused);
  if (state == "cancelled") return of(Kind::cancelled);
  // Processing that falls back to idle without a result reads as nothing recognised. After
  // cancelled or finished the previous word differs, so idle adds nothing.
  if (state == "idle" && previous == "processing") return of(Kind::empty);
  return std::nullopt;
}

std::string_view NativeFeedback::symbol() const { return looksOf(*this).symbol; }
NativeFeedback::Tone NativeFeedback::tone() const { return looksOf(*this).tone; }

std::optional<std::string_view> NativeFeedback::capsuleKey() const {
  const std::string_view key = looksOf(*this).capsuleKey;
  return key.empty() ? std::nullopt : std::optional(key);
}

std::string NativeFeedback::label(const MenuStrings& copy) const {
  if (is(Kind::notice)) return copy.live(payload_.value_or(""));
  // The command row has no label key; its label borrows the menu's Undo text.
  if (is(Kind::command)) return copy.undo;
  if (is(Kind::cancelKeyTaken)) {
    std::string text = copy.live("cancel_key_taken");
    const std::string_view slot = "{key}";
    // Replaces just the first slot; a pushed text without {key} is shown as it stands.
    if (const auto at = text.find(slot); at != std::string::npos) {
      text.replace(at, slot.size(), payload_.value_or(""));
    }
    return text;
  }
  const std::string_view key = looksOf(*this).labelKey;
  return key.empty() ? copy.tipProblem : copy.live(key);
}

std::optional<double> NativeFeedback::holdSeconds() const {
  const double hold = looksOf(*this).hold;
  // Zero in the tables means no time limit, so it becomes nullopt: success gives 1.0, listening
  // gives nothing.
  return hold > 0 ? std::optional(hold) : std::nullopt;
}

std::string displayLabel(const NativeFeedback& feedback, const MenuStrings& copy) {
  // A capsule text wins over the label. The unfinished failure has no capsule key and so shows its
  // whole label.
  if (auto key = feedback.capsuleKey()) return copy.live(*key);
  std::string text = feedback.label(copy);
  if (feedback.is(Kind::clipboard)) {
    // Each cut works on the result of the one before, so the text ends at whichever separator
    // comes first: "Copied — paste it where you want it" becomes "Copied".
    text = before(before(before(std::move(text), " \u2014 "), "\u2014\u2014"), "\u3001");
  }
  return text;
}

std::string_view kindName(NativeFeedback::Kind kind) {
  return kCases[static_cast<std::size_t>(kind)].name;
}

}  // namespace quendrile::desktop
