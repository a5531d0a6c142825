// The typed rows of the list answers (dictionary terms, snippets, history entries with their
// clean-up difference, installed models) and the answer of the settings load.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/app_context/app_context.h"
#include "core/json/json.h"
#include "core/settings/load.h"
#include "core/settings/platform.h"
#include "core/storage/lexicon_records.h"
#include "core/storage/records.h"

namespace quendrile::wire {

struct DictEntryOut {
  std::int64_t id = 0;
  std::string lang;
  std::string term;
  std::optional<std::string> reading;
  std::optional<std::string> replaces;
  std::int64_t created_at = 0;
  static DictEntryOut from(const storage::DictEntry& row);
  static const json::Record<DictEntryOut>& json_record();
};

struct SnippetOut {
  std::int64_t id = 0;
  std::string lang;
  std::string trigger;
  std::string body;
  std::int64_t fired_count = 0;
  std::optional<std::int64_t> last_fired_at;  // none until the snippet first fires
  static SnippetOut from(const storage::SnippetEntry& row);
  static const json::Record<SnippetOut>& json_record();
};

// One part of the difference between a history entry's raw and inserted text.
struct DiffPartOut {
  std::string k;  // "same", "cut" or "add"
  std::string t;
  static const json::Record<DiffPartOut>& json_record();
};

struct HistoryEntryOut {
  std::int64_t id = 0;
  std::string text;
  std::string lang;
  std::string mode;
  std::int64_t created_at = 0;
  std::optional<std::string> raw;
  std::vector<DiffPartOut> diff;  // not written while empty
  // The row with the difference between its raw text (when it has one) and its text.
  static HistoryEntryOut from(const storage::HistoryEntry& row);
  static const json::Record<HistoryEntryOut>& json_record();
};

struct ModelOut {
  std::string name;
  std::string version;
  std::string checksum;
  std::int64_t size_bytes = 0;
  std::int64_t installed_at = 0;
  static ModelOut from(const storage::ModelInfo& row);
  static const json::Record<ModelOut>& json_record();
};

// List answers: {"entries": [...]} of dict_list, snippet_list and history_list, {"models":
// [...]} of model_list; every object's keys in byte order.
namespace answer {
json::Tree entries(const std::vector<DictEntryOut>& rows);
json::Tree entries(const std::vector<SnippetOut>& rows);
json::Tree entries(const std::vector<HistoryEntryOut>& rows);
json::Tree models(const std::vector<ModelOut>& rows);
}  // namespace answer

// A store answer as sent: compact, keys in byte order.
std::string answer_text(const json::Tree& answer);

// One stored setting that the load refused.
struct IssueOut {
  std::string key;
  std::string kind = "invalid";
  std::optional<std::string> found;
  std::optional<std::string> reason;
  static const json::Record<IssueOut>& json_record();
};

// The settings as the interface reads them (several keys shorter than the stored ones).
struct SettingsOut {
  std::string hotkey;
  std::string trigger;
  std::string language;
  std::string insertion;
  std::string processing;
  std::vector<app_context::AppContextOut> app_context;
  std::vector<tone::ToneOut> tone;
  std::string input_device;
  std::string history;
  bool launch_at_login = false;
  bool launch_at_login_synced = false;
  bool sound_feedback = false;
  bool voice_bar = false;
  std::string input_device_recent;
  bool cloud_dictation = false;
  std::string local_asr_engine;
  std::string cancel_key;
  std::string appearance;
  std::string quicknote_hotkey;
  std::string sticky_board_hotkey;
  std::uint32_t sticky_fade_days = 0;
  bool first_run_pending = false;
  static const json::Record<SettingsOut>& json_record();
};

struct SettingsLoadOut {
  SettingsOut settings;
  std::vector<IssueOut> reverted;
  std::map<std::string, std::string> normalized_kv;
  static const json::Record<SettingsLoadOut>& json_record();
};

// Loads the stored settings rows through the settings core and fills the answer: built-in
// applications first, then the other overridden ones in byte order; chat and writing tones;
// every refused stored value as an issue.
SettingsLoadOut settings_load_answer(const StoredSettings& stored, Platform platform);

// Compact, members in declaration order (normalized_kv in key order).
std::string answer_text(const SettingsLoadOut& answer);

}  // namespace quendrile::wire
