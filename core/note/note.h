// The note record: one captured text (dictation, quick note, recording, imported
// or derived) with its origin, audio, transcript, fields, metadata, links and tags.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/note/link.h"
#include "core/note/meta.h"
#include "core/note/segment.h"

namespace quendrile::note {

// The highest note schema this build accepts.
inline constexpr std::uint32_t SCHEMA_VERSION = 1;

// Where a note came from.
enum class Origin {
  Dictation,
  Quicknote,
  MobileCapture,
  Call,
  Meeting,
  Ambient,
  Translation,
  Import,
  Derived
};

// Table order is the order in which the reader's unknown-value error lists the names.
constexpr auto name_table(names::Of<Origin>) {
  return names::table<Origin>({{Origin::Dictation, "dictation"},
                               {Origin::Quicknote, "quicknote"},
                               {Origin::MobileCapture, "mobile_capture"},
                               {Origin::Call, "call"},
                               {Origin::Meeting, "meeting"},
                               {Origin::Ambient, "ambient"},
                               {Origin::Translation, "translation"},
                               {Origin::Import, "import"},
                               {Origin::Derived, "derived"}});
}
// An origin as a value: its name, or an object whose only key is the name and whose value
// is null. Written as its name.
const json::Enumeration<Origin>& json_enumeration(json::Tag<Origin>);

// Call, meeting and ambient notes cannot be saved without a consent record.
bool origin_needs_consent(Origin origin);

struct AudioChunk {
  std::string key;
  std::string sha256;
  std::uint64_t bytes = 0;
  std::uint64_t t0_ms = 0;
  std::uint64_t duration_ms = 0;
  std::string codec;

  friend bool operator==(const AudioChunk&, const AudioChunk&) = default;

  // Every member required, also in the array form (exactly six values).
  static const json::Record<AudioChunk>& json_record();
};

struct Note {
  std::string id;
  std::uint32_t schema = SCHEMA_VERSION;
  Origin origin = Origin::Quicknote;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> deleted_at;
  std::optional<std::string> title;
  std::string text;
  std::vector<AudioChunk> audio;
  std::vector<Segment> transcript;
  // Free-form values, held sorted by the bytes of their keys.
  std::map<std::string, json::Tree> fields;
  Meta meta;
  std::vector<Link> links;
  std::vector<std::string> tags;

  // Member by member; JSON values in `fields` compare strictly (1 and 1.0 differ).
  friend bool operator==(const Note& a, const Note& b);

  // The one JSON form: read from text, held members or a value tree; the first
  // five members required, the rest optional; written in member order, absent
  // and empty optional members left out (`text` and `meta` always written).
  static const json::Record<Note>& json_record();

  // Reads a note from text (object or array form), only white space after it.
  // Throws json::Error with the line and column.
  static Note from_json(std::string_view text);
  // Reads a note from a value tree (a key given twice was resolved to its later value).
  static Note from_tree(const json::Tree& tree);
};

// Compact text in member order.
std::string to_json(const Note& note);
// Value tree with the same members (its keys sorted).
json::Tree to_tree(const Note& note);
json::Tree to_tree(const AudioChunk& chunk);

// True when at least one link is of the kind "derived_from".
bool is_derived(const Note& note);

// Sum of the audio chunks' durations in milliseconds; saturates at the largest
// unsigned 64-bit value instead of wrapping.
std::uint64_t duration_ms(const Note& note);

// The segments' trimmed texts, blank ones dropped, joined with one space.
std::string text_from_transcript(const Note& note);

}  // namespace quendrile::note
