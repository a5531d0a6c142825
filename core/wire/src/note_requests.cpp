/*
 * Lays down how the note and recording requests are read from JSON members, and builds the JSON
 * trees that answer them. Each json_record builds its member table on the first call and returns
 * the same object afterwards, so the reference stays valid until static objects are destroyed and
 * concurrent first calls are safe by the language rules. The tables decide which members must be
 * sent, which have a fallback and which may be missing. The answer functions only shape results
 * handed to them, wrapping most of them with detail::one.
 */
#include "core/wire/note_requests.h"

#include "core/wire/src/records.h"

namespace quendrile::wire {

// Only "note" must be sent. A missing "local_only" or "owned" is read as false, while a missing
// "account" has no substitute value and is left out again when the request is written back.
const json::Record<NoteSave>& NoteSave::json_record() {
  static const auto record = detail::request<NoteSave>("NoteSave")
                                 .required("note", &NoteSave::note)
                                 .defaulted("local_only", &NoteSave::local_only, false)
                                 .optional("account", &NoteSave::account)
                                 .defaulted("owned", &NoteSave::owned, false);
  return record;
}

const json::Record<NoteGet>& NoteGet::json_record() {
  static const auto record = detail::request<NoteGet>("NoteGet").required("id", &NoteGet::id);
  return record;
}

const json::Record<NoteMarkLocalOnly>& NoteMarkLocalOnly::json_record() {
  static const auto record = detail::request<NoteMarkLocalOnly>("NoteMarkLocalOnly")
                                 .required("id", &NoteMarkLocalOnly::id);
  return record;
}

const json::Record<NoteConflictCopy>& NoteConflictCopy::json_record() {
  static const auto record =
      detail::request<NoteConflictCopy>("NoteConflictCopy").required("id", &NoteConflictCopy::id);
  return record;
}

// Both halves of the cursor are required, so a creation time without its id, or an id without its
// time, does not parse.
const json::Record<NoteCursorArg>& NoteCursorArg::json_record() {
  static const auto record = detail::request<NoteCursorArg>("NoteCursorArg")
                                 .required("created_at", &NoteCursorArg::created_at)
                                 .required("id", &NoteCursorArg::id);
  return record;
}

// "limit" has no fallback, so the caller must state it. "now" and "fade_days" become 0 when left
// out; the zeros are spelled with their integer types, signed 64-bit and unsigned 32-bit.
const json::Record<NoteList>& NoteList::json_record() {
  static const auto record = detail::request<NoteList>("NoteList")
                                 .required("limit", &NoteList::limit)
                                 .defaulted("now", &NoteList::now, std::int64_t{0})
                                 .defaulted("fade_days", &NoteList::fade_days, std::uint32_t{0})
                                 .optional("before", &NoteList::before)
                                 .optional("origins", &NoteList::origins)
                                 .optional("account", &NoteList::account);
  return record;
}

const json::Record<NoteSearch>& NoteSearch::json_record() {
  static const auto record = detail::request<NoteSearch>("NoteSearch")
                                 .required("q", &NoteSearch::q)
                                 .required("limit", &NoteSearch::limit)
                                 .defaulted("now", &NoteSearch::now, std::int64_t{0})
                                 .defaulted("fade_days", &NoteSearch::fade_days, std::uint32_t{0})
                                 .optional("origins", &NoteSearch::origins)
                                 .optional("account", &NoteSearch::account);
  return record;
}

// Unlike the list and search requests, "now" has no fallback of 0 here: a delete that does not
// state its time is refused while parsing.
const json::Record<NoteDelete>& NoteDelete::json_record() {
  static const auto record = detail::request<NoteDelete>("NoteDelete")
                                 .required("id", &NoteDelete::id)
                                 .required("now", &NoteDelete::now);
  return record;
}

const json::Record<RecordingDelete>& RecordingDelete::json_record() {
  static const auto record = detail::request<RecordingDelete>("RecordingDelete")
                                 .required("id", &RecordingDelete::id)
                                 .required("now", &RecordingDelete::now);
  return record;
}

// "keep_mine" is required, so a request that leaves it out fails to parse and neither side is
// picked by default.
const json::Record<NoteResolveConflict>& NoteResolveConflict::json_record() {
  static const auto record = detail::request<NoteResolveConflict>("NoteResolveConflict")
                                 .required("id", &NoteResolveConflict::id)
                                 .required("keep_mine", &NoteResolveConflict::keep_mine)
                                 .required("now", &NoteResolveConflict::now);
  return record;
}

// "account" is required here, although it is optional in the save, list and search requests above.
const json::Record<RecordingCheckpoint>& RecordingCheckpoint::json_record() {
  static const auto record = detail::request<RecordingCheckpoint>("RecordingCheckpoint")
                                 .required("seed", &RecordingCheckpoint::seed)
                                 .required("account", &RecordingCheckpoint::account)
                                 .required("session", &RecordingCheckpoint::session)
                                 .required("sequence", &RecordingCheckpoint::sequence)
                                 .required("text", &RecordingCheckpoint::text)
                                 .required("transcript", &RecordingCheckpoint::transcript)
                                 .required("now", &RecordingCheckpoint::now);
  return record;
}

namespace answer {

namespace {

// Tests whether a value is present, not whether it is empty: an empty string stays "" and only an
// absent one becomes null. Both arms are built as json::Tree so that the conditional has a single
// type.
json::Tree text_or_null(const std::optional<std::string>& text) {
  return text ? json::Tree(*text) : json::Tree(nullptr);
}

// A present 0 is written as 0; only an absent value becomes null.
json::Tree int_or_null(std::optional<std::int64_t> value) {
  return value ? json::Tree(*value) : json::Tree(nullptr);
}

// Every key is written for every note, so a reader finds "title" and "sync_owner" as null instead
// of missing.
json::Tree summary_tree(const NoteSummary& s) {
  json::Tree tree = json::Tree::object();
  tree["id"] = s.id;
  tree["origin"] = s.origin;
  tree["title"] = text_or_null(s.title);
  tree["preview"] = s.preview;
  tree["created_at"] = s.created_at;
  tree["updated_at"] = s.updated_at;
  tree["sync_state"] = s.sync_state;
  tree["sync_owner"] = text_or_null(s.sync_owner);
  tree["dimmed"] = s.dimmed;
  return tree;
}

}  // namespace

json::Tree note_saved(std::string_view id) { return detail::one("id", std::string(id)); }

// A null `note` gives {"note":null} and `server_rev` is then ignored. Otherwise the revision goes
// inside the note's own object, as in {"note":{...,"server_rev":5}}, and is null when there is
// none.
json::Tree note_found(const note::Note* note, std::optional<std::int64_t> server_rev) {
  if (note == nullptr) return detail::one("note", nullptr);
  json::Tree tree = note::to_tree(*note);
  tree["server_rev"] = int_or_null(server_rev);
  return detail::one("note", std::move(tree));
}

// Keeps the order of the summaries; an empty vector gives {"notes":[]}.
json::Tree notes(const std::vector<NoteSummary>& summaries) {
  json::Tree list = json::Tree::array();
  for (const NoteSummary& s : summaries) list.push_back(summary_tree(s));
  return detail::one("notes", std::move(list));
}

json::Tree note_deleted(bool deleted) { return detail::one("deleted", deleted); }

// note_mark_synced and note_audio_uploaded answer with this too, so a change of the key reaches
// them as well.
json::Tree marked(bool marked) { return detail::one("marked", marked); }

json::Tree ids(const std::vector<std::string>& ids) { return detail::one("ids", ids); }

// Here the revision stands beside the note, not inside it as in note_found. Both keys are present
// even without a copy: {"note":null,"rev":null}. The tree behind `copy` is copied, so the caller
// keeps its own.
json::Tree conflict_copy(const json::Tree* copy, std::optional<std::int64_t> rev) {
  json::Tree tree = json::Tree::object();
  tree["note"] = copy ? *copy : json::Tree(nullptr);
  tree["rev"] = int_or_null(rev);
  return tree;
}

json::Tree conflict_resolved(bool resolved) { return detail::one("resolved", resolved); }

json::Tree checkpoint_applied() { return detail::one("applied", true); }

}  // namespace answer

}  // namespace quendrile::wire
