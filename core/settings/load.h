// Settings load: turns a stored map into a record for a platform, keeping the default for
// every absent or rejected value and reporting one issue per absent key or rejected value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/settings.h"

namespace quendrile {

// One finding about one key: a missing key (no found, no reason) or a rejected value.
struct Issue {
  std::string_view key;  // one of kSettingKeys
  std::optional<std::string> found;
  std::optional<std::string> reason;

  bool user_visible() const { return found.has_value() && reason.has_value(); }
  friend bool operator==(const Issue&, const Issue&) = default;
};

struct LoadReport {
  Settings settings;
  std::vector<Issue> issues;  // in the order the keys are examined

  // The rejected values, in report order; missing keys are never shown to the user.
  std::vector<Issue> user_visible() const;
};

// Never fails. Keys are looked up exactly; keys outside the 22 (and the legacy cleanup_level,
// read only when processing_mode is absent) are ignored.
LoadReport load(const StoredSettings& stored, Platform platform);

}  // namespace quendrile
