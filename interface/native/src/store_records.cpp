/*
 * Turns answers that arrive as generic channel values into typed records, and one record back into
 * a request. Each decoder wraps its value in a MemberReader, which throws a TypeError naming the
 * record and member when a kind is wrong, so a record is either complete or not produced at all.
 * Required members must be there, optional ones may be missing, and some are only checked and then
 * left out. AppSettings combines the smaller decoders through two list helpers, one strict and one
 * that filters.
 */
#include "interface/native/store_records.h"

#include <array>
#include <utility>

#include "interface/native/decode_errors.h"
#include "interface/native/value_reading.h"

namespace quendrile::native {
namespace {

using channel::Value;

// Items of a list that must all be objects, each decoded by `decode`.
template <class Record, class Decode>
std::vector<Record> mapObjects(const Value::List* items, Decode decode) {
  std::vector<Record> records;
  // MemberReader::list() gives null for a missing or null member, so an absent list and an empty
  // one both end up as no records.
  if (items == nullptr) return records;
  records.reserve(items->size());
  // An item that is no map makes `decode` throw, which ends the whole list rather than shortening
  // it.
  for (const auto& item : *items) records.push_back(decode(item));
  return records;
}

// Rows of a settings list: items that are not objects are skipped, rows failing `keep` dropped.
template <class Row, class Keep>
std::vector<Row> settingsRows(const Value::List* items, Keep keep) {
  std::vector<Row> rows;
  if (items == nullptr) return rows;
  for (const auto& item : *items) {
    if (!item.isMap()) continue;
    // Only items of the wrong kind are skipped: a map with a badly typed member still throws here
    // and ends the whole decoding.
    Row row = Row::fromMap(item);
    if (keep(row)) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

HistoryDiffPart HistoryDiffPart::fromMap(const Value& value) {
  const MemberReader read(value, "history diff part");
  return {read.text("k", "same"), read.text("t")};
}

HistoryEntry HistoryEntry::fromMap(const Value& value) {
  const MemberReader read(value, "history entry");
  HistoryEntry entry;
  entry.id = read.requiredInt("id");
  entry.text = read.requiredText("text");
  entry.createdAt = read.requiredInt("created_at");
  entry.lang = read.text("lang");
  entry.mode = read.text("mode");
  entry.raw = read.optionalText("raw");
  entry.diff = mapObjects<HistoryDiffPart>(read.list("diff"), HistoryDiffPart::fromMap);
  return entry;
}

DictionaryEntry DictionaryEntry::fromMap(const Value& value) {
  const MemberReader read(value, "dictionary entry");
  return {read.requiredInt("id"), read.requiredText("term"), read.optionalText("reading"),
          read.optionalText("replaces")};
}

SnippetEntry SnippetEntry::fromMap(const Value& value) {
  const MemberReader read(value, "snippet");
  read.expectNumberOrNull("last_fired_at");
  // A fractional count is cut toward zero, 2.7 giving 2, and a missing one counts as 0.
  return {read.requiredInt("id"), read.requiredText("trigger"), read.requiredText("body"),
          read.truncated("fired_count").value_or(0)};
}

LearnedCorrection LearnedCorrection::fromMap(const Value& value) {
  const MemberReader read(value, "learned correction");
  return {read.text("heard"), read.text("term")};
}

BackupImport BackupImport::fromMap(const Value::Map& map) {
  const Value whole(map);
  const MemberReader read(whole, "backup import");
  (void)read.list("settings_rejected");
  return {read.truncated("settings_applied").value_or(0), read.truncated("terms_added").value_or(0),
          read.truncated("terms_skipped").value_or(0)};
}

AppContextRow AppContextRow::fromMap(const Value& value) {
  const MemberReader read(value, "application category row");
  return {read.text("bundle_id"), read.text("label"), read.text("category", "other"),
          read.boolean("overridden")};
}

ToneRow ToneRow::fromMap(const Value& value) {
  const MemberReader read(value, "tone row");
  return {read.text("category"), read.text("tone", "as_spoken"), read.boolean("overridden")};
}

RevertedSetting RevertedSetting::fromMap(const Value& value) {
  const MemberReader read(value, "reverted setting");
  read.expectTextOrNull("found");
  return {read.requiredText("key"), read.text("reason")};
}

// The answer has two levels, the settings map and, beside it, the list of reverted settings, so
// one reader works on each. Defaults stand in only for missing or null members; a member of the
// wrong kind throws, with local_asr_engine as the exception.
AppSettings AppSettings::fromAnswer(const Value::Map& answer) {
  const Value whole(answer);
  const MemberReader top(whole, "settings answer");
  const Value* settingsMap = top.map("settings");
  // map() has already thrown for a wrong kind, so null here means missing or null; the text
  // follows the wording of MemberReader's own errors.
  if (settingsMap == nullptr) {
    throw TypeError("settings answer.settings should be a map, found nothing");
  }
  const MemberReader read(*settingsMap, "settings");
  AppSettings settings;
  settings.hotkey = read.requiredText("hotkey");
  settings.trigger = read.requiredText("trigger");
  settings.language = read.requiredText("language");
  settings.insertion = read.requiredText("insertion");
  settings.processing = read.requiredText("processing");
  // An empty bundle_id passes the row decoder without an error, so this filter is what keeps such
  // rows out.
  settings.appContext = settingsRows<AppContextRow>(
      read.list("app_context"), [](const AppContextRow& row) { return !row.bundleId.empty(); });
  settings.tone = settingsRows<ToneRow>(read.list("tone"),
                                        [](const ToneRow& row) { return !row.category.empty(); });
  settings.inputDevice = read.text("input_device", "system");
  settings.history = read.requiredText("history");
  settings.launchAtLogin = read.requiredBool("launch_at_login");
  settings.launchAtLoginSynced = read.boolean("launch_at_login_synced");
  settings.soundFeedback = read.requiredBool("sound_feedback");
  settings.voiceBar = read.boolean("voice_bar", true);
  settings.inputDeviceRecent = read.text("input_device_recent");
  settings.cloudDictation = read.boolean("cloud_dictation");
  // present() does not check the kind, so nothing throws here: the number 3, an unknown name or a
  // missing member all select "whisper", and only the exact text "qwen" selects the other engine.
  const Value* engine = read.present("local_asr_engine");
  settings.localAsrEngine =
      engine != nullptr && engine->isText() && engine->asText() == "qwen" ? "qwen" : "whisper";
  settings.cancelKey = read.text("cancel_key", "escape");
  settings.appearance = read.requiredText("appearance");
  settings.quicknoteHotkey = read.text("quicknote_hotkey", "none");
  settings.stickyFadeDays = read.truncated("sticky_fade_days").value_or(0);
  settings.firstRunPending = read.boolean("first_run_pending");
  read.expectTextOrNull("sticky_board_hotkey");
  // Read from `top`, because this list sits beside the settings map and not in it; one malformed
  // entry fails the whole answer.
  settings.reverted = mapObjects<RevertedSetting>(top.list("reverted"), RevertedSetting::fromMap);
  return settings;
}

std::string HotkeyCheck::copyKey() const {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> keys{{
      {"empty", "hotkey_empty"},
      {"no_key", "hotkey_no_key"},
      {"no_modifier", "hotkey_no_modifier"},
      {"unsupported_modifier", "hotkey_unsupported_modifier"},
      {"typing_modifier", "hotkey_typing_modifier"},
      {"unknown_token", "hotkey_unknown_token"},
      {"reserved", "hotkey_reserved"},
  }};
  // "reserved" gives "hotkey_reserved", while a missing code or one not in the table falls through
  // to "shortcut_refused". The key is derived from the code alone; `valid` is not looked at.
  if (reasonCode) {
    for (const auto& [code, key] : keys) {
      if (*reasonCode == code) return std::string(key);
    }
  }
  return "shortcut_refused";
}

std::string HotkeyCheck::message(const SettingsCopy& copy) const { return copy.text(copyKey()); }

HotkeyCheck HotkeyCheck::fromAnswer(const Value::Map& answer) {
  const Value whole(answer);
  const MemberReader read(whole, "shortcut check");
  read.expectTextOrNull("reason");
  return {read.requiredBool("valid"), read.optionalText("normalized"),
          read.optionalText("reason_code")};
}

CoreError CoreError::fromAnswer(const Value::Map& answer) {
  const Value whole(answer);
  const MemberReader read(whole, "error text");
  // These must be texts although the record keeps only title and body; they are checked first, so
  // a missing code is reported before a missing title.
  for (const char* key : {"code", "severity", "recovery"}) read.requiredText(key);
  read.expectTextOrNull("action_label");
  read.expectTextOrNull("settings_target");
  read.expectBoolOrNull("result_preserved");
  return {read.requiredText("title"), read.requiredText("body")};
}

NoteSummary NoteSummary::fromMap(const Value::Map& map) {
  const Value whole(map);
  const MemberReader read(whole, "note summary");
  read.expectNumberOrNull("updated_at");
  NoteSummary summary;
  summary.id = read.text("id");
  summary.origin = read.text("origin", "dictation");
  summary.title = read.optionalText("title");
  summary.preview = read.text("preview");
  summary.createdAt = read.truncated("created_at").value_or(0);
  summary.syncState = read.text("sync_state", "pending");
  summary.syncOwner = read.optionalText("sync_owner");
  summary.dimmed = read.boolean("dimmed");
  return summary;
}

// Members keep this order in the request, as StoreRequest appends new keys at the end; platform
// and model_progress are fixed, while the others come from the fields.
StoreRequest Capabilities::toJson() const {
  return StoreRequest{
      {"platform", kPlatform},
      {"microphone", microphone},
      {"accessibility", accessibility},
      {"input_monitoring", inputMonitoring},
      {"full_access", fullAccess},
      {"ime_enabled", imeEnabled},
      {"ime_selected", imeSelected},
      {"model", model},
      {"model_progress", 0},
      {"hotkey", hotkey},
      {"cloud_polish", cloudPolish},
      {"account_path", accountPath},
      {"signed_in", signedIn},
      {"accessibility_bus", accessibilityBus},
  };
}

}  // namespace quendrile::native
