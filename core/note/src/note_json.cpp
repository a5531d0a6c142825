// The JSON form of a note and its audio chunks.
#include "core/note/note.h"

namespace quendrile::note {
// The unnamed parameter is never read; its type selects this overload for Origin.
const json::Enumeration<Origin>& json_enumeration(json::Tag<Origin>) {
  static const auto e = json::Enumeration<Origin>("Origin").empty_object_as_unit(false);
  return e;
}

// The hash member must be present, but a blank one still reads here and is refused later by
// validate.
const json::Record<AudioChunk>& AudioChunk::json_record() {
  static const auto record = json::Record<AudioChunk>("AudioChunk", json::UnknownMembers::Skip,
                                                      json::ArrayForm::EveryPosition)
                                 .required("key", &AudioChunk::key)
                                 .required("sha256", &AudioChunk::sha256)
                                 .required("bytes", &AudioChunk::bytes)
                                 .required("t0_ms", &AudioChunk::t0_ms)
                                 .required("duration_ms", &AudioChunk::duration_ms)
                                 .required("codec", &AudioChunk::codec);
  return record;
}

const json::Record<Note>& Note::json_record() {
  // A lambda called on the spot fills the table step by step while the static itself stays const.
  // The language runs this initialisation once, even when several threads make the first call
  // together.
  static const json::Record<Note> record = [] {
    json::Record<Note> r("Note", json::UnknownMembers::Skip, json::ArrayForm::TrailingOmittable);
    // Members are written in the order of these calls, so moving one changes the text produced for
    // the same note.
    r.required("id", &Note::id);
    r.required("schema", &Note::schema);
    r.required("origin", &Note::origin);
    r.required("created_at", &Note::created_at);
    r.required("updated_at", &Note::updated_at);
    r.optional("deleted_at", &Note::deleted_at);
    r.optional("title", &Note::title);
    r.defaulted("text", &Note::text);
    r.unless_empty("audio", &Note::audio);
    r.unless_empty("transcript", &Note::transcript);
    r.unless_empty("fields", &Note::fields);
    r.defaulted("meta", &Note::meta);
    r.unless_empty("links", &Note::links);
    r.unless_empty("tags", &Note::tags);
    return r;
  }();
  return record;
}

// Reading applies the table only. A note with origin Call and no consent can be read here, so
// callers that need the note rules must also run validate.
Note Note::from_json(std::string_view text) { return json_record().from_text(text); }

Note Note::from_tree(const json::Tree& tree) { return json_record().from_tree(tree); }

std::string to_json(const Note& note) { return Note::json_record().to_text(note); }

json::Tree to_tree(const AudioChunk& chunk) { return AudioChunk::json_record().to_tree(chunk); }

json::Tree to_tree(const Note& note) { return Note::json_record().to_tree(note); }

}  // namespace quendrile::note
