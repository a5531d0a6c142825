/*
 * Turns stored rows and loaded settings into JSON answers. Where a struct has from(), that copies
 * the storage row into it, and a static json_record() ties JSON keys to struct members. Lists of
 * rows pass through rows_answer into a json::Tree that answer_text writes compactly, while a
 * settings load is put together by settings_load_answer and written by its record's to_text. Each
 * record is a function-local static: it is built on the first call, initialised once even when
 * threads race, and shared by const reference afterwards.
 */
#include "core/wire/answers.h"

#include <utility>

#include "core/diff/word_diff.h"
#include "core/wire/src/records.h"

namespace quendrile::wire {

namespace {

// A list member of records declared outside their type.
template <class R, class T>
void list_of(json::Record<R>& record, std::string key, std::vector<T> R::*member,
             const json::Record<T>& element) {
  // The callbacks hold the member pointer by value but element by reference, so element must
  // outlive the record. The calls below pass app_context_record() and tone_record(), whose statics
  // are complete before the SettingsOut record is and are therefore destroyed after it; a
  // temporary record would leave the reference dangling.
  record.field(
      std::move(key), json::Presence::Required,
      [member, &element](json::Reader& r, const json::Token& t, R& out) {
        json::read_list(r, t, out.*member, element);
      },
      nullptr,
      [member, &element](json::Writer& w, const R& in) {
        json::write_list(w, in.*member, element);
      });
}

// T must offer a static json_record(), which lets one template serve dictionary, snippet, history
// and model rows. Row order is kept, and an empty vector still puts an empty array under the key.
template <class T>
json::Tree rows_answer(std::string_view key, const std::vector<T>& rows) {
  json::Tree list = json::Tree::array();
  for (const T& row : rows) list.push_back(T::json_record().to_tree(row));
  return detail::one(key, std::move(list));
}

// list_of keeps a reference to this result, so it has to remain a static and not become a value
// returned by copy. The same holds for tone_record().
const json::Record<app_context::AppContextOut>& app_context_record() {
  using A = app_context::AppContextOut;
  static const auto record = json::Record<A>("AppContextOut")
                                 .required("bundle_id", &A::bundle_id)
                                 .required("label", &A::label)
                                 .required("category", &A::category)
                                 .required("overridden", &A::overridden);
  return record;
}

const json::Record<tone::ToneOut>& tone_record() {
  using T = tone::ToneOut;
  static const auto record = json::Record<T>("ToneOut")
                                 .required("category", &T::category)
                                 .required("tone", &T::tone)
                                 .required("overridden", &T::overridden);
  return record;
}

}  // namespace

// The braces fill members by position, so the order here has to follow the declaration order of
// DictEntryOut. Two members of the same type that trade places would still compile and only show
// up as wrong output.
DictEntryOut DictEntryOut::from(const storage::DictEntry& row) {
  return {row.id, row.lang, row.term, row.reading, row.replaces, row.created_at};
}

SnippetOut SnippetOut::from(const storage::SnippetEntry& row) {
  return {row.id, row.lang, row.trigger, row.body, row.fired_count, row.last_fired_at};
}

// Keys are bound through member pointers, so this table does not depend on declaration order the
// way from() does.
const json::Record<DictEntryOut>& DictEntryOut::json_record() {
  static const auto record = json::Record<DictEntryOut>("DictEntryOut")
                                 .required("id", &DictEntryOut::id)
                                 .required("lang", &DictEntryOut::lang)
                                 .required("term", &DictEntryOut::term)
                                 .optional("reading", &DictEntryOut::reading)
                                 .optional("replaces", &DictEntryOut::replaces)
                                 .required("created_at", &DictEntryOut::created_at);
  return record;
}

// last_fired_at is optional while fired_count is required, so a snippet can go out with a count
// and no time.
const json::Record<SnippetOut>& SnippetOut::json_record() {
  static const auto record = json::Record<SnippetOut>("SnippetOut")
                                 .required("id", &SnippetOut::id)
                                 .required("lang", &SnippetOut::lang)
                                 .required("trigger", &SnippetOut::trigger)
                                 .required("body", &SnippetOut::body)
                                 .required("fired_count", &SnippetOut::fired_count)
                                 .optional("last_fired_at", &SnippetOut::last_fired_at);
  return record;
}

const json::Record<DiffPartOut>& DiffPartOut::json_record() {
  static const auto record = json::Record<DiffPartOut>("DiffPartOut")
                                 .required("k", &DiffPartOut::k)
                                 .required("t", &DiffPartOut::t);
  return record;
}

// Copies the row, then fills diff only when raw is stored, comparing raw as the first argument
// with text as the second. Without raw, diff stays the empty vector that the closing {} gives it.
HistoryEntryOut HistoryEntryOut::from(const storage::HistoryEntry& row) {
  HistoryEntryOut out{row.id, row.text, row.lang, row.mode, row.created_at, row.raw, {}};
  if (row.raw) {
    for (const diff::Part& part : diff::removed_parts(*row.raw, row.text))
      out.diff.push_back({std::string(names::of(part.kind)), part.text});
  }
  return out;
}

// diff is bound by hand because it needs its own test for writing: the last callback is false for
// an empty vector, so an entry without raw has no diff to write. Defaulted presence is the
// matching rule for reading, where the key may be missing.
const json::Record<HistoryEntryOut>& HistoryEntryOut::json_record() {
  static const json::Record<HistoryEntryOut> record = [] {
    json::Record<HistoryEntryOut> r("HistoryEntryOut");
    r.required("id", &HistoryEntryOut::id)
        .required("text", &HistoryEntryOut::text)
        .required("lang", &HistoryEntryOut::lang)
        .required("mode", &HistoryEntryOut::mode)
        .required("created_at", &HistoryEntryOut::created_at)
        .optional("raw", &HistoryEntryOut::raw)
        .field(
            "diff", json::Presence::Defaulted,
            [](json::Reader& reader, const json::Token& t, HistoryEntryOut& out) {
              json::read_value(reader, t, out.diff);
            },
            nullptr,
            [](json::Writer& w, const HistoryEntryOut& in) { json::write_value(w, in.diff); },
            [](const HistoryEntryOut& in) { return !in.diff.empty(); });
    return r;
  }();
  return record;
}

ModelOut ModelOut::from(const storage::ModelInfo& row) {
  return {row.name, row.version, row.checksum, row.size_bytes, row.installed_at};
}

const json::Record<ModelOut>& ModelOut::json_record() {
  static const auto record = json::Record<ModelOut>("ModelOut")
                                 .required("name", &ModelOut::name)
                                 .required("version", &ModelOut::version)
                                 .required("checksum", &ModelOut::checksum)
                                 .required("size_bytes", &ModelOut::size_bytes)
                                 .required("installed_at", &ModelOut::installed_at);
  return record;
}

namespace answer {
// The three overloads use the same key, so a reader cannot tell dictionary, snippet and history
// rows apart by it and has to know what was asked for.
json::Tree entries(const std::vector<DictEntryOut>& rows) { return rows_answer("entries", rows); }
json::Tree entries(const std::vector<SnippetOut>& rows) { return rows_answer("entries", rows); }
json::Tree entries(const std::vector<HistoryEntryOut>& rows) {
  return rows_answer("entries", rows);
}
json::Tree models(const std::vector<ModelOut>& rows) { return rows_answer("models", rows); }
}  // namespace answer

std::string answer_text(const json::Tree& answer) { return json::write_compact(answer); }

// settings_load_answer fills this struct by position as key, kind, found, reason, so a new member
// has to be added with that call in mind.
const json::Record<IssueOut>& IssueOut::json_record() {
  static const auto record = json::Record<IssueOut>("IssueOut")
                                 .required("key", &IssueOut::key)
                                 .required("kind", &IssueOut::kind)
                                 .optional("found", &IssueOut::found)
                                 .optional("reason", &IssueOut::reason);
  return record;
}

// list_of is a free function and cannot stand in the chain of member calls, so the record grows
// step by step in a lambda and is const once returned. The two list_of calls sit between
// processing and input_device, which fixes the place of app_context and tone in the order of
// registration.
const json::Record<SettingsOut>& SettingsOut::json_record() {
  static const json::Record<SettingsOut> record = [] {
    using S = SettingsOut;
    json::Record<S> r("SettingsOut");
    r.required("hotkey", &S::hotkey)
        .required("trigger", &S::trigger)
        .required("language", &S::language)
        .required("insertion", &S::insertion)
        .required("processing", &S::processing);
    list_of(r, "app_context", &S::app_context, app_context_record());
    list_of(r, "tone", &S::tone, tone_record());
    r.required("input_device", &S::input_device)
        .required("history", &S::history)
        .required("launch_at_login", &S::launch_at_login)
        .required("launch_at_login_synced", &S::launch_at_login_synced)
        .required("sound_feedback", &S::sound_feedback)
        .required("voice_bar", &S::voice_bar)
        .required("input_device_recent", &S::input_device_recent)
        .required("cloud_dictation", &S::cloud_dictation)
        .required("local_asr_engine", &S::local_asr_engine)
        .required("cancel_key", &S::cancel_key)
        .required("appearance", &S::appearance)
        .required("quicknote_hotkey", &S::quicknote_hotkey)
        .required("sticky_board_hotkey", &S::sticky_board_hotkey)
        .required("sticky_fade_days", &S::sticky_fade_days)
        .required("first_run_pending", &S::first_run_pending);
    return r;
  }();
  return record;
}

// The same settings go out twice, typed in settings and as stored text in normalized_kv, next to
// the list of reverted values.
const json::Record<SettingsLoadOut>& SettingsLoadOut::json_record() {
  static const auto record = json::Record<SettingsLoadOut>("SettingsLoadOut")
                                 .required("settings", &SettingsLoadOut::settings)
                                 .required("reverted", &SettingsLoadOut::reverted)
                                 .required("normalized_kv", &SettingsLoadOut::normalized_kv);
  return record;
}

// Loads the stored values, saves the result back to text and fills the answer from both forms.
// Members taken from kv are the very text in normalized_kv, so the two halves of the answer cannot
// disagree on them.
SettingsLoadOut settings_load_answer(const StoredSettings& stored, Platform platform) {
  const LoadReport report = load(stored, platform);
  // s refers into report, which therefore has to stay alive until the last use of s below.
  const Settings& s = report.settings;
  SettingsLoadOut out;
  // This has to come before the lookups, since kv refers to this map and at() relies on save()
  // having written each key asked for. Some keys differ from the member names: trigger reads
  // trigger_mode, insertion reads insertion_mode and processing reads processing_mode.
  out.normalized_kv = save(s);
  // The word of every text member is its stored text in the normalized form.
  const auto& kv = out.normalized_kv;
  SettingsOut& o = out.settings;
  o.hotkey = kv.at("hotkey");
  o.trigger = kv.at("trigger_mode");
  o.language = s.language;
  o.insertion = kv.at("insertion_mode");
  o.processing = kv.at("processing_mode");
  o.app_context = app_context::app_list(s.app_context);
  // Appends the overrides that belong to no built-in app, with the bundle id doubling as the
  // label. For an override of com.example.pad that builtin_apps() does not list, the entry is
  // com.example.pad, com.example.pad, the name of its category, true. An override of a built-in
  // app is skipped, which avoids a second entry next to the one from app_list.
  for (const auto& [bundle_id, category] : s.app_context) {
    bool builtin = false;
    // The || keeps builtin true after the first match, so later apps in the list cannot reset it.
    for (const BuiltinApp& app : builtin_apps()) builtin = builtin || app.bundle_id == bundle_id;
    if (!builtin)
      o.app_context.push_back({bundle_id, bundle_id, std::string(names::of(category)), true});
  }
  o.tone = tone::tone_list(s.tone);
  o.input_device = s.input_device;
  o.history = s.history_retention.text();
  o.launch_at_login = s.launch_at_login;
  o.launch_at_login_synced = s.launch_at_login_synced;
  o.sound_feedback = s.sound_feedback;
  o.voice_bar = s.voice_bar;
  o.input_device_recent = s.input_device_recent;
  o.cloud_dictation = s.cloud_dictation;
  o.local_asr_engine = kv.at("local_asr_engine");
  o.cancel_key = kv.at("cancel_key");
  o.appearance = kv.at("appearance");
  o.quicknote_hotkey = kv.at("quicknote_hotkey");
  o.sticky_board_hotkey = kv.at("sticky_board_hotkey");
  o.sticky_fade_days = s.sticky_fade_days;
  o.first_run_pending = s.first_run_pending;
  // Only the issues that user_visible() returns reach the answer, each with the fixed kind
  // "invalid".
  for (const Issue& issue : report.user_visible())
    out.reverted.push_back({std::string(issue.key), "invalid", issue.found, issue.reason});
  return out;
}

// The text comes from the record alone, so a member that is added to the struct but not to
// json_record() would not appear in it.
std::string answer_text(const SettingsLoadOut& answer) {
  return SettingsLoadOut::json_record().to_text(answer);
}

}  // namespace quendrile::wire
