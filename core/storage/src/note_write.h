// The steps of a whole-note write, for the store operations that run them inside a transaction
// of their own (saving a note, taking the server's copy of a note in conflict).
#pragma once

#include <optional>
#include <string_view>

#include "core/note/note.h"
#include "core/storage/sqlite/connection.h"

namespace quendrile::storage {

// Refuses a note that may not be stored: a constraint failure (code 19) with the note's message.
void check_note(const note::Note& note);

// The owner guards, then the note row and its audio, transcript and link rows, on the caller's
// open transaction. Store::save_note_with_local_only documents the rules.
void write_note(sqlite::Connection& db, const note::Note& note, bool local_only,
                std::optional<std::string_view> owner);

}  // namespace quendrile::storage
