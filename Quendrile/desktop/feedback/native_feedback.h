// What the voice bar and the status item show about a dictation at one moment: the cases,
// the rule that picks one from a change of the bridge's state words, and each case's looks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Quendrile/desktop/feedback/menu_strings.h"

namespace quendrile::desktop {

class NativeFeedback {
 public:
  enum class Kind {
    refused,
    notice,
    ready,
    listening,
    processing,
    success,
    clipboard,
    appChanged,
    empty,
    failure,
    uncertain,
    command,
    commandRefused,
    cancelled,
    confirmCancel,
    busy,  // a press while the last dictation is still being recognised
    cancelKeyTaken  // another application keeps the cancel key; the payload names the key
  };
  enum class Tone { plainTone, attentionTone, criticalTone };

  NativeFeedback() = default;
  // A case without payload (neither refused nor notice).
  static NativeFeedback of(Kind kind);
  static NativeFeedback refused(std::optional<std::string> reason);
  static NativeFeedback notice(std::string key);
  static NativeFeedback cancelKeyTaken(std::string keyName);
  // A failure with the reason word the dictation ended with ("unfinished"), if any.
  static NativeFeedback failure(std::optional<std::string> reason);

  Kind kind() const { return kind_; }
  bool is(Kind kind) const { return kind_ == kind; }
  // The refusal reason of refused, the live-copy key of notice, the key of cancelKeyTaken,
  // the reason of failure.
  const std::optional<std::string>& payload() const { return payload_; }

  // The feedback for a change from the `previous` state word to `state` with an optional
  // detail word; nothing when the change needs no new feedback.
  static std::optional<NativeFeedback> select(std::string_view previous, std::string_view state,
                                              std::optional<std::string_view> outcome);

  // Name of the icon's symbol ("mic", "checkmark", ...).
  std::string_view symbol() const;
  Tone tone() const;
  // Key of the short capsule text, if the case has one.
  std::optional<std::string_view> capsuleKey() const;
  // The full label in the words of `copy`.
  std::string label(const MenuStrings& copy) const;
  // How long the voice bar keeps it on screen; nothing when it stays until replaced (also for
  // cancelled, which hides the bar at once).
  std::optional<double> holdSeconds() const;

  friend bool operator==(const NativeFeedback&, const NativeFeedback&) = default;

 private:
  NativeFeedback(Kind kind, std::optional<std::string> payload)
      : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_ = Kind::ready;
  std::optional<std::string> payload_;
};

// The text the voice bar's capsule shows: the live text of the capsule key when the case has
// one, else the label (for clipboard cut to its leading clause).
std::string displayLabel(const NativeFeedback& feedback, const MenuStrings& copy);

// The word of a case for logs and tests ("appChanged").
std::string_view kindName(NativeFeedback::Kind kind);

}  // namespace quendrile::desktop
