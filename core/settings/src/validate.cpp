/*
 * Judges a proposed setting by loading a changed copy of the stored map and inspecting the
 * resulting issues, so the loader's own rules decide. The stored map itself is not modified.
 */
#include "core/settings/validate.h"

#include <algorithm>

#include "core/json/error.h"

namespace quendrile {
namespace {

bool is_shortcut_key(std::string_view key) {
  return key == "hotkey" || key == "quicknote_hotkey" || key == "sticky_board_hotkey";
}

bool reported(const LoadReport& report, const Issue& issue) {
  return std::find(report.issues.begin(), report.issues.end(), issue) != report.issues.end();
}

}  // namespace

std::optional<std::string> validate_setting(const StoredSettings& stored, std::string_view key,
                                            std::string_view value, Platform platform) {
  if (!is_setting_key(key)) return "unknown setting " + json::describe::quoted(key);
  StoredSettings changed = stored;
  changed.insert_or_assign(std::string(key), std::string(value));
  const LoadReport after = load(changed, platform);
  const std::string prefix = "rejected " + std::string(key) + ": ";
  for (const Issue& issue : after.issues) {
    // An issue without a reason only marks a missing key and is no ground for refusal.
    if (issue.key == key && issue.reason) return prefix + *issue.reason;
  }
  if (!is_shortcut_key(key)) return std::nullopt;
  // A new shortcut can push out another setting, and the issue then carries that other key.
  // Loading the unchanged map as well separates clashes this change causes from those already
  // present: a `hotkey` equal to the stored quicknote combination gives "rejected hotkey: same as
  // quicknote_hotkey".
  const LoadReport before = load(stored, platform);
  for (const Issue& issue : after.issues) {
    if (!issue.reason || reported(before, issue)) continue;
    if (is_shortcut_key(issue.key)) return prefix + "same as " + std::string(issue.key);
    if (issue.key == "cancel_key") return prefix + "presses the cancel key";
  }
  return std::nullopt;
}

}  // namespace quendrile
