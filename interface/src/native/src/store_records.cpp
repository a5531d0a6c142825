/*
 * Decodes untyped channel values into typed records and, in the other direction, packs readiness
 * facts into a request. Each decoder wraps its value in an AnswerReader and pulls members by key,
 * with a fallback where one is given. Lists go through one of two helpers: one keeps a record for
 * each item, the other filters. A settings answer is read on two levels, because its reverted list
 * sits beside the settings object and not inside it.
 */
#include "interface/src/native/store_records.h"

#include <array>
#include <utility>

#include "interface/src/native/answer_reader.h"

namespace quendrile::native {
namespace {

// Shared fallback for optional texts. A settings row whose identifying text falls back to it
// counts as empty, which is what the row filters test for.
const QString kEmpty;

// Items of a list that must all be objects, each decoded by `decode`.
template <class Record, class Decode>
std::vector<Record> mapObjects(const channel::Value::List& items, Decode decode) {
  std::vector<Record> records;
  records.reserve(items.size());
  // The result has one record per item, in the same order. Nothing is skipped, so an item of the
  // wrong kind still reaches decode, and an exception from there discards the whole list.
  for (const auto& item : items) records.push_back(decode(item));
  return records;
}

// Rows of a settings list: items that are not objects are skipped, rows failing `keep` dropped.
template <class Row, class Keep>
std::vector<Row> settingsRows(const channel::Value::List& items, Keep keep) {
  std::vector<Row> rows;
  for (const auto& item : items) {
    // The kind test comes before fromMap, so a stray item, such as a number between two rows, is
    // passed over without being decoded.
    if (!item.isMap()) continue;
    Row row = Row::fromMap(item);
    // keep sees the decoded row with its fallbacks filled in, and must run before the move takes
    // the row's strings away.
    if (keep(row)) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

HistoryDiffPart HistoryDiffPart::fromMap(const channel::Value& value) {
  const AnswerReader read(value, "history diff part");
  // The braces fill the fields in declaration order, kind and then text. Both are QString, so
  // swapping them in the struct would still compile and silently mix them up. The other brace
  // returns depend on field order in the same way.
  return {read.text("k", QStringLiteral("same")), read.text("t", kEmpty)};
}

HistoryEntry HistoryEntry::fromMap(const channel::Value& value) {
  const AnswerReader read(value, "history entry");
  HistoryEntry entry;
  entry.id = read.integer("id");
  entry.text = read.text("text");
  entry.createdAt = read.integer("created_at");
  entry.lang = read.text("lang", kEmpty);
  entry.mode = read.text("mode", kEmpty);
  entry.raw = read.textOrNull("raw");
  // A missing diff gives an empty vector, while a missing raw stays unset, so it can be told apart
  // from an empty text.
  entry.diff = mapObjects<HistoryDiffPart>(read.listOrEmpty("diff"), HistoryDiffPart::fromMap);
  return entry;
}

DictionaryEntry DictionaryEntry::fromMap(const channel::Value& value) {
  const AnswerReader read(value, "dictionary entry");
  return {read.integer("id"), read.text("term"), read.textOrNull("reading"),
          read.textOrNull("replaces")};
}

SnippetEntry SnippetEntry::fromMap(const channel::Value& value) {
  const AnswerReader read(value, "snippet");
  // SnippetEntry has no field for last_fired_at, so this call is the only place where the member
  // is looked at.
  read.checkNumberOrNull("last_fired_at");
  return {read.integer("id"), read.text("trigger"), read.text("body"),
          read.truncated("fired_count", 0)};
}

LearnedCorrection LearnedCorrection::fromMap(const channel::Value& value) {
  const AnswerReader read(value, "learned correction");
  return {read.text("heard", kEmpty), read.text("term", kEmpty)};
}

BackupImport BackupImport::fromMap(const channel::Value::Map& map) {
  const AnswerReader read(map, "backup import");
  read.checkList("settings_rejected");
  return {read.truncated("settings_applied", 0), read.truncated("terms_added", 0),
          read.truncated("terms_skipped", 0)};
}

AppContextRow AppContextRow::fromMap(const channel::Value& value) {
  const AnswerReader read(value, "application category row");
  return {read.text("bundle_id", kEmpty), read.text("label", kEmpty),
          read.text("category", QStringLiteral("other")), read.boolean("overridden", false)};
}

ToneRow ToneRow::fromMap(const channel::Value& value) {
  const AnswerReader read(value, "tone row");
  return {read.text("category", kEmpty), read.text("tone", QStringLiteral("as_spoken")),
          read.boolean("overridden", false)};
}

RevertedSetting RevertedSetting::fromMap(const channel::Value& value) {
  const AnswerReader read(value, "reverted setting");
  read.checkTextOrNull("found");
  return {read.text("key"), read.text("reason", kEmpty)};
}

AppSettings AppSettings::fromAnswer(const channel::Value::Map& answer) {
  // Two readers are needed: top covers the whole answer and is used again at the end for
  // "reverted", read covers only the nested "settings" object.
  const AnswerReader top(answer, "settings answer");
  const AnswerReader read(top.object("settings"), "settings");
  AppSettings settings;
  settings.hotkey = read.text("hotkey");
  settings.trigger = read.text("trigger");
  settings.language = read.text("language");
  settings.insertion = read.text("insertion");
  settings.processing = read.text("processing");
  // A row without a bundle id is dropped: {"label": "x"} decodes to an empty bundleId and fails
  // the filter. A row that lacks only its category stays, as "other".
  settings.appContext =
      settingsRows<AppContextRow>(read.listOrEmpty("app_context"),
                                  [](const AppContextRow& row) { return !row.bundleId.isEmpty(); });
  settings.tone = settingsRows<ToneRow>(read.listOrEmpty("tone"),
                                        [](const ToneRow& row) { return !row.category.isEmpty(); });
  settings.inputDevice = read.text("input_device", QStringLiteral("system"));
  settings.history = read.text("history");
  settings.launchAtLogin = read.boolean("launch_at_login");
  settings.launchAtLoginSynced = read.boolean("launch_at_login_synced", false);
  settings.soundFeedback = read.boolean("sound_feedback");
  settings.voiceBar = read.boolean("voice_bar", true);
  settings.inputDeviceRecent = read.text("input_device_recent", kEmpty);
  settings.cloudDictation = read.boolean("cloud_dictation", false);
  const channel::Value* engine = read.find("local_asr_engine");
  // The tests run left to right, so asText() is reached only for a member that exists and is text.
  // A missing member, a number or any other text, even "Qwen" with a capital, gives "whisper",
  // which keeps the field to two values.
  settings.localAsrEngine = engine != nullptr && engine->isText() && engine->asText() == "qwen"
                                ? QStringLiteral("qwen")
                                : QStringLiteral("whisper");
  settings.cancelKey = read.text("cancel_key", QStringLiteral("escape"));
  settings.appearance = read.text("appearance");
  settings.quicknoteHotkey = read.text("quicknote_hotkey", QStringLiteral("none"));
  settings.stickyFadeDays = read.truncated("sticky_fade_days", 0);
  settings.firstRunPending = read.boolean("first_run_pending", false);
  read.checkTextOrNull("sticky_board_hotkey");
  // Unlike the row lists above, this one is not filtered: each entry becomes a record, and its key
  // is read without a fallback.
  settings.reverted =
      mapObjects<RevertedSetting>(top.listOrEmpty("reverted"), RevertedSetting::fromMap);
  return settings;
}

// Looks the reason code up by exact match, so "no_key" gives "hotkey_no_key". An unset code, or
// one missing from the table, gives the general "shortcut_refused", so a new code needs a row here
// to get its own text. valid is not consulted: the result explains a refusal only if the caller
// has tested valid first.
QString HotkeyCheck::copyKey() const {
  static const std::array<std::pair<const char*, const char*>, 7> keys{{
      {"empty", "hotkey_empty"},
      {"no_key", "hotkey_no_key"},
      {"no_modifier", "hotkey_no_modifier"},
      {"unsupported_modifier", "hotkey_unsupported_modifier"},
      {"typing_modifier", "hotkey_typing_modifier"},
      {"unknown_token", "hotkey_unknown_token"},
      {"reserved", "hotkey_reserved"},
  }};
  if (reasonCode) {
    for (const auto& [code, key] : keys) {
      if (*reasonCode == QLatin1String(code)) return QLatin1String(key);
    }
  }
  return QStringLiteral("shortcut_refused");
}

HotkeyCheck HotkeyCheck::fromAnswer(const channel::Value::Map& answer) {
  const AnswerReader read(answer, "shortcut check");
  read.checkTextOrNull("reason");
  return {read.boolean("valid"), read.textOrNull("normalized"), read.textOrNull("reason_code")};
}

CoreError CoreError::fromAnswer(const channel::Value::Map& answer) {
  const AnswerReader read(answer, "error text");
  // These three texts are read without a fallback and their results dropped, since the record
  // keeps only title and body.
  for (const char* key : {"code", "severity", "recovery"}) read.text(key);
  read.checkTextOrNull("action_label");
  read.checkTextOrNull("settings_target");
  read.checkBooleanOrNull("result_preserved");
  return {read.text("title"), read.text("body")};
}

NoteSummary NoteSummary::fromMap(const channel::Value::Map& map) {
  const AnswerReader read(map, "note summary");
  read.checkNumber("updated_at");
  NoteSummary summary;
  summary.id = read.text("id", kEmpty);
  summary.origin = read.text("origin", QStringLiteral("dictation"));
  summary.title = read.textOrNull("title");
  summary.preview = read.text("preview", kEmpty);
  summary.createdAt = read.truncated("created_at", 0);
  summary.syncState = read.text("sync_state", QStringLiteral("pending"));
  summary.syncOwner = read.textOrNull("sync_owner");
  summary.dimmed = read.boolean("dimmed", false);
  return summary;
}

StoreRequest Capabilities::toJson() const {
  // QString holds UTF-16, so texts become UTF-8 std::string first; the booleans below convert
  // directly.
  const auto text = [](const QString& value) { return channel::Value(value.toStdString()); };
  return StoreRequest{
      {"platform", "macos"},
      {"microphone", text(microphone)},
      {"accessibility", text(accessibility)},
      {"input_monitoring", text(inputMonitoring)},
      {"full_access", text(fullAccess)},
      {"ime_enabled", imeEnabled},
      {"ime_selected", imeSelected},
      {"model", text(model)},
      {"model_progress", 0},
      {"hotkey", text(hotkey)},
      {"cloud_polish", cloudPolish},
      {"account_path", accountPath},
      {"signed_in", signedIn},
  };
}

}  // namespace quendrile::native
