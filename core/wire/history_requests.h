// Members of the history, settings, first-run shortcut and backup requests and the writers of
// their answers (history_list and model_list answer with the rows of answers.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/settings/settings.h"

namespace quendrile::wire {

// history_add. `now` is Unix seconds; `mode` is stored untested.
struct HistoryAdd {
  std::string text;
  std::string lang;
  std::string mode;
  std::int64_t now = 0;
  std::optional<std::string> account;  // none: the dictation owner, if any
  std::optional<std::string> raw;      // the recogniser's text before clean-up
  static const json::Record<HistoryAdd>& json_record();
};

// history_list: 0 lists none, a negative limit lists all.
struct HistoryList {
  std::int64_t limit = 0;
  static const json::Record<HistoryList>& json_record();
};

// history_prune_older_than: entries created before `cutoff` (Unix seconds) go.
struct HistoryPruneOlderThan {
  std::int64_t cutoff = 0;
  static const json::Record<HistoryPruneOlderThan>& json_record();
};

// settings_set. Key and platform are words checked when the request runs, not while parsing.
struct SettingsSet {
  std::string key;
  std::string value;
  std::string platform;
  static const json::Record<SettingsSet>& json_record();
};

struct FirstRunHotkey {
  std::string platform;
  std::uint32_t input_sources = 0;
  bool globe_switches_input_source = false;
  std::optional<bool> fn_reaches_apps;  // none: the keyboard probe gave no answer
  static const json::Record<FirstRunHotkey>& json_record();
};

struct BackupExport {
  std::int64_t now = 0;
  static const json::Record<BackupExport>& json_record();
};

// backup_import: `json` is the document text as read from the file.
struct BackupImport {
  std::string json;
  std::string platform;
  std::int64_t now = 0;
  static const json::Record<BackupImport>& json_record();
};

// What a backup import applied.
struct BackupImportCounts {
  std::uint64_t settings_applied = 0;
  std::vector<std::string> settings_rejected;  // "{key}: {refusal}"
  std::uint64_t terms_added = 0;
  std::uint64_t terms_skipped = 0;
  std::uint64_t snippets_added = 0;
  std::uint64_t snippets_skipped = 0;
  std::int64_t exported_at = 0;  // the document's own
};

// Answers of these requests, as value trees (written with their keys in byte order);
// backup_export answers with the document's own text (Backup::write).
namespace answer {
json::Tree history_added(std::int64_t id, std::string_view note_id);  // {id, note_id}
json::Tree deleted_count(std::uint64_t count);     // {deleted}, of prune and clear
json::Tree settings_kv(const StoredSettings& kv);  // {kv}
json::Tree settings_set();                         // {ok: true}
// {applied, hotkey}: the stored shortcut text, or null when none is stored.
json::Tree first_run_hotkey(bool applied, const std::optional<std::string>& hotkey);
json::Tree backup_imported(const BackupImportCounts& counts);
json::Tree schema_version(std::int64_t version);  // {schema_version}
json::Tree history_count(std::uint64_t count);     // {count}, of history_count
}  // namespace answer

}  // namespace quendrile::wire
