// Reading the raw JSON value of a request member as a note, with the operation's own failure
// text in front of the reader's description.
#pragma once

#include <string>
#include <string_view>

#include "core/json/json.h"
#include "core/note/note.h"
#include "core/store_bridge/operations.h"

namespace quendrile::store_bridge {

// The note the value holds; a value that is no note is refused with `prefix` followed by the
// reader's description of the first mismatch.
inline note::Note note_from(const json::Held& value, std::string_view prefix) {
  try {
    return json::from_held<note::Note>(value);
  } catch (const json::Error& error) {
    throw Refusal{std::string(prefix) + error.what()};
  }
}

}  // namespace quendrile::store_bridge
