// The typed answers of the store facade: history, dictionary, snippets, corrections, backup
// import, settings, shortcut check, error texts and note summaries, each with its defaults.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "interface/src/native/store_request.h"
#include "platform/channel/value.h"

namespace quendrile::native {

// One word run of a history entry: kind "same", "cut" (removed by clean-up) or "add".
struct HistoryDiffPart {
  QString kind;
  QString text;
  bool isCut() const { return kind == QStringLiteral("cut"); }
  static HistoryDiffPart fromMap(const channel::Value& value);
};

struct HistoryEntry {
  std::int64_t id = 0;
  QString text;
  std::int64_t createdAt = 0;  // Unix seconds
  QString lang;
  QString mode;
  std::optional<QString> raw;
  std::vector<HistoryDiffPart> diff;
  static HistoryEntry fromMap(const channel::Value& value);
};

struct DictionaryEntry {
  std::int64_t id = 0;
  QString term;
  std::optional<QString> reading;
  std::optional<QString> replaces;  // heard forms, one per line
  static DictionaryEntry fromMap(const channel::Value& value);
};

struct SnippetEntry {
  std::int64_t id = 0;
  QString trigger;
  QString body;
  std::int64_t firedCount = 0;
  static SnippetEntry fromMap(const channel::Value& value);
};

struct LearnedCorrection {
  QString heard;
  QString term;
  static LearnedCorrection fromMap(const channel::Value& value);
};

struct BackupImport {
  std::int64_t settingsApplied = 0;
  std::int64_t termsAdded = 0;
  std::int64_t termsSkipped = 0;
  static BackupImport fromMap(const channel::Value::Map& map);
};

// The category override of one application.
struct AppContextRow {
  QString bundleId;
  QString label;
  QString category;
  bool overridden = false;
  static AppContextRow fromMap(const channel::Value& value);
};

// The polish tone of one application category.
struct ToneRow {
  QString category;
  QString tone;
  bool overridden = false;
  static ToneRow fromMap(const channel::Value& value);
};

// A stored setting the core put back to its default, and why.
struct RevertedSetting {
  QString key;
  QString reason;
  static RevertedSetting fromMap(const channel::Value& value);
};

struct AppSettings {
  QString hotkey;
  QString trigger;
  QString language;
  QString insertion;
  QString processing;
  std::vector<AppContextRow> appContext;
  std::vector<ToneRow> tone;
  QString inputDevice;
  QString history;
  bool launchAtLogin = false;
  bool launchAtLoginSynced = false;
  bool soundFeedback = false;
  bool voiceBar = true;
  QString inputDeviceRecent;
  bool cloudDictation = false;
  QString localAsrEngine;  // "whisper" or "qwen"
  QString cancelKey;
  QString appearance;
  QString quicknoteHotkey;
  std::int64_t stickyFadeDays = 0;
  bool firstRunPending = false;
  std::vector<RevertedSetting> reverted;
  // From the answer of the core's settings load: {"settings": {...}, "reverted": [...]}.
  static AppSettings fromAnswer(const channel::Value::Map& answer);
};

struct HotkeyCheck {
  bool valid = false;
  std::optional<QString> normalized;
  std::optional<QString> reasonCode;
  // The settings copy key of the text that explains a refused shortcut.
  QString copyKey() const;
  static HotkeyCheck fromAnswer(const channel::Value::Map& answer);
};

// The user's copy of one error code.
struct CoreError {
  QString title;
  QString body;
  static CoreError fromAnswer(const channel::Value::Map& answer);
};

// One row of the note list.
struct NoteSummary {
  QString id;
  QString origin;
  std::optional<QString> title;
  QString preview;
  std::int64_t createdAt = 0;
  QString syncState;
  std::optional<QString> syncOwner;
  bool dimmed = false;
  static NoteSummary fromMap(const channel::Value::Map& map);
};

// What the readiness plan is asked about: permissions, model, shortcut and account.
struct Capabilities {
  QString microphone = QStringLiteral("not_determined");
  QString accessibility = QStringLiteral("not_determined");
  QString inputMonitoring = QStringLiteral("not_determined");
  QString fullAccess = QStringLiteral("not_determined");
  bool imeEnabled = false;
  bool imeSelected = false;
  QString model = QStringLiteral("absent");
  QString hotkey = QStringLiteral("unset");
  bool cloudPolish = false;
  bool accountPath = false;
  bool signedIn = false;
  // The members in the order the readiness request takes them, "platform" first.
  StoreRequest toJson() const;
};

}  // namespace quendrile::native
