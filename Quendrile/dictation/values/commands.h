// The question put to spoken-command classification and its answer.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/app_context/app_context.h"
#include "core/commands/voice_command.h"
#include "core/names/names.h"

namespace quendrile::dictation {

// The commands, refusals and routes are the core's, named by its tables.
using commands::CommandRefusal;
using commands::SpokenCommand;

struct CommandRequest {
  std::string text;                           // the trimmed recognised utterance
  std::string language;                       // language code of the utterance
  bool verbatim = false;                      // the processing mode is verbatim
  AppCategory category = AppCategory::other;  // kind of the application in front
  bool hasUndoableInsertion = false;          // a spoken undo could act on the last insertion now

  friend bool operator==(const CommandRequest&, const CommandRequest&) = default;
};

// The answer of classification: dictate (not a command), run a command, or refuse one.
class CommandRoute {
 public:
  using Kind = commands::Route;  // in the order of the alternatives below

  static CommandRoute dictate() { return CommandRoute(std::monostate{}); }
  static CommandRoute run(SpokenCommand command) { return CommandRoute(command); }
  static CommandRoute refuse(CommandRefusal refusal) { return CommandRoute(refusal); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  std::optional<SpokenCommand> command() const {
    if (auto* c = std::get_if<SpokenCommand>(&value_)) return *c;
    return std::nullopt;
  }
  std::optional<CommandRefusal> refusal() const {
    if (auto* r = std::get_if<CommandRefusal>(&value_)) return *r;
    return std::nullopt;
  }

  friend bool operator==(const CommandRoute&, const CommandRoute&) = default;

 private:
  using Value = std::variant<std::monostate, SpokenCommand, CommandRefusal>;
  explicit CommandRoute(Value value) : value_(value) {}
  Value value_;
};

}  // namespace quendrile::dictation
