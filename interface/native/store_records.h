// The typed answers of the store facade: history, dictionary, snippets, corrections, backup
// import, settings, shortcut check, error texts and note summaries, each with its defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/native/store_request.h"
#include "platform/channel/value.h"

namespace quendrile::native {

// One word run of a history entry: kind "same", "cut" (removed by clean-up) or "add".
struct HistoryDiffPart {
  std::string kind;
  std::string text;
  bool isCut() const { return kind == "cut"; }
  static HistoryDiffPart fromMap(const channel::Value& value);
};

struct HistoryEntry {
  std::int64_t id = 0;
  std::string text;
  std::int64_t createdAt = 0;  // Unix seconds
  std::string lang;
  std::string mode;
  std::optional<std::string> raw;
  std::vector<HistoryDiffPart> diff;
  static HistoryEntry fromMap(const channel::Value& value);
};

struct DictionaryEntry {
  std::int64_t id = 0;
  std::string term;
  std::optional<std::string> reading;
  std::optional<std::string> replaces;  // heard forms, one per line
  static DictionaryEntry fromMap(const channel::Value& value);
};

struct SnippetEntry {
  std::int64_t id = 0;
  std::string trigger;
  std::string body;
  std::int64_t firedCount = 0;
  static SnippetEntry fromMap(const channel::Value& value);
};

struct LearnedCorrection {
  std::string heard;
  std::string term;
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
  std::string bundleId;
  std::string label;
  std::string category;
  bool overridden = false;
  static AppContextRow fromMap(const channel::Value& value);
};

// The polish tone of one application category.
struct ToneRow {
  std::string category;
  std::string tone;
  bool overridden = false;
  static ToneRow fromMap(const channel::Value& value);
};

// A stored setting the core put back to its default, and why.
struct RevertedSetting {
  std::string key;
  std::string reason;
  static RevertedSetting fromMap(const channel::Value& value);
};

struct AppSettings {
  std::string hotkey;
  std::string trigger;
  std::string language;
  std::string insertion;
  std::string processing;
  std::vector<AppContextRow> appContext;
  std::vector<ToneRow> tone;
  std::string inputDevice;
  std::string history;
  bool launchAtLogin = false;
  bool launchAtLoginSynced = false;
  bool soundFeedback = false;
  bool voiceBar = true;
  std::string inputDeviceRecent;
  bool cloudDictation = false;
  std::string localAsrEngine;  // "whisper" or "qwen"
  std::string cancelKey;
  std::string appearance;
  std::string quicknoteHotkey;
  std::int64_t stickyFadeDays = 0;
  bool firstRunPending = false;
  std::vector<RevertedSetting> reverted;
  // From the answer of the core's settings load: {"settings": {...}, "reverted": [...]}.
  static AppSettings fromAnswer(const channel::Value::Map& answer);
};

struct HotkeyCheck {
  bool valid = false;
  std::optional<std::string> normalized;
  std::optional<std::string> reasonCode;
  // The settings copy key of the text that explains a refused shortcut, and that text.
  std::string copyKey() const;
  std::string message(const SettingsCopy& copy) const;
  static HotkeyCheck fromAnswer(const channel::Value::Map& answer);
};

// The user's copy of one error code.
struct CoreError {
  std::string title;
  std::string body;
  static CoreError fromAnswer(const channel::Value::Map& answer);
};

// One row of the note list.
struct NoteSummary {
  std::string id;
  std::string origin;
  std::optional<std::string> title;
  std::string preview;
  std::int64_t createdAt = 0;
  std::string syncState;
  std::optional<std::string> syncOwner;
  bool dimmed = false;
  static NoteSummary fromMap(const channel::Value::Map& map);
};

// The platform word the core knows this system by: its defaults, readiness steps and texts.
inline constexpr const char* kPlatform = "linux";

// What the readiness plan is asked about: permissions, model, shortcut and account; on this
// system the microphone word is the sound server, the accessibility word the X11 session.
struct Capabilities {
  std::string microphone = "not_determined";
  std::string accessibility = "not_determined";
  std::string inputMonitoring = "not_determined";
  std::string fullAccess = "not_determined";
  bool imeEnabled = false;
  bool imeSelected = false;
  std::string model = "absent";
  std::string hotkey = "unset";
  bool cloudPolish = false;
  bool accountPath = false;
  bool signedIn = false;
  bool accessibilityBus = true;  // password fields can be told apart
  // The members in the order the readiness request takes them, "platform" first.
  StoreRequest toJson() const;
};

}  // namespace quendrile::native
