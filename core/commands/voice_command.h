// Spoken-command classification: decides whether a whole utterance is the spoken undo
// command ("scratch that" and its equivalents) and how the dictation should route it.
#pragma once

#include <string>
#include <string_view>

#include "core/app_context/app_context.h"
#include "core/names/names.h"

namespace quendrile::commands {

// The spoken commands the dictation can carry out.
enum class SpokenCommand { scratchThat };
constexpr auto name_table(names::Of<SpokenCommand>) {
  return names::table<SpokenCommand>({{SpokenCommand::scratchThat, "scratch_that"}});
}

// Why a recognised command cannot be carried out.
enum class CommandRefusal { nothingToUndo };
constexpr auto name_table(names::Of<CommandRefusal>) {
  return names::table<CommandRefusal>({{CommandRefusal::nothingToUndo, "nothing_to_undo"}});
}

// What to do with an utterance: dictate it, run `scratchThat`, or refuse the command because
// there is nothing to undo (`nothingToUndo`).
enum class Route { dictate, run, refuse };
constexpr auto name_table(names::Of<Route>) {
  return names::table<Route>(
      {{Route::dictate, "dictate"}, {Route::run, "run"}, {Route::refuse, "refuse"}});
}

// Comparison form of an utterance (trimmed, trailing marks removed, lower-cased).
std::string normalize(std::string_view text);

// True when the whole utterance is a scratch phrase of the language `lang` (or of any
// language when the primary code of `lang` is not one of en, ko, ja, zh, es).
bool is_scratch_phrase(std::string_view text, std::string_view lang);

Route classify(std::string_view text, std::string_view lang, bool verbatim, AppCategory category,
               bool has_undoable_insertion);

}  // namespace quendrile::commands
