// The settings backup file: one JSON document carrying the portable settings, the personal
// dictionary and the snippets from one installation to another. No input or output here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/expected.h"
#include "core/settings/settings.h"

namespace quendrile {

// One dictionary term, as the local store keeps it.
struct BackupTerm {
  std::string lang;
  std::string term;
  std::optional<std::string> reading;
  std::optional<std::string> replaces;
  friend bool operator==(const BackupTerm&, const BackupTerm&) = default;
};

// One snippet, as the local store keeps it.
struct BackupSnippet {
  std::string lang;
  std::string trigger;
  std::string body;
  friend bool operator==(const BackupSnippet&, const BackupSnippet&) = default;
};

inline constexpr std::string_view kBackupFormat = "quendrile.backup";
inline constexpr std::uint32_t kBackupVersion = 2;

// Refusal text of a document that is not a readable backup.
inline constexpr std::string_view kNotABackup = "이 파일은 Quendrile 백업이 아닙니다.";

// False for the four settings that stay on their machine (input_device, input_device_recent,
// launch_at_login_synced, first_run_pending); true for every other text.
bool portable(std::string_view key);

struct Backup {
  std::string format{kBackupFormat};
  std::uint32_t version = kBackupVersion;
  std::int64_t exported_at = 0;  // Unix seconds, as the exporting caller gave it
  StoredSettings settings;       // stored texts, keys in byte order
  std::vector<BackupTerm> terms;
  std::vector<BackupSnippet> snippets;

  // A backup of the portable setting keys found in `stored` (other keys are not copied), with
  // the terms and snippets unchanged and in their order.
  static Backup build(const StoredSettings& stored, std::vector<BackupTerm> terms,
                      std::vector<BackupSnippet> snippets, std::int64_t exported_at);

  // Reads a document, or gives one of the two refusal texts: kNotABackup for anything
  // unreadable (syntax, shape, types, missing members, a wrong format tag), or the
  // newer-version text when the version is above 2.
  static Expected<Backup, std::string> parse(std::string_view text);

  // The entries of `backup.settings` whose key is a portable setting key; values unchecked.
  static StoredSettings importable_settings(const Backup& backup);

  // The document text: two spaces per level, fixed member order, no final line break.
  std::string write() const;

  friend bool operator==(const Backup&, const Backup&) = default;
};

// The refusal text of a backup made by a newer version, naming that version.
std::string newer_backup_message(std::uint32_t version);

// The refusal text of an export whose document would take `bytes` of a `limit`-byte import
// request; nothing is written.
std::string oversized_backup_message(std::size_t bytes, std::size_t limit);

}  // namespace quendrile
