// The check a whole note passes before it is stored (`validate`) and the
// reasons it refuses one (`NoteError`), with their Korean message texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/note/note.h"

namespace quendrile::note {

struct NoteError {
  struct UnknownSchema {
    std::uint32_t schema;
    std::uint32_t known;
    friend bool operator==(const UnknownSchema&, const UnknownSchema&) = default;
  };
  struct ConsentRequired {
    Origin origin;
    friend bool operator==(const ConsentRequired&, const ConsentRequired&) = default;
  };
  struct AudioChunkWithoutHash {
    std::string key;
    friend bool operator==(const AudioChunkWithoutHash&, const AudioChunkWithoutHash&) = default;
  };
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };

  std::variant<UnknownSchema, ConsentRequired, AudioChunkWithoutHash, Empty> reason;

  // The message shown for the error.
  std::string message() const;

  friend bool operator==(const NoteError&, const NoteError&) = default;
};

// Nothing when the note may be stored, else the first rule it breaks.
std::optional<NoteError> validate(const Note& note);

}  // namespace quendrile::note
