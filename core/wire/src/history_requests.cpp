/*
 * Binds the requests for history, single settings, the first-run hotkey and backups to JSON keys,
 * and builds their answers. Records are function-local statics made on the first call, so later
 * calls only return a reference. Answers with one value are wrapped by detail::one; those with
 * several members are filled key by key into an object. Times and the platform are part of the
 * requests, so nothing here looks them up.
 */
#include "core/wire/history_requests.h"

#include "core/wire/src/records.h"

namespace quendrile::wire {

const json::Record<HistoryAdd>& HistoryAdd::json_record() {
  static const auto record = detail::request<HistoryAdd>("HistoryAdd")
                                 .required("text", &HistoryAdd::text)
                                 .required("lang", &HistoryAdd::lang)
                                 .required("mode", &HistoryAdd::mode)
                                 .required("now", &HistoryAdd::now)
                                 .optional("account", &HistoryAdd::account)
                                 .optional("raw", &HistoryAdd::raw);
  return record;
}

// limit is required, whereas KnowledgeQuery has a default for it, so each caller has to choose how
// much history it wants.
const json::Record<HistoryList>& HistoryList::json_record() {
  static const auto record =
      detail::request<HistoryList>("HistoryList").required("limit", &HistoryList::limit);
  return record;
}

// The cutoff arrives ready-made; turning an age into a point in time is the caller's job.
const json::Record<HistoryPruneOlderThan>& HistoryPruneOlderThan::json_record() {
  static const auto record = detail::request<HistoryPruneOlderThan>("HistoryPruneOlderThan")
                                 .required("cutoff", &HistoryPruneOlderThan::cutoff);
  return record;
}

const json::Record<SettingsSet>& SettingsSet::json_record() {
  static const auto record = detail::request<SettingsSet>("SettingsSet")
                                 .required("key", &SettingsSet::key)
                                 .required("value", &SettingsSet::value)
                                 .required("platform", &SettingsSet::platform);
  return record;
}

// fn_reaches_apps may be left out, so a caller that cannot tell does not have to claim true or
// false. The other members must be given.
const json::Record<FirstRunHotkey>& FirstRunHotkey::json_record() {
  using F = FirstRunHotkey;
  static const auto record =
      detail::request<F>("FirstRunHotkey")
          .required("platform", &F::platform)
          .required("input_sources", &F::input_sources)
          .required("globe_switches_input_source", &F::globe_switches_input_source)
          .optional("fn_reaches_apps", &F::fn_reaches_apps);
  return record;
}

const json::Record<BackupExport>& BackupExport::json_record() {
  static const auto record =
      detail::request<BackupExport>("BackupExport").required("now", &BackupExport::now);
  return record;
}

const json::Record<BackupImport>& BackupImport::json_record() {
  static const auto record = detail::request<BackupImport>("BackupImport")
                                 .required("json", &BackupImport::json)
                                 .required("platform", &BackupImport::platform)
                                 .required("now", &BackupImport::now);
  return record;
}

namespace answer {

// note_id is copied into a std::string, so the tree does not depend on the buffer behind the
// caller's view.
json::Tree history_added(std::int64_t id, std::string_view note_id) {
  json::Tree tree = json::Tree::object();
  tree["id"] = id;
  tree["note_id"] = std::string(note_id);
  return tree;
}

json::Tree deleted_count(std::uint64_t count) { return detail::one("deleted", count); }

json::Tree history_count(std::uint64_t count) { return detail::one("count", count); }

// Each stored pair becomes one member of the object, with its value unchanged. An empty store
// gives an empty object, not null.
json::Tree settings_kv(const StoredSettings& kv) {
  json::Tree map = json::Tree::object();
  for (const auto& [key, value] : kv) map[key] = value;
  return detail::one("kv", std::move(map));
}

json::Tree settings_set() { return detail::one("ok", true); }

// hotkey is set in both cases, to the text or to null, so a reader can count on the key. Neither
// member is derived from the other: applied is reported just as the caller gives it.
json::Tree first_run_hotkey(bool applied, const std::optional<std::string>& hotkey) {
  json::Tree tree = json::Tree::object();
  tree["applied"] = applied;
  tree["hotkey"] = hotkey ? json::Tree(*hotkey) : json::Tree(nullptr);
  return tree;
}

// Successes and refusals are kept as separate counts and no total is formed. exported_at is no
// count; it is passed on from the same struct.
json::Tree backup_imported(const BackupImportCounts& counts) {
  json::Tree tree = json::Tree::object();
  tree["settings_applied"] = counts.settings_applied;
  tree["settings_rejected"] = counts.settings_rejected;
  tree["terms_added"] = counts.terms_added;
  tree["terms_skipped"] = counts.terms_skipped;
  tree["snippets_added"] = counts.snippets_added;
  tree["snippets_skipped"] = counts.snippets_skipped;
  tree["exported_at"] = counts.exported_at;
  return tree;
}

json::Tree schema_version(std::int64_t version) { return detail::one("schema_version", version); }

}  // namespace answer

}  // namespace quendrile::wire
