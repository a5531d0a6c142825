// The JSON form of a note and its audio chunks.
#include "core/note/note.h"
#include "core/note/src/members.h"

namespace quendrile::note {
namespace {

std::vector<std::string_view> origin_names() {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < kOriginCount; ++i)
    names.push_back(origin_text(static_cast<Origin>(i)));
  return names;
}

Origin origin_or_fail(json::Reader& r, std::string_view text) {
  const std::optional<Origin> origin = origin_from_text(text);
  if (!origin) r.fail(json::message::unknown_variant(text, origin_names()));
  return *origin;
}

}  // namespace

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
  static const json::Record<Note> record = [] {
    json::Record<Note> r("Note", json::UnknownMembers::Skip, json::ArrayForm::TrailingOmittable);
    r.required("id", &Note::id);
    r.required("schema", &Note::schema);
    r.required("origin", &Note::origin);
    r.required("created_at", &Note::created_at);
    r.required("updated_at", &Note::updated_at);
    r.optional("deleted_at", &Note::deleted_at);
    r.optional("title", &Note::title);
    r.defaulted("text", &Note::text);
    detail::unless_empty(r, "audio", &Note::audio);
    detail::unless_empty(r, "transcript", &Note::transcript);
    detail::unless_empty(r, "fields", &Note::fields);
    r.defaulted("meta", &Note::meta);
    detail::unless_empty(r, "links", &Note::links);
    detail::unless_empty(r, "tags", &Note::tags);
    return r;
  }();
  return record;
}

Note Note::from_json(std::string_view text) { return json_record().from_text(text); }

Note Note::from_tree(const json::Tree& tree) { return json_record().from_tree(tree); }

std::string to_json(const Note& note) { return Note::json_record().to_text(note); }

json::Tree to_tree(const AudioChunk& chunk) {
  json::Tree tree = json::Tree::object();
  tree["key"] = chunk.key;
  tree["sha256"] = chunk.sha256;
  tree["bytes"] = chunk.bytes;
  tree["t0_ms"] = chunk.t0_ms;
  tree["duration_ms"] = chunk.duration_ms;
  tree["codec"] = chunk.codec;
  return tree;
}

json::Tree to_tree(const Note& note) {
  json::Tree tree = json::Tree::object();
  tree["id"] = note.id;
  tree["schema"] = note.schema;
  tree["origin"] = origin_text(note.origin);
  tree["created_at"] = note.created_at;
  tree["updated_at"] = note.updated_at;
  if (note.deleted_at) tree["deleted_at"] = *note.deleted_at;
  if (note.title) tree["title"] = *note.title;
  tree["text"] = note.text;
  if (!note.audio.empty()) {
    json::Tree& list = tree["audio"] = json::Tree::array();
    for (const AudioChunk& chunk : note.audio) list.push_back(to_tree(chunk));
  }
  if (!note.transcript.empty()) tree["transcript"] = to_tree(note.transcript);
  if (!note.fields.empty()) {
    json::Tree& fields = tree["fields"] = json::Tree::object();
    for (const auto& [key, value] : note.fields) fields[key] = value;
  }
  tree["meta"] = to_tree(note.meta);
  if (!note.links.empty()) tree["links"] = to_tree(note.links);
  if (!note.tags.empty()) tree["tags"] = note.tags;
  return tree;
}

}  // namespace quendrile::note

namespace quendrile::json {

void ValueRead<note::Origin>::read(Reader& r, const Token& t, note::Origin& out) {
  if (t.kind == Kind::String) {
    out = note::origin_or_fail(r, t.string);
    return;
  }
  if (t.kind != Kind::Object) r.fail_type(t, expected());
  // {"call": null}: one member whose key is the origin and whose value is null.
  r.enter(t);
  std::string_view key;
  if (!r.next_key(key)) r.fail(message::invalid_value(describe::map(), "map with a single key"));
  out = note::origin_or_fail(r, key);
  const Token inner = r.value();
  if (inner.kind != Kind::Null) r.fail_type(inner, "unit");
  if (r.next_key(key)) r.fail(message::invalid_value(describe::map(), "map with a single key"));
}

std::string ValueRead<note::Origin>::expected() { return "string or map"; }

void ValueWrite<note::Origin>::write(Writer& w, const note::Origin& origin) {
  w.string(note::origin_text(origin));
}

}  // namespace quendrile::json
