// The states of a dictation session and why a start can be refused: what every state change
// of the session carries to its owner.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Quendrile/dictation/values/commands.h"
#include "Quendrile/dictation/values/records.h"

namespace quendrile::dictation {

// Why a dictation did not start.
struct Refusal {
  enum class Kind { secureField, microphoneNotAuthorized, accessibilityNotWorking };

  Kind kind = Kind::microphoneNotAuthorized;
  std::string reason;  // the secure-field test's reason, only for secureField

  static Refusal secureField(std::string reason) { return {Kind::secureField, std::move(reason)}; }
  static Refusal microphoneNotAuthorized() { return {Kind::microphoneNotAuthorized, {}}; }
  static Refusal accessibilityNotWorking() { return {Kind::accessibilityNotWorking, {}}; }

  friend bool operator==(const Refusal&, const Refusal&) = default;
};
constexpr auto name_table(names::Of<Refusal::Kind>) {
  using Kind = Refusal::Kind;
  return names::table<Kind>({{Kind::secureField, "secure_field"},
                             {Kind::microphoneNotAuthorized, "microphone_not_authorized"},
                             {Kind::accessibilityNotWorking, "accessibility_not_working"}});
}

// One state of the session with its payload. Two states are equal when they are the same
// case with equal payloads.
class SessionState {
 public:
  enum class Kind {
    idle,
    listening,
    processing,
    finished,
    commandRan,
    commandRefused,
    refused,
    failed
  };

  struct Finished {
    std::string text;
    InsertionOutcome outcome;
    friend bool operator==(const Finished&, const Finished&) = default;
  };
  struct Failed {
    std::string message;
    std::string reason;  // a word for why, when the failure has one ("unfinished")
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  SessionState() = default;
  static SessionState idle() { return SessionState(Value(std::in_place_index<0>)); }
  static SessionState listening() { return SessionState(Value(std::in_place_index<1>)); }
  static SessionState processing() { return SessionState(Value(std::in_place_index<2>)); }
  static SessionState finished(std::string text, InsertionOutcome outcome) {
    return SessionState(
        Value(std::in_place_index<3>, Finished{std::move(text), std::move(outcome)}));
  }
  static SessionState commandRan(SpokenCommand command) {
    return SessionState(Value(std::in_place_index<4>, command));
  }
  static SessionState commandRefused(CommandRefusal reason) {
    return SessionState(Value(std::in_place_index<5>, reason));
  }
  static SessionState refused(Refusal reason) {
    return SessionState(Value(std::in_place_index<6>, std::move(reason)));
  }
  static SessionState failed(std::string message, std::string reason = {}) {
    return SessionState(
        Value(std::in_place_index<7>, Failed{std::move(message), std::move(reason)}));
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is(Kind kind) const { return this->kind() == kind; }
  // The end states that acknowledge returns to idle.
  bool isEndState() const {
    return is(Kind::finished) || is(Kind::refused) || is(Kind::failed) || is(Kind::commandRan) ||
           is(Kind::commandRefused);
  }

  // Payloads; each throws std::bad_variant_access for another case.
  const Finished& finishedPayload() const { return std::get<3>(value_); }
  SpokenCommand command() const { return std::get<4>(value_); }
  CommandRefusal commandRefusal() const { return std::get<5>(value_); }
  const Refusal& refusal() const { return std::get<6>(value_); }
  const std::string& failureMessage() const { return std::get<7>(value_).message; }
  const std::string& failureReason() const { return std::get<7>(value_).reason; }

  // The state's word for the owner ("idle", "listening", ..., "commandRefused").
  std::string_view word() const;
  // The detail word that goes with it: the insertion outcome of finished ("app_changed" in
  // place of "copied" when the front application changed during the dictation), the reason
  // of refused and of a failure that has one, "scratch_that" and "nothing_to_undo" for the
  // command states; none otherwise.
  std::optional<std::string_view> detailWord(bool appSwitched) const;

  friend bool operator==(const SessionState&, const SessionState&) = default;

 private:
  using Value = std::variant<std::monostate, std::monostate, std::monostate, Finished,
                             SpokenCommand, CommandRefusal, Refusal, Failed>;
  explicit SessionState(Value value) : value_(std::move(value)) {}
  Value value_;
};

// The states' words for the owner.
constexpr auto name_table(names::Of<SessionState::Kind>) {
  using Kind = SessionState::Kind;
  return names::table<Kind>({{Kind::idle, "idle"},
                             {Kind::listening, "listening"},
                             {Kind::processing, "processing"},
                             {Kind::finished, "finished"},
                             {Kind::commandRan, "commandRan"},
                             {Kind::commandRefused, "commandRefused"},
                             {Kind::refused, "refused"},
                             {Kind::failed, "failed"}});
}

}  // namespace quendrile::dictation
