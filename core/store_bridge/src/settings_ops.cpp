// The settings family: the schema number, the stored settings (read all, set one), the
// shortcut of the first run, the backup document (export and import) and the installed models.
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/settings/backup.h"
#include "core/settings/hotkey.h"
#include "core/settings/settings.h"
#include "core/settings/validate.h"
#include "core/store_bridge/operations.h"
#include "core/store_bridge/src/members.h"
#include "core/unicode/white_space.h"
#include "core/wire/answers.h"
#include "core/wire/history_requests.h"

namespace quendrile::store_bridge {
namespace {

// The stored rows of the known setting keys.
StoredSettings stored_settings(storage::Store& store) {
  // Goes by the list of known keys, not by whatever rows exist, so a row under another key reaches
  // neither validation, the read-all answer nor the export. A known key without a row is left out
  // of the map rather than given a default.
  StoredSettings stored;
  for (std::string_view key : kSettingKeys) {
    if (auto value = store.get_setting(key)) stored.emplace(std::string(key), std::move(*value));
  }
  return stored;
}

json::Tree handle(storage::Store& store, const wire::SettingsSet& request) {
  // The key is checked before the platform, so a request wrong in both is refused for its key.
  if (!is_setting_key(request.key)) {
    throw Refusal{"unknown setting " + json::describe::quoted(request.key)};
  }
  const Platform platform = request_platform(request.platform);
  // Validation sees the other stored settings because a value can be wrong only in combination,
  // such as a second shortcut equal to the dictation one. A refusal is thrown before the write.
  if (auto refusal =
          validate_setting(stored_settings(store), request.key, request.value, platform)) {
    throw Refusal{*refusal};
  }
  store.set_setting(request.key, request.value);
  return wire::answer::settings_set();
}

json::Tree handle(storage::Store& store, const wire::FirstRunHotkey& request) {
  const Platform platform = request_platform(request.platform);
  const bool pending = store.get_setting("first_run_pending") == "true";
  const std::optional<std::string> stored = store.get_setting("hotkey");
  // A missing first_run_pending row compares unequal to "true", so it counts as not pending. The
  // shortcut already stored, or null, is then answered with false and nothing is written.
  if (!pending || stored) return wire::answer::first_run_hotkey(false, stored);
  const std::string hotkey =
      fresh_install_hotkey(platform, request.input_sources, request.globe_switches_input_source,
                           request.fn_reaches_apps)
          .canonical_text();
  // Storing the shortcut is what makes a repeated call harmless: the next one finds it and answers
  // false with the same text, although first_run_pending is not changed here.
  store.set_setting("hotkey", hotkey);
  return wire::answer::first_run_hotkey(true, hotkey);
}

// The portable settings, the live terms and the live snippets, pretty-printed in the
// document's own member order.
std::string handle(storage::Store& store, const wire::BackupExport& request) {
  // Only these four members travel in the document. Ids and creation times stay behind, and an
  // import gives each term new ones.
  std::vector<BackupTerm> terms;
  for (storage::DictEntry& term : store.list_all_terms()) {
    terms.push_back({std::move(term.lang), std::move(term.term), std::move(term.reading),
                     std::move(term.replaces)});
  }
  std::vector<BackupSnippet> snippets;
  for (storage::SnippetEntry& snippet : store.list_all_snippets()) {
    snippets.push_back(
        {std::move(snippet.lang), std::move(snippet.trigger), std::move(snippet.body)});
  }
  return Backup::build(stored_settings(store), std::move(terms), std::move(snippets), request.now)
      .write();
}

// A snippet the store refuses by its rules is skipped; any other store failure fails the
// import, which the request's transaction then takes back whole.
bool add_backup_snippet(storage::Store& store, const BackupSnippet& snippet, std::int64_t now) {
  try {
    store.add_snippet(snippet.lang, snippet.trigger, snippet.body, now);
    return true;
  } catch (const storage::StoreError& error) {
    if (error.kind() == storage::StoreError::Kind::InvalidParameterName) return false;
    // Rethrown as it is, so the failure keeps its kind and message.
    throw;
  }
}

json::Tree handle(storage::Store& store, const wire::BackupImport& request) {
  // The document is parsed and the platform read before the first write, so a refusal of either
  // leaves the store as it was.
  const auto parsed = Backup::parse(request.json);
  if (!parsed) throw Refusal{parsed.error()};
  const Backup& backup = *parsed;
  const Platform platform = request_platform(request.platform);

  wire::BackupImportCounts counts;
  counts.exported_at = backup.exported_at;
  // Each setting is checked against the stored ones with the earlier accepted changes applied.
  StoredSettings stored = stored_settings(store);
  for (const auto& [key, value] : Backup::importable_settings(backup)) {
    if (auto refusal = validate_setting(stored, key, value, platform)) {
      // A rejected setting is reported as "key: reason" and the loop goes on; it doesn't fail the
      // import.
      counts.settings_rejected.push_back(key + ": " + *refusal);
      continue;
    }
    store.set_setting(key, value);
    // Keeps the snapshot in step with the store. Without it, a quicknote_hotkey equal to a hotkey
    // imported a moment earlier would be compared with the old hotkey and accepted.
    stored.insert_or_assign(key, value);
    ++counts.settings_applied;
  }
  for (const BackupTerm& term : backup.terms) {
    // Passed over before either count, so added and skipped together can be fewer than the
    // document's terms.
    if (unicode::is_blank(term.term)) continue;
    // A term already there keeps its stored reading and replacements; the document's are not
    // merged in.
    if (store.has_term(term.lang, term.term)) {
      ++counts.terms_skipped;
      continue;
    }
    store.add_term(term.lang, term.term, term.reading, term.replaces, request.now);
    ++counts.terms_added;
  }
  for (const BackupSnippet& snippet : backup.snippets) {
    // The short circuit tries the add only when the trigger is not there yet. A snippet already
    // present and one refused by the store's rules both count as skipped.
    if (!store.has_snippet(snippet.lang, snippet.trigger) &&
        add_backup_snippet(store, snippet, request.now)) {
      ++counts.snippets_added;
    } else {
      ++counts.snippets_skipped;
    }
  }
  return wire::answer::backup_imported(counts);
}

json::Tree handle(storage::Store& store, const wire::ModelList&) {
  std::vector<wire::ModelOut> rows;
  for (const storage::ModelInfo& model : store.list_models()) {
    rows.push_back(wire::ModelOut::from(model));
  }
  return wire::answer::models(rows);
}

Answer handle(storage::Store& store, const wire::SchemaVersion&) {
  return wire::answer::schema_version(store.schema_version());
}

Answer handle(storage::Store& store, const wire::SettingsGetAll&) {
  return wire::answer::settings_kv(stored_settings(store));
}

}  // namespace

// The handlers return a tree, a string or an Answer: the backup export is a finished text whose
// layout must be kept, while the others build JSON answers.
Answer run_settings_op(storage::Store& store, const wire::StoreOp& op) {
  return visit_family<wire::Family::settings>(
      op, [&store](const auto& request) { return handle(store, request); });
}

}  // namespace quendrile::store_bridge
